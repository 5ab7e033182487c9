// The colours a preview should give, computed apart from the engine: lcms2 evaluating the
// same profiles (in double precision where the engine's own tables are under test) and the
// overprint model worked by hand in XYZ.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tavaccuracy {

using XYZ = std::array<double, 3>;
using Lab = std::array<double, 3>;

// The D50 media white, W of the overprint model.
constexpr XYZ kWhite = {0.9642, 1.0, 0.8249};

// lcms2's own transform from the press profile to sRGB, 8 bits in and out, default flags:
// what a host without the plug-in would show.
std::vector<uint8_t> LcmsPressToSRGB8(const std::vector<uint8_t>& cmyk, int intent);

// The same conversion evaluated unoptimised in double precision, rounded to 8 bits: the
// colours the preview should show, within one code value.
std::vector<uint8_t> ExactPressToSRGB8(const std::vector<uint8_t>& cmyk, int intent);

// The press profile's XYZ (D50) for 8-bit CMYK pixels, unoptimised double evaluation.
std::vector<XYZ> LcmsPressToXYZ(const std::vector<uint8_t>& cmyk, int intent);

// XYZ of an 8-bit L*a*b* pixel in the engine's "lab " packing (L x 2.55, a + 128, b + 128).
XYZ LabBytesToXYZ(const uint8_t lab[3]);

Lab XYZToLab(const XYZ& xyz);
XYZ LabToXYZ(const Lab& lab);
// A 16-bit L*a*b* sample in the ICC version 4 encoding.
Lab DecodeLab16(const uint16_t encoded[3]);
// CIE76 colour difference.
double DeltaE(const Lab& a, const Lab& b);

// Coverage a(t) = 1 - Y(1 - t) of a gray tint profile (Y relative to the profile's white),
// from lcms2 reading the profile's bytes, at each tint level t in 0..1.
std::vector<double> TintCoverage(const std::vector<uint8_t>& grayProfile, const std::vector<double>& tints);

// One spot ink laid over background B: (1 - a) B + a ((1 - s) B S / W + s S).
XYZ Overprint(const XYZ& background, const XYZ& solid, double solidity, double coverage);

}  // namespace tavaccuracy
