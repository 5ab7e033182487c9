// The broker interfaces libtav acquires, each with its (method, procedure-type) names in slot
// order and the slots the plug-in calls, and the bootstrap names.
#pragma once

#include "tav/host_broker.h"

namespace keb {

// First part of the lookup triple for the bootstrap procedures below. As an example, the
// registration procedure is asked for as ("KEB", "KEBRegisterProcAddress",
// "KEBRegisterProcAddress").
constexpr const char* kBrokerInterface = "KEB";
// Bootstrap names; method name and procedure-type name are both the name itself.
constexpr const char* kReportError = "KEBReportError";
constexpr const char* kRegisterProcAddress = "KEBRegisterProcAddress";
constexpr const char* kUnregisterInterface = "KEBUnregisterInterface";
constexpr const char* kGetUnregisterCountAddr = "KEBGetUnregisterCountAddr";
constexpr const char* kIsMultiThreaded = "KEBIsMultiThreaded";
// The explicit bound makes a sixth name a compile error, but removing a name without lowering the
// bound leaves a null pointer at the end.
constexpr const char* kBootstrapNames[5] = {kReportError, kRegisterProcAddress, kUnregisterInterface,
                                           kGetUnregisterCountAddr, kIsMultiThreaded};

constexpr const char* kContainerInterface = "KEBContainerInterface";
// Position is the slot number, counted from 0, so an entry inserted or moved here shifts the
// meaning of the ContainerSlot values below. The strings must match the broker's spelling exactly,
// version suffixes such as V2 or V4 included.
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
// Each value is the index of the row with the same method name in kContainerMethods: "Release" is
// the fifth row, hence 4, and "GetOffsetToPrimaryInstance" is the last of 16, hence 15. Nothing
// checks this at compile time, so change both together.
enum ContainerSlot : unsigned { kContainerRelease = 4, kContainerGetMethod = 9, kContainerGetOffsetToPrimaryInstance = 15 };

constexpr const char* kErrorInterface = "KEBErrorInterface";
// AddRef and Release also occur as method names in other interfaces, so a name identifies a
// procedure only together with its interface and procedure type.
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
// Indexes into kErrorMethods. The last row, GetErrorInfo in slot 7, has no enumerator here, though
// it still takes its place in the table.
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
// Slots 1 and 3 are the two halves of an atom's reference counting: a reference gained through
// AddRef or NewStringAtom is dropped through DeleteStringAtom.
enum StringSlot : unsigned { kStringNewStringAtom = 0, kStringDeleteStringAtom = 1, kStringGetCString = 2, kStringAddRef = 3 };

constexpr const char* kMemoryInterface = "KEBMemoryInterface";
constexpr TAVMethodName kMemoryMethods[4] = {
    {"Alloc", "KEBMemAllocProc"},
    {"Realloc", "KEBMemReallocProc"},
    {"Free", "KEBMemFreeProc"},
    {"GetBlockSize", "KEBMemGetBlockSizeProc"},
};
// Free is the third row of kMemoryMethods, hence 2.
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
// Both rows carry the same procedure-type name and differ only in the method name, so a signature
// check cannot notice if 13 and 14 are swapped.
enum CacheSlot : unsigned { kCacheAddClientPurge = 13, kCacheRemoveClientPurge = 14 };

// Method sets of host instances, fetched with the Container interface's GetMethod.
constexpr TAVMethodName kDataStoreMethods[1] = {{"GetBlock", "KEBDataStoreGetBlockProcV2"}};
constexpr TAVMethodName kDataBlockStreamMethods[2] = {
    {"GetNextBlock", "KEBDataBlockStreamGetNextBlockProc"},
    {"Rewind", "KEBDataBlockStreamRewindProc"},
};

}  // namespace keb
