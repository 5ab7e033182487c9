// The host's colour engine "TIZInterface2" as libtav uses it: the signatures of the 13
// procedures the plug-in calls and their typed slots in the engine's 115-entry table (the
// method names are in tav/colour_engine_methods.h). Every call answers 0 for success, a
// nonzero four-character code for failure.
#pragma once

#include <cstdint>
#include <string_view>

#include "tav/colour_engine_methods.h"
#include "tav/host_broker.h"
#include "tav/records.h"

extern "C" {

// Makes the engine profile named by a code ("fXYZ", and in the reference engine "fLab", "sRGB").
typedef int32_t (*TIZ_ProfileFromCodeProc2)(uint32_t* outProfile, uint32_t code);
// Makes an engine profile from ICC bytes in memory.
typedef int32_t (*TIZ_MakeBufferProfileProc2)(uint32_t* outProfile, const void* iccBytes, uint32_t byteCount);
// Adds one reference to a profile.
typedef int32_t (*TIZ_ReferenceProfileProc2)(uint32_t profile);
// Gives one reference to a profile back.
typedef int32_t (*TIZ_UnReferenceProfileProc2)(uint32_t profile);
// Makes a transform from the source profile's data space to the destination's, with an ICC intent.
typedef int32_t (*TIZ_MakeColorTransformProc2)(uint32_t* outTransform, uint32_t source, uint32_t destination,
                                               int32_t intent, int32_t zero);
// Adds one reference to a transform.
typedef int32_t (*TIZ_ReferenceTransformProc2)(uint32_t transform);
// Gives one reference to a transform back.
typedef int32_t (*TIZ_UnReferenceTransformProc2)(uint32_t transform);
// Converts pixelCount packed pixels from one packing to another.
typedef int32_t (*TIZ_ApplyTransformProc2)(uint32_t transform, const void* sourcePixels, void* destPixels,
                                           uint32_t pixelCount, uint32_t sourcePacking, uint32_t destPacking,
                                           int32_t zero);
// Converts channel buffers described channel by channel.
typedef int32_t (*TIZ_ApplyGeneralProc2)(uint32_t transform, const EngineBufferDescriptor* source,
                                         const EngineBufferDescriptor* destination, uint32_t pass1, uint32_t pass2,
                                         int32_t zero);
// Makes the transform "first, then second".
typedef int32_t (*TIZ_ConcatTransformsProc2)(uint32_t* outTransform, uint32_t first, uint32_t second);
// Makes the base transform with the mixer's tint channel added to its inputs.
typedef int32_t (*TIZ_MergeTransformsProc2)(uint32_t* outTransform, uint32_t base, uint32_t mixer, int32_t zero);
// Makes a mixer that lays a spot ink (solid colour in "PXYZ" packing) over an XYZ colour.
typedef int32_t (*TIZ_MakeSpotMixerXYZProc2)(uint32_t* outTransform, const uint16_t solidXYZ[4], double solidity,
                                             uint32_t tintProfile);
// Makes a transform with no inputs that gives the media white in XYZ.
typedef int32_t (*TIZ_MakeNullWhiteXYZProc2)(uint32_t* outTransform);

}  // extern "C"

// The engine procedures the plug-in calls, by method name; each one's signature is the
// typedef TIZ_<name>Proc2 above. Everything that names these procedures in the plug-in and
// in the engines that serve it is made from this list.
#define TIZ_CALLED_PROCEDURES(X)                                                                          \
    X(ProfileFromCode) X(MakeBufferProfile) X(ReferenceProfile) X(UnReferenceProfile) X(MakeColorTransform) \
    X(ReferenceTransform) X(UnReferenceTransform) X(ApplyTransform) X(ApplyGeneral) X(ConcatTransforms)     \
    X(MergeTransforms) X(MakeSpotMixerXYZ) X(MakeNullWhiteXYZ)

namespace tiz {

// The slot of a method in the table, found by its name when the program is compiled.
constexpr unsigned SlotOf(std::string_view method) {
    for (unsigned slot = 0; slot < kMethodCount; ++slot)
        if (method == kMethods[slot].method) return slot;
    return kMethodCount;
}

// The typed slot of every procedure the plug-in calls: tiz::kProfileFromCode and so on.
#define TIZ_CALLED_SLOT(name)                                                           \
    inline constexpr TAVProcedureSlot<TIZ_##name##Proc2> k##name{SlotOf(#name)};      \
    static_assert(k##name.index < kMethodCount, "not a method of the engine: " #name);
TIZ_CALLED_PROCEDURES(TIZ_CALLED_SLOT)
#undef TIZ_CALLED_SLOT

}  // namespace tiz
