// The overprint transform object: one counted engine transform reference, or 0.
#pragma once

#include <cstdint>

#include "tav/records.h"

namespace tav {

class TAVProfile;

class TAVTransform {
public:
    TAVTransform() = default;
    TAVTransform(const TAVTransform&) = delete;
    TAVTransform& operator=(const TAVTransform&) = delete;
    ~TAVTransform();  // gives the held reference back

    // Builds the overprint transform from source (type 2 or 3) to output. 0, "ipft" or "engn".
    uint32_t Make(const TAVProfile& source, const TAVProfile& output, int32_t intent);
    // Writes the held reference and adds one for the caller. 0 or "engn".
    uint32_t GetData(uint32_t* outTransform) const;
    // Runs the described buffers through the engine. 0 or "engn".
    uint32_t Apply(const TAVBufferDescriptor& source, const TAVBufferDescriptor& destination, uint32_t pass1,
                   uint32_t pass2) const;

private:
    uint32_t transform_ = 0;
};

}  // namespace tav
