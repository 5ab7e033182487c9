// The engine procedures the transform code calls directly: each one runs the engine's start
// check and calls its slot through the cached table.
#pragma once

#include <cstdint>

#include "engine/engine_client.h"

namespace tav::engine {

// On a 0 answer the caller owns the new reference and must give it back once; callers wrap the
// call in HeldReference::Took for that.
inline int32_t ProfileFromCode(uint32_t* outProfile, uint32_t code) {
    return EngineProc(tiz::kProfileFromCode)(outProfile, code);
}

inline int32_t MakeBufferProfile(uint32_t* outProfile, const void* iccBytes, uint32_t byteCount) {
    return EngineProc(tiz::kMakeBufferProfile)(outProfile, iccBytes, byteCount);
}

// `intent` is the engine's own value, so a host intent goes through MapRenderingIntent first.
inline int32_t MakeColorTransform(uint32_t* outTransform, uint32_t source, uint32_t destination, int32_t intent) {
    return EngineProc(tiz::kMakeColorTransform)(outTransform, source, destination,
                                                                             intent, 0);
}

// `pixelCount` counts pixels, not bytes: MergeSpot passes 1 for its 8-byte solid colour. Each
// packing code must match the layout of its buffer.
inline int32_t ApplyTransform(uint32_t transform, const void* sourcePixels, void* destPixels, uint32_t pixelCount,
                              uint32_t sourcePacking, uint32_t destPacking) {
    return EngineProc(tiz::kApplyTransform)(transform, sourcePixels, destPixels,
                                                                     pixelCount, sourcePacking, destPacking, 0);
}

// Takes descriptors filled by ToEngineDescriptor, whose channel entries past the count may be
// uninitialised.
inline int32_t ApplyGeneral(uint32_t transform, const EngineBufferDescriptor* source,
                            const EngineBufferDescriptor* destination, uint32_t pass1, uint32_t pass2) {
    return EngineProc(tiz::kApplyGeneral)(transform, source, destination, pass1, pass2, 0);
}

// Order matters: FinishToOutput passes the transform ending in XYZ as `first` and the one starting
// from XYZ as `second`.
inline int32_t ConcatTransforms(uint32_t* outTransform, uint32_t first, uint32_t second) {
    return EngineProc(tiz::kConcatTransforms)(outTransform, first, second);
}

// The result is a separate reference; `base` and `mixer` stay the caller's, and MergeSpot gives
// both back afterwards.
inline int32_t MergeTransforms(uint32_t* outTransform, uint32_t base, uint32_t mixer) {
    return EngineProc(tiz::kMergeTransforms)(outTransform, base, mixer, 0);
}

// The array parameter is really a pointer, so the compiler does not check that four words are
// supplied.
inline int32_t MakeSpotMixerXYZ(uint32_t* outTransform, const uint16_t solidXYZ[4], double solidity,
                                uint32_t tintProfile) {
    return EngineProc(tiz::kMakeSpotMixerXYZ)(outTransform, solidXYZ, solidity,
                                                                         tintProfile);
}

}  // namespace tav::engine
