// One profile segment as lcms2 transforms, built on first use for each pair of sample sizes
// (8 or 16 bits in, 8 or 16 bits out) and then shared: the build runs once under
// std::call_once, and using a built transform takes no lock (lcms2 transforms made with
// cmsFLAGS_NOCACHE keep no state between calls).
#pragma once

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <mutex>

#include "host/lcms/chain_description.h"
#include "host/lcms/lcms_handles.h"

namespace tavhost {

class LazyLcmsTransform {
public:
    // A side marked sixteen-bit always runs at 16 bits whatever its buffer has: XYZ data, for
    // which lcms2 has no 8-bit encoding, and the engine's own intermediate buffers.
    // `flags` are lcms2 flags besides cmsFLAGS_NOCACHE, which is always set.
    LazyLcmsTransform(ProfileSegment segment, bool sixteenBitInput, bool sixteenBitOutput, cmsUInt32Number flags = 0);

    uint32_t InputChannels() const { return inputChannels_; }
    uint32_t OutputChannels() const { return outputChannels_; }
    uint32_t InputBytes(uint32_t bufferBytes) const { return sixteenBitInput_ ? 2 : bufferBytes; }
    uint32_t OutputBytes(uint32_t bufferBytes) const { return sixteenBitOutput_ ? 2 : bufferBytes; }

    // The transform for interleaved samples of these sizes (1 or 2 bytes), null if lcms2
    // cannot build it.
    cmsHTRANSFORM Get(uint32_t inputBytes, uint32_t outputBytes) const;

    // Builds an unoptimised transform now and throws it away: whether lcms2 can link the
    // segment at all, without paying for the optimised build.
    static bool CanLink(const ProfileSegment& segment);

    // The segment's profiles opened in `context` (null: lcms2's default) and linked with their
    // intents, no black-point compensation and lcms2's own adaptation state, for interleaved
    // samples of these sizes; null if lcms2 cannot link them.
    static LcmsTransform Build(const ProfileSegment& segment, uint32_t inputBytes, uint32_t outputBytes,
                               cmsUInt32Number flags, cmsContext context = nullptr);

private:

    struct Variant {
        std::once_flag once;
        LcmsTransform transform;
    };

    ProfileSegment segment_;
    bool sixteenBitInput_;
    bool sixteenBitOutput_;
    cmsUInt32Number flags_;
    uint32_t inputChannels_;
    uint32_t outputChannels_;
    mutable std::array<Variant, 4> variants_;
};

}  // namespace tavhost
