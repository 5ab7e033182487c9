// The broker as the library's glue sees it: the binding to the host (lookup procedure,
// bootstrap procedures, the address of the UnregisterCount, readiness), the lookup policy and
// the registration of provided procedures. The lifecycle code owns the binding and provides
// it through HostBindingState(); the glue reads it and never changes it.
#pragma once

#include <cstdint>

#include "tav/host_broker.h"

namespace tav {

enum BootstrapSlot : unsigned {
    kBootReportError = 0,
    kBootRegisterProcAddress = 1,
    kBootUnregisterInterface = 2,
    kBootGetUnregisterCountAddr = 3,
    kBootIsMultiThreaded = 4,
};

struct HostBinding {
    HostLookupProc lookup = nullptr;  // non-null while bound
    void* bootstrap[5] = {};
    const volatile uint32_t* unregisterCount = nullptr;
    bool ready = false;  // core broker interfaces and core errors in hand
};

// The process's binding; defined by the lifecycle code, which owns it.
HostBinding& HostBindingState();

inline bool IsBound() { return HostBindingState().lookup != nullptr; }

// The procedure registered under the triple. Null while unbound, or when the broker lacks it
// before readiness; once ready a missing procedure throws KEB_T_NMT::CKEBError.
void* LookupProcedure(const char* interfaceName, const char* methodName, const char* procTypeName);

// A procedure as the untyped address the broker deals in.
template <class Proc>
void* ProcAddress(Proc proc) {
    return reinterpret_cast<void*>(proc);
}

struct ProvidedProcedure {
    const char* method;
    const char* procType;
    void* proc;
};

// Offers every procedure to RegisterProcAddress in order; false at the first refusal, or when
// no RegisterProcAddress is held. Nothing registered is withdrawn.
bool RegisterProcedures(const char* interfaceName, const ProvidedProcedure* list, uint32_t count);

template <uint32_t N>
bool RegisterProcedures(const char* interfaceName, const ProvidedProcedure (&list)[N]) {
    return RegisterProcedures(interfaceName, list, N);
}

}  // namespace tav

// The registration triple of one entry of a provided-procedure table (tav/provided_table.h):
// the procedure named prefix##method in scope must have the entry's type, or this does not
// compile, and the names come from the same entry.
#define TAV_PROVIDED_PROCEDURE(prefix, method, type) \
    ::tav::ProvidedProcedure{#method, #type, ::tav::ProcAddress<type>(prefix##method)},
