// The host-call fuzzer's input language, shared by the fuzzer and by the program that writes
// its seed corpus, so that an opcode means the same to both: the operations in opcode order,
// and the engine procedures an ArmFailure operation may pick (the two that give references
// back first, so that strict programs can leave them out).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tav/colour_engine.h"

namespace tavfuzz {

#define HOST_CALL_OPS(X)                                                                                             \
    X(NewSpot) X(CopySpot) X(AssignSpot) X(DeleteSpot) X(SetName) X(GetName) X(SetAlternateSpace)                    \
    X(GetAlternateSpace) X(SetAlternateSpaceProfile) X(GetAlternateSpaceProfile) X(SpotSetIndexTable)                \
    X(SpotGetIndexTable) X(SetSolidity) X(SetAltSpaceAndColors) X(NewProfile) X(DeleteProfile) X(SetType)            \
    X(SetProcessProfileData) X(GetProcessProfileData) X(GetSpotColor) X(ProfileMake) X(IsValidProfile) X(NewTable)   \
    X(DeleteTable) X(TableSetBaseSpace) X(TableSetIndexTable) X(TableGetIndexTable) X(NewTransform)                  \
    X(DeleteTransform) X(TransformMake) X(TransformApply) X(TransformGetData) X(HostNewProfile)                      \
    X(HostReleaseProfile) X(ArmFailure) X(ClearFailures)

enum Op : uint8_t {
#define HOST_CALL_OP(name) k##name,
    HOST_CALL_OPS(HOST_CALL_OP)
#undef HOST_CALL_OP
    kOpCount
};

// The engine procedures the plug-in calls, give-backs first, each in the engine's own order.
constexpr size_t kEngineMethodCount = 0
#define HOST_CALL_COUNT(name) +1
    TIZ_CALLED_PROCEDURES(HOST_CALL_COUNT)
#undef HOST_CALL_COUNT
    ;
constexpr bool IsGiveBack(std::string_view method) { return method.starts_with("UnReference"); }
constexpr std::array<const char*, kEngineMethodCount> kEngineMethods = [] {
    constexpr const char* called[] = {
#define HOST_CALL_NAME(name) #name,
        TIZ_CALLED_PROCEDURES(HOST_CALL_NAME)
#undef HOST_CALL_NAME
    };
    std::array<const char*, kEngineMethodCount> ordered{};
    size_t next = 0;
    for (const char* method : called)
        if (IsGiveBack(method)) ordered[next++] = method;
    for (const char* method : called)
        if (!IsGiveBack(method)) ordered[next++] = method;
    return ordered;
}();
constexpr size_t kGiveBackMethods = 2;
static_assert(IsGiveBack(kEngineMethods[kGiveBackMethods - 1]) && !IsGiveBack(kEngineMethods[kGiveBackMethods]));

}  // namespace tavfuzz
