// The tint ramp of a spot ink: 256 entries from the unprinted end to the solid colour, built
// with 32-bit float running values and steps exactly as the host expects them byte for byte.
#pragma once

#include <cstdint>

namespace tav {

// Room for 256 entries of up to four channels.
constexpr uint32_t kTintRampBytes = 1024;

// Writes the ramp for `space` toward the solid colour `components` (one float per channel)
// into `ramp` and answers the channel count; answers 0 and writes nothing for a space other
// than "CMYK", "GRAY", "RGB ", "XYZ " and "Lab ".
uint32_t BuildTintRamp(uint32_t space, const float* components, uint8_t (&ramp)[kTintRampBytes]);

}  // namespace tav
