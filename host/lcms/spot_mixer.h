// A spot mixer: one spot ink laid over an XYZ background. For background B, solid colour S,
// solidity s and coverage a(t) of tint t:
//     result = (1 - a) B + a ((1 - s) B S / W + s S),   W the D50 media white,
// which is per channel affine in B: result = B * scale(t) + offset(t). The mixer keeps that
// pair tabulated by tint level, 256 levels for 8-bit tints and 4096 (interpolated) for
// 16-bit tints, so applying it costs one vector multiply-add.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/lcms/engine_profile.h"
#include "host/lcms/xyz_vector.h"

namespace tavhost {

// D50 media white, the W of the model and the output of the null-white transform.
constexpr std::array<double, 3> kD50White = {0.9642, 1.0, 0.8249};

// The mixer at one tint level: result channel c = B[c] * scale[c] + offset[c]. The spare
// fourth lane has scale 1 and offset 0.
struct MixTerm {
    Float4 scale;
    Float4 offset;

    Float4 Apply(Float4 background) const { return background * scale + offset; }
};

// The model's affine form for a solid colour, a solidity (already clamped) and a coverage.
MixTerm OverprintTerm(const std::array<double, 3>& solid, double solidity, double coverage);

class SpotMixer {
public:
    static constexpr uint32_t kLevels8 = 256;
    static constexpr uint32_t kLevels16 = 4096;

    // Coverage a(t) = 1 - Y(1 - t) from the tint profile's gray curve. Solidity is clamped to
    // 0..1 (NaN counts as 0). Null when the tint profile is not a usable gray profile.
    static std::shared_ptr<const SpotMixer> Make(const std::array<double, 3>& solidXYZ, double solidity,
                                                 const EngineProfile& tintProfile);

    const MixTerm& At8(uint8_t tint) const { return levels8_[tint]; }
    MixTerm At16(uint16_t tint) const {
        // Exact at both ends: tint 0 and 65535 land on table entries with no blending.
        const uint32_t scaled = uint32_t(tint) * (kLevels16 - 1);
        const uint32_t index = scaled / 65535u;
        if (index >= kLevels16 - 1) return levels16_[kLevels16 - 1];
        const float f = float(scaled % 65535u) * (1.0f / 65535.0f);
        const MixTerm& lo = levels16_[index];
        const MixTerm& hi = levels16_[index + 1];
        return {lo.scale * (1.0f - f) + hi.scale * f, lo.offset * (1.0f - f) + hi.offset * f};
    }

private:
    SpotMixer() = default;
    std::array<MixTerm, kLevels8> levels8_{};
    std::vector<MixTerm> levels16_;
};

}  // namespace tavhost
