/*
 * Describes a colour transform as a list of steps, either runs of profiles or spot mixers, without
 * running it. The factories make small chains; Merge appends a mixer and Concat appends another
 * chain, both answering nothing when the ends do not meet in XYZ. Channel counts and colour spaces
 * are derived from the steps on request. Inputs are never modified, so a chain can be reused in
 * several combinations.
 */
#include "host/lcms/chain_description.h"

#include <algorithm>
#include <utility>

namespace tavhost {

bool ProfileSegment::IsIdentity() const {
    return std::all_of(profiles.begin(), profiles.end(), [](const auto& p) { return p->IsConnectionXYZ(); });
}

ChainDescription ChainDescription::Conversion(std::shared_ptr<const EngineProfile> source,
                                              std::shared_ptr<const EngineProfile> destination, int32_t intent) {
    // The two lists run in parallel, one intent per profile, and must stay equally long.
    ProfileSegment segment{{std::move(source), std::move(destination)}, {intent, intent}};
    return ChainDescription(false, {std::move(segment)});
}

// There are no steps, so the flag alone separates this chain from an empty one that takes XYZ.
ChainDescription ChainDescription::NullWhite() { return ChainDescription(true, {}); }

ChainDescription ChainDescription::Mixer(std::shared_ptr<const SpotMixer> mixer) {
    return ChainDescription(false, {MixerStep{std::move(mixer)}});
}

std::optional<ChainDescription> ChainDescription::Merge(const ChainDescription& base,
                                                        const ChainDescription& mixer) {
    // IsSpotMixer guarantees exactly one step, which makes the front() below valid.
    if (!base.GivesXYZ() || !mixer.IsSpotMixer()) return std::nullopt;
    std::vector<ChainStep> steps = base.steps_;
    steps.push_back(mixer.steps_.front());
    return ChainDescription(base.nullWhite_, std::move(steps));
}

std::optional<ChainDescription> ChainDescription::Concat(const ChainDescription& first,
                                                         const ChainDescription& second) {
    if (!first.GivesXYZ() || !second.TakesOnlyXYZ()) return std::nullopt;
    std::vector<ChainStep> steps = first.steps_;
    for (const ChainStep& step : second.steps_) {
        const auto* next = std::get_if<ProfileSegment>(&step);
        auto* last = steps.empty() ? nullptr : std::get_if<ProfileSegment>(&steps.back());
        // Neighbouring profile segments become one, so the list does not grow at the seam. The
        // second chain has no mixers here, as TakesOnlyXYZ requires zero tints; a segment after a
        // mixer in the first chain stays a step of its own.
        if (next && last) {
            *last = JoinSegments(*last, *next);
        } else {
            steps.push_back(step);
        }
    }
    return ChainDescription(first.nullWhite_, std::move(steps));
}

cmsColorSpaceSignature ChainDescription::InputSpace() const {
    if (steps_.empty()) return cmsSigXYZData;
    if (const auto* segment = std::get_if<ProfileSegment>(&steps_.front())) return segment->InputSpace();
    return cmsSigXYZData;
}

uint32_t ChainDescription::ProcessChannels() const {
    // Checked first because a null-white chain without steps still reports XYZ as its input space,
    // which would count as three channels.
    if (nullWhite_) return 0;
    const cmsInt32Number channels = cmsChannelsOfColorSpace(InputSpace());
    // A negative answer for an unknown space becomes 0 instead of wrapping to a huge unsigned
    // count.
    return channels > 0 ? uint32_t(channels) : 0;
}

uint32_t ChainDescription::TintChannels() const {
    // Each mixer step adds one tint input, so a chain merged with two mixers answers 2.
    return uint32_t(std::count_if(steps_.begin(), steps_.end(),
                                  [](const ChainStep& step) { return std::holds_alternative<MixerStep>(step); }));
}

cmsColorSpaceSignature ChainDescription::OutputSpace() const {
    if (steps_.empty()) return cmsSigXYZData;
    if (const auto* segment = std::get_if<ProfileSegment>(&steps_.back())) return segment->OutputSpace();
    return cmsSigXYZData;
}

uint32_t ChainDescription::OutputChannels() const {
    const cmsInt32Number channels = cmsChannelsOfColorSpace(OutputSpace());
    return channels > 0 ? uint32_t(channels) : 0;
}

bool ChainDescription::TakesOnlyXYZ() const {
    // The input space alone is not enough: null-white chains and chains starting with a mixer
    // report XYZ too.
    return !nullWhite_ && TintChannels() == 0 && InputSpace() == cmsSigXYZData;
}

bool ChainDescription::IsSpotMixer() const {
    return !nullWhite_ && steps_.size() == 1 && std::holds_alternative<MixerStep>(steps_.front());
}

ProfileSegment JoinSegments(const ProfileSegment& first, const ProfileSegment& second) {
    // Take profiles {P, X, X, Q} with intents {1, 1, 1, 1}, X being a connection profile: both X
    // entries go, leaving {P, Q} with {1, 1}. With intents {0, 0, 1, 1} the first X stays, because
    // its link uses 0 and the next uses 1, and only the second goes. The first and last profiles
    // are never candidates, so the end spaces are kept.
    ProfileSegment joined = first;
    joined.profiles.insert(joined.profiles.end(), second.profiles.begin(), second.profiles.end());
    joined.intents.insert(joined.intents.end(), second.intents.begin(), second.intents.end());
    // lcms2 uses profile k's intent for the link into profile k. An inner identity profile
    // whose intent matches the next one's forwards the same link unchanged, so it can go.
    for (size_t k = 1; k + 1 < joined.profiles.size();) {
        if (joined.profiles[k]->IsConnectionXYZ() && joined.intents[k] == joined.intents[k + 1]) {
            // k stays put because the next profile slides into this place. Earlier entries need no
            // second look: the intent removed equals the one that replaces it.
            joined.profiles.erase(joined.profiles.begin() + ptrdiff_t(k));
            joined.intents.erase(joined.intents.begin() + ptrdiff_t(k));
        } else {
            ++k;
        }
    }
    return joined;
}

}  // namespace tavhost
