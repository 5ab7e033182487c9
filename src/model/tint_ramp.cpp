// Every running value and step is a float; each expression is evaluated in double from float
// operands and rounded to float on assignment. Bytes are the low 8 bits of the truncation to
// a 64-bit integer, so out-of-range components wrap instead of clamping.
#include "model/tint_ramp.h"

#include <bit>
#include <limits>

#include "model/color_space.h"
#include "tav/codes.h"

namespace tav {

namespace {

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "the ramp relies on IEEE float rounding");

constexpr uint32_t kEntries = 256;
// The float nearest to 1/255: one tint step of a Lab channel.
constexpr float kPerEntry = std::bit_cast<float>(uint32_t{0x3b808081});
// The float nearest to 2.55: L* to its byte encoding.
constexpr float kLightnessScale = std::bit_cast<float>(uint32_t{0x40233333});

// Truncation toward zero to a 64-bit integer, low 8 bits kept. A value that has no 64-bit
// truncation (NaN, infinities, magnitudes from 2^63 up) gives 0, the low byte of the
// "integer indefinite" that x86-64 itself produces for it.
uint8_t ByteFrom(double value) {
    if (!(value >= -0x1p63 && value < 0x1p63)) return 0;
    return uint8_t(uint64_t(int64_t(value)) & 0xffu);
}

// The running value after one more step, rounded to float.
float Advance(float running, float step) { return float(double(running) + double(step)); }

// CMYK, GRAY, RGB, XYZ: byte units, from 255 x start + 0.5 by (component - start) per entry.
void BuildByteRamp(uint32_t channels, float start, const float* components, uint8_t* ramp) {
    float running[4];
    float step[4];
    for (uint32_t i = 0; i < channels; ++i) {
        running[i] = float(255.0 * double(start) + 0.5);
        step[i] = float(double(components[i]) - double(start));
    }
    for (uint32_t k = 0; k < kEntries; ++k) {
        for (uint32_t i = 0; i < channels; ++i) {
            *ramp++ = ByteFrom(double(running[i]));
            running[i] = Advance(running[i], step[i]);
        }
    }
}

// Lab: L*a*b* units from (100, 0, 0), encoded as L x 2.55, a + 128, b + 128 (rounded by +0.5).
void BuildLabRamp(const float* components, uint8_t* ramp) {
    constexpr float kStart[3] = {100.0f, 0.0f, 0.0f};
    float running[3];
    float step[3];
    for (uint32_t i = 0; i < 3; ++i) {
        running[i] = kStart[i];
        step[i] = float((double(components[i]) - double(kStart[i])) * double(kPerEntry));
    }
    for (uint32_t k = 0; k < kEntries; ++k) {
        *ramp++ = ByteFrom(double(running[0]) * double(kLightnessScale) + 0.5);
        *ramp++ = ByteFrom(double(running[1]) + 128.5);
        *ramp++ = ByteFrom(double(running[2]) + 128.5);
        for (uint32_t i = 0; i < 3; ++i) running[i] = Advance(running[i], step[i]);
    }
}

}  // namespace

uint32_t BuildTintRamp(uint32_t space, const float* components, uint8_t (&ramp)[kTintRampBytes]) {
    switch (space) {
        case kSpaceCMYK: BuildByteRamp(4, 0.0f, components, ramp); break;
        case kSpaceGray:
        case kSpaceRGB:
        case kSpaceXYZ: BuildByteRamp(ChannelCount(space), 1.0f, components, ramp); break;
        case kSpaceLab: BuildLabRamp(components, ramp); break;
        default: return 0;
    }
    return ChannelCount(space);
}

}  // namespace tav
