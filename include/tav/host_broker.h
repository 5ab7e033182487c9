// The host's interface broker "KEB" as libtav uses it: lookup, bootstrap procedures, and the
// broker interfaces the plug-in acquires, with their method and procedure-type names in slot order.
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

namespace keb {

constexpr const char* kBrokerInterface = "KEB";
// Bootstrap names; method name and procedure-type name are both the name itself.
constexpr const char* kReportError = "KEBReportError";
constexpr const char* kRegisterProcAddress = "KEBRegisterProcAddress";
constexpr const char* kUnregisterInterface = "KEBUnregisterInterface";
constexpr const char* kGetUnregisterCountAddr = "KEBGetUnregisterCountAddr";
constexpr const char* kIsMultiThreaded = "KEBIsMultiThreaded";
constexpr const char* kBootstrapNames[5] = {kReportError, kRegisterProcAddress, kUnregisterInterface,
                                           kGetUnregisterCountAddr, kIsMultiThreaded};

constexpr const char* kContainerInterface = "KEBContainerInterface";
constexpr TAVMethodName kContainerMethods[16] = {
    {"NewFullContainer", "KEBNewFullContainerV4Proc"},
    {"NewContainer", "KEBNewContainerV2Proc"},
    {"CloneContainer", "KEBCloneContainerProc"},
    {"AddRef", "KEBAddRefContainerV2Proc"},
    {"Release", "KEBReleaseContainerProc"},
    {"DecrementWithoutDelete", "KEBDecrementWithoutDeleteProc"},
    {"DeleteUnownedContainer", "KEBDeleteUnownedContainerProc"},
    {"RegisterInterface", "KEBRegisterInterfaceV2Proc"},
    {"RegisterInstance", "KEBRegisterInstanceV2Proc"},
    {"GetMethod", "KEBGetMethodV3Proc"},
    {"GetParentMethod", "KEBGetParentMethodV2Proc"},
    {"GetInstance", "KEBGetInstanceProc"},
    {"NGetInstance", "KEBNGetInstanceProc"},
    {"GetSignature", "KEBGetSignatureProc"},
    {"DebugGetRefCountAddr", "KEBGetRefCountAddrProc"},
    {"GetOffsetToPrimaryInstance", "KEBGetOffsetToPrimaryInstProc"},
};
enum ContainerSlot : unsigned { kContainerRelease = 4, kContainerGetMethod = 9, kContainerGetOffsetToPrimaryInstance = 15 };

constexpr const char* kErrorInterface = "KEBErrorInterface";
constexpr TAVMethodName kErrorMethods[8] = {
    {"NewError", "KEBNewErrorProc"},
    {"GetCoreError", "KEBGetCoreErrorProc"},
    {"AddRef", "KEBErrorAddRefProcV2"},
    {"Release", "KEBErrorReleaseProc"},
    {"GetErrorMessage", "KEBErrorGetMessageProc"},
    {"GetComponent", "KEBErrorGetComponentProc"},
    {"GetID", "KEBErrorGetIDProc"},
    {"GetErrorInfo", "KEBGetErrorInfoProc"},
};
enum ErrorSlot : unsigned {
    kErrorNewError = 0,
    kErrorGetCoreError = 1,
    kErrorAddRef = 2,
    kErrorRelease = 3,
    kErrorGetErrorMessage = 4,
    kErrorGetComponent = 5,
    kErrorGetID = 6,
};

constexpr const char* kStringInterface = "KEBStringInterface";
constexpr TAVMethodName kStringMethods[4] = {
    {"NewStringAtom", "KEBNewStringAtomProc"},
    {"DeleteStringAtom", "KEBDeleteStringAtomProc"},
    {"GetCString", "KEBGetCStringProc"},
    {"AddRef", "KEBAddRefStringAtomProc"},
};
enum StringSlot : unsigned { kStringNewStringAtom = 0, kStringDeleteStringAtom = 1, kStringGetCString = 2, kStringAddRef = 3 };

constexpr const char* kMemoryInterface = "KEBMemoryInterface";
constexpr TAVMethodName kMemoryMethods[4] = {
    {"Alloc", "KEBMemAllocProc"},
    {"Realloc", "KEBMemReallocProc"},
    {"Free", "KEBMemFreeProc"},
    {"GetBlockSize", "KEBMemGetBlockSizeProc"},
};
enum MemorySlot : unsigned { kMemoryFree = 2 };

constexpr const char* kCacheInterface = "KEBCacheInterface";
constexpr TAVMethodName kCacheMethods[19] = {
    {"NewCacheID", "KEBCacheNewCacheIDProc"},
    {"AddRef", "KEBCacheAddRefProc"},
    {"Release", "KEBCacheReleaseProc"},
    {"Attach", "KEBCacheAttachProcV2"},
    {"Add", "KEBCacheAddProc"},
    {"MarkNoPurge", "KEBCacheMarkNoPurgeProc"},
    {"MarkPurge", "KEBCacheMarkPurgeProc"},
    {"GetCacheTime", "KEBCacheGetCacheTimeProc"},
    {"CurrentCacheSize", "KEBCurrentCacheSizeProc"},
    {"NewCachePurge", "KEBCacheNewCachePurgeProc"},
    {"PurgeNextBlock", "KEBCachePurgeNextBlockProc"},
    {"DeleteCachePurge", "KEBCacheDeleteCachePurgeProc"},
    {"PurgeAllStaticCaches", "KEBCachePurgeAllStaticCachesProc"},
    {"AddClientPurge", "KEBCacheAddRemoveClientPurgeProcV2"},
    {"RemoveClientPurge", "KEBCacheAddRemoveClientPurgeProcV2"},
    {"NewCacheSet", "KEBCacheNewCacheSetProc"},
    {"AddRefCacheSet", "KEBCacheAddRefCacheSetProc"},
    {"DeleteCacheSet", "KEBCacheDeleteCacheSetProc"},
    {"SearchForID", "KEBCacheSearchForIDProc"},
};
enum CacheSlot : unsigned { kCacheAddClientPurge = 13, kCacheRemoveClientPurge = 14 };

// Method sets of host instances, fetched with the Container interface's GetMethod.
constexpr TAVMethodName kDataStoreMethods[1] = {{"GetBlock", "KEBDataStoreGetBlockProcV2"}};
constexpr TAVMethodName kDataBlockStreamMethods[2] = {
    {"GetNextBlock", "KEBDataBlockStreamGetNextBlockProc"},
    {"Rewind", "KEBDataBlockStreamRewindProc"},
};

}  // namespace keb
