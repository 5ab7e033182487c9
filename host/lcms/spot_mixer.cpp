/*
 * Tabulates what a tint level does to a background. Tint levels become device grays, the tint
 * profile's gray curve turns those into relative luminance, one minus that is the coverage, and
 * each coverage becomes one scale and offset pair.
 */
#include "host/lcms/spot_mixer.h"

#include <algorithm>

#include "host/lcms/gray_curve.h"

namespace tavhost {

MixTerm OverprintTerm(const std::array<double, 3>& solid, double solidity, double coverage) {
    MixTerm term{{0, 0, 0, 1}, {0, 0, 0, 0}};
    for (int c = 0; c < 3; ++c) {
        // At coverage 1, solidity 0 gives scale solid / white and offset 0, a pure multiply;
        // solidity 1 gives scale 0 and offset solid, which hides the background.
        term.scale[c] = float((1.0 - coverage) + coverage * (1.0 - solidity) * solid[c] / kD50White[c]);
        term.offset[c] = float(coverage * solidity * solid[c]);
    }
    return term;
}

namespace {

// Device gray 1 - t for `levels` tints evenly spaced over 0..1.
std::vector<double> GrayLevelsOfTints(uint32_t levels) {
    std::vector<double> gray(levels);
    // Level 0 gives gray 1 and the last gives 0; fewer than two levels would divide by zero.
    for (uint32_t i = 0; i < levels; ++i) gray[i] = 1.0 - double(i) / double(levels - 1);
    return gray;
}

// Tint 0 is device white, whose relative Y is exactly 1, so no ink gives coverage exactly 0.
double CoverageOf(double relativeY) { return std::clamp(1.0 - relativeY, 0.0, 1.0); }

}  // namespace

std::shared_ptr<const SpotMixer> SpotMixer::Make(const std::array<double, 3>& solidXYZ, double solidity,
                                                 const EngineProfile& tintProfile) {
    const double clampedSolidity = solidity >= 0.0 ? std::min(solidity, 1.0) : 0.0;  // NaN fails >= too
    const auto y8 = RelativeGrayLuminance(tintProfile, GrayLevelsOfTints(kLevels8));
    const auto y16 = RelativeGrayLuminance(tintProfile, GrayLevelsOfTints(kLevels16));
    if (!y8 || !y16) return nullptr;

    // The private constructor rules out std::make_shared.
    std::shared_ptr<SpotMixer> mixer(new SpotMixer());
    for (uint32_t i = 0; i < kLevels8; ++i)
        mixer->levels8_[i] = OverprintTerm(solidXYZ, clampedSolidity, CoverageOf((*y8)[i]));
    mixer->levels16_.resize(kLevels16);
    for (uint32_t i = 0; i < kLevels16; ++i)
        mixer->levels16_[i] = OverprintTerm(solidXYZ, clampedSolidity, CoverageOf((*y16)[i]));
    return mixer;
}

}  // namespace tavhost
