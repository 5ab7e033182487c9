// The engine's operations behind the "TIZInterface2" procedures, over one handle table.
// Every operation answers 0 or a result code of tavhost::lcms_result; a failing operation
// creates nothing, writes nothing through its pointers and changes no count.
#pragma once

#include <cstdint>

#include "host/lcms/handle_table.h"
#include "tav/records.h"

namespace tavhost {

class EngineCore {
public:
    int32_t ProfileFromCode(uint32_t* outProfile, uint32_t code);
    int32_t MakeBufferProfile(uint32_t* outProfile, const void* iccBytes, uint32_t byteCount);
    int32_t ReferenceProfile(uint32_t profile);
    int32_t UnReferenceProfile(uint32_t profile);
    int32_t MakeColorTransform(uint32_t* outTransform, uint32_t source, uint32_t destination, int32_t intent);
    int32_t ReferenceTransform(uint32_t transform);
    int32_t UnReferenceTransform(uint32_t transform);
    int32_t ApplyTransform(uint32_t transform, const void* sourcePixels, void* destPixels, uint32_t pixelCount,
                           uint32_t sourcePacking, uint32_t destPacking);
    int32_t ApplyGeneral(uint32_t transform, const EngineBufferDescriptor* source,
                         const EngineBufferDescriptor* destination);
    int32_t ConcatTransforms(uint32_t* outTransform, uint32_t first, uint32_t second);
    int32_t MergeTransforms(uint32_t* outTransform, uint32_t base, uint32_t mixer);
    int32_t MakeSpotMixerXYZ(uint32_t* outTransform, const uint16_t solidXYZ[4], double solidity,
                             uint32_t tintProfile);
    int32_t MakeNullWhiteXYZ(uint32_t* outTransform);

    const HandleTable& Handles() const { return handles_; }

private:
    // Stores the object under a new handle written to *out.
    int32_t Publish(uint32_t* out, HandleTable::Object object);
    int32_t PublishTransform(uint32_t* out, ChainDescription chain);

    HandleTable handles_;
};

}  // namespace tavhost
