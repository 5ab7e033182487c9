// Runs one band of inks through the overprint transform: one Apply call whose descriptors
// point into the band's storage, so nothing is copied.
#pragma once

#include <cstdint>

#include "host/broker/tav_api.h"
#include "proof_band.h"

namespace tavproof {

// Output channels of an output space: 3 for RGB, 1 for gray; throws a RunError otherwise.
uint32_t OutputChannelsOf(uint32_t outputSpace);

// Writes the band's output values into `output` (interleaved, `output.channels` a pixel, the
// same rows and width as `inks`). Throws a RunError when the plug-in refuses the band.
void ApplyBand(const tavhost::TavApi& api, void* transform, const InkBand& inks, uint32_t outputSpace,
               uint8_t* output, size_t outputRowBytes, uint32_t outputChannels);

}  // namespace tavproof
