// Reaches a reference broker the way a plug-in does: only through its lookup procedure and
// the procedures that lookup hands out.
#pragma once

#include <gtest/gtest.h>

#include "host/testing/test_broker.h"

namespace tavtest {

// Takes the lookup procedure from a TestBroker and turns the untyped addresses it answers into
// typed procedures. Requests end in Lookup: Get passes a method and procedure type from a name
// table, while Bootstrap passes one name as both, under the broker interface. Nothing is cached,
// so calling an accessor twice performs two lookups, and a broker that logs lookups or forbids
// calls counts both. A lookup that finds nothing comes back as a null procedure, which a test can
// compare but must not call.
class BrokerClient {
public:
    // The broker is used only during construction. The client keeps the procedure and not the
    // broker, so a temporary client is enough to fetch one procedure.
    explicit BrokerClient(const tavhost::TestBroker& broker) : lookup_(broker.LookupProc()) {}

    void* Lookup(const char* interfaceName, const char* method, const char* procType) const {
        return lookup_(interfaceName, method, procType);
    }
    // Proc is not checked against name.procType. The cast accepts any pairing, so the caller must
    // choose the type that belongs to the table entry.
    template <class Proc>
    Proc Get(const char* interfaceName, const TAVMethodName& name) const {
        return reinterpret_cast<Proc>(Lookup(interfaceName, name.method, name.procType));
    }
    template <class Proc>
    Proc Bootstrap(const char* name) const {
        return reinterpret_cast<Proc>(Lookup(keb::kBrokerInterface, name, name));
    }

    // The procedures a plug-in calls, looked up once.
    KEBRegisterProcAddressProc RegisterProcAddress() const {
        return Bootstrap<KEBRegisterProcAddressProc>(keb::kRegisterProcAddress);
    }
    KEBUnregisterInterfaceProc UnregisterInterface() const {
        return Bootstrap<KEBUnregisterInterfaceProc>(keb::kUnregisterInterface);
    }
    KEBGetUnregisterCountAddrProc GetUnregisterCountAddr() const {
        return Bootstrap<KEBGetUnregisterCountAddrProc>(keb::kGetUnregisterCountAddr);
    }
    KEBGetMethodV3Proc GetMethod() const {
        return Get<KEBGetMethodV3Proc>(keb::kContainerInterface, keb::kContainerMethods[keb::kContainerGetMethod]);
    }
    KEBNewErrorProc NewError() const {
        return Get<KEBNewErrorProc>(keb::kErrorInterface, keb::kErrorMethods[keb::kErrorNewError]);
    }
    KEBGetCoreErrorProc GetCoreError() const {
        return Get<KEBGetCoreErrorProc>(keb::kErrorInterface, keb::kErrorMethods[keb::kErrorGetCoreError]);
    }
    // ErrorAddRef and ErrorRelease share one procedure type, so the compiler would not notice
    // swapped table indices.
    KEBErrorRefProc ErrorAddRef() const {
        return Get<KEBErrorRefProc>(keb::kErrorInterface, keb::kErrorMethods[keb::kErrorAddRef]);
    }
    KEBErrorRefProc ErrorRelease() const {
        return Get<KEBErrorRefProc>(keb::kErrorInterface, keb::kErrorMethods[keb::kErrorRelease]);
    }
    KEBErrorGetAtomProc GetErrorMessage() const {
        return Get<KEBErrorGetAtomProc>(keb::kErrorInterface, keb::kErrorMethods[keb::kErrorGetErrorMessage]);
    }
    KEBErrorGetAtomProc GetComponent() const {
        return Get<KEBErrorGetAtomProc>(keb::kErrorInterface, keb::kErrorMethods[keb::kErrorGetComponent]);
    }
    KEBErrorGetIDProc GetID() const {
        return Get<KEBErrorGetIDProc>(keb::kErrorInterface, keb::kErrorMethods[keb::kErrorGetID]);
    }
    KEBNewStringAtomProc NewStringAtom() const {
        return Get<KEBNewStringAtomProc>(keb::kStringInterface, keb::kStringMethods[keb::kStringNewStringAtom]);
    }
    KEBDeleteStringAtomProc DeleteStringAtom() const {
        return Get<KEBDeleteStringAtomProc>(keb::kStringInterface, keb::kStringMethods[keb::kStringDeleteStringAtom]);
    }
    KEBGetCStringProc GetCString() const {
        return Get<KEBGetCStringProc>(keb::kStringInterface, keb::kStringMethods[keb::kStringGetCString]);
    }
    KEBAddRefStringAtomProc StringAddRef() const {
        return Get<KEBAddRefStringAtomProc>(keb::kStringInterface, keb::kStringMethods[keb::kStringAddRef]);
    }

private:
    HostLookupProc lookup_;
};

}  // namespace tavtest
