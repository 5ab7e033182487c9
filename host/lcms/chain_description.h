// What an engine transform computes, as a description rather than a black box: an optional
// null-white source, then steps in order. A profile segment converts between the data
// spaces of its first and last profile as lcms2 links them; a mixer step lays one spot ink
// over XYZ with its tint taken from the next tint input. Merging and concatenating compose
// descriptions, so the compiler can still see the whole chain and join adjacent profile
// conversions into one segment.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "host/lcms/engine_profile.h"
#include "host/lcms/spot_mixer.h"

namespace tavhost {

// Profiles linked in order, each used with its own ICC intent (as lcms2's extended
// transforms take them). At least two profiles.
struct ProfileSegment {
    std::vector<std::shared_ptr<const EngineProfile>> profiles;
    std::vector<int32_t> intents;

    cmsColorSpaceSignature InputSpace() const { return profiles.front()->DataSpace(); }
    cmsColorSpaceSignature OutputSpace() const { return profiles.back()->DataSpace(); }
    // Every profile is the built-in XYZ profile: XYZ in, the same XYZ out.
    bool IsIdentity() const;
};

struct MixerStep {
    std::shared_ptr<const SpotMixer> mixer;
};

using ChainStep = std::variant<ProfileSegment, MixerStep>;

class ChainDescription {
public:
    // From the source profile's data space to the destination's.
    static ChainDescription Conversion(std::shared_ptr<const EngineProfile> source,
                                       std::shared_ptr<const EngineProfile> destination, int32_t intent);
    // No inputs; D50 media white in XYZ.
    static ChainDescription NullWhite();
    // XYZ and one tint in, XYZ out.
    static ChainDescription Mixer(std::shared_ptr<const SpotMixer> mixer);

    // The base with the spot mixer applied to its XYZ output; nothing unless the base gives
    // XYZ and the mixer is a lone spot mixer.
    static std::optional<ChainDescription> Merge(const ChainDescription& base, const ChainDescription& mixer);
    // First, then second; nothing unless the first gives XYZ and the second takes exactly XYZ.
    static std::optional<ChainDescription> Concat(const ChainDescription& first, const ChainDescription& second);

    bool StartsWithNullWhite() const { return nullWhite_; }
    const std::vector<ChainStep>& Steps() const { return steps_; }

    // Input channels: the process channels of the input space, then one tint per mixer.
    uint32_t ProcessChannels() const;
    uint32_t TintChannels() const;
    uint32_t InputChannels() const { return ProcessChannels() + TintChannels(); }
    cmsColorSpaceSignature OutputSpace() const;
    uint32_t OutputChannels() const;

    bool GivesXYZ() const { return OutputSpace() == cmsSigXYZData; }
    bool TakesOnlyXYZ() const;
    bool IsSpotMixer() const;

private:
    ChainDescription(bool nullWhite, std::vector<ChainStep> steps) : nullWhite_(nullWhite), steps_(std::move(steps)) {}
    // Input data space of the first step (XYZ for a mixer); only meaningful without null white.
    cmsColorSpaceSignature InputSpace() const;

    bool nullWhite_ = false;
    std::vector<ChainStep> steps_;
};

// Two segments that meet in XYZ joined into one, with built-in XYZ profiles dropped from
// the inside where that changes nothing (the intent on both sides of one is the same).
ProfileSegment JoinSegments(const ProfileSegment& first, const ProfileSegment& second);

}  // namespace tavhost
