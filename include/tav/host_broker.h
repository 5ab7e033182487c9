// The host's interface broker "KEB" as libtav uses it: the lookup procedure, the bootstrap
// procedures and the signatures of the broker procedures the plug-in calls. The interfaces'
// method and procedure-type names in slot order are in tav/host_broker_methods.h.
#pragma once

#include <cstdint>

// A (method name, procedure-type name) pair of an interface, in slot order.
struct TAVMethodName {
    const char* method;
    const char* procType;
};

// The slot of a procedure in an interface's table, typed by the procedure's signature, so
// that a call through the table cannot take the procedure in it for one of another type.
template <class Proc>
struct TAVProcedureSlot {
    unsigned index;
};

extern "C" {

// The host's lookup: (interface, method, procedure type) -> procedure address, or null.
typedef void* (*HostLookupProc)(const char* interfaceName, const char* methodName, const char* procTypeName);

// Bootstrap procedure: offers a procedure under a triple; nonzero means accepted.
typedef int32_t (*KEBRegisterProcAddressProc)(const char* interfaceName, const char* methodName,
                                              const char* procTypeName, void* proc);
// Bootstrap procedure: address of the broker's UnregisterCount, which changes on every unregistration.
typedef const volatile uint32_t* (*KEBGetUnregisterCountAddrProc)(void);
// Bootstrap procedure of the reference broker: removes an interface; nonzero when it existed.
typedef int32_t (*KEBUnregisterInterfaceProc)(const char* interfaceName);

// Container interface: offset of the primary instance (stored, never used).
typedef int32_t (*KEBGetOffsetToPrimaryInstProc)(void);
// Container interface: fetches one method of a host instance; answers an error handle, null = ok.
typedef void* (*KEBGetMethodV3Proc)(void** outProc, void* instance, void* methodNameAtom, void* procTypeNameAtom,
                                    int32_t optional);
// Error interface: makes an error (text, component, three numbers) with one reference for the caller.
typedef void* (*KEBNewErrorProc)(const char* text, const char* component, int32_t a, int32_t b, int32_t c);
// Error interface: core error 0 or 1 with one reference for the caller; may be null.
typedef void* (*KEBGetCoreErrorProc)(int32_t number);
// Error interface: adds or drops one reference; null is accepted and ignored.
typedef void (*KEBErrorRefProc)(void* error);
// Error interface: the error's message or component atom, owned by the error.
typedef void* (*KEBErrorGetAtomProc)(void* error);
// Error interface: the error's number within its component.
typedef int32_t (*KEBErrorGetIDProc)(void* error);
// String interface: new atom with one reference for the caller; null on failure.
typedef void* (*KEBNewStringAtomProc)(const char* text);
// String interface: drops one reference (never passed null).
typedef void (*KEBDeleteStringAtomProc)(void* atom);
// String interface: the atom's text, valid while the atom lives.
typedef const char* (*KEBGetCStringProc)(void* atom);
// String interface: adds one reference (never passed null).
typedef void (*KEBAddRefStringAtomProc)(void* atom);
// Cache interface: adds or removes a purge client.
typedef void (*KEBCacheAddRemoveClientPurgeProcV2)(void (*purge)(void), int32_t zero);
// The procedure that does nothing, standing in a slot that must never reach the host.
typedef void (*KEBNoOpProc)(void* ignored);

}  // extern "C"

#include "tav/host_broker_methods.h"
