// Reading one ink sample of a band: 8 or 16 bits in native order, 0 = no ink.
#pragma once

#include <cstdint>
#include <cstring>

#include "proof_band.h"

namespace tavproof {

// The value of full ink for samples of this many bits.
inline uint32_t FullInk(uint32_t bitsPerSample) { return bitsPerSample == 16 ? 65535u : 255u; }

// The sample of pixel x in row `row` of the band (row 0 is the band's first row).
inline uint32_t SampleAt(const ImageChannel& channel, uint32_t bitsPerSample, uint32_t x, uint32_t row) {
    const uint8_t* at = channel.origin + size_t(row) * channel.rowStride + size_t(x) * channel.pixelStride;
    if (bitsPerSample != 16) return *at;
    uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Calls `f(x, value)` for every sample of one row of the band, the sample size decided once
// a row so that the loop over the pixels stays simple enough to vectorise.
template <class Function>
inline void ForEachSample(const ImageChannel& channel, uint32_t bitsPerSample, uint32_t row, uint32_t width,
                          Function f) {
    const uint8_t* at = channel.origin + size_t(row) * channel.rowStride;
    const size_t stride = channel.pixelStride;
    if (bitsPerSample != 16) {
        if (stride == 1) {
            for (uint32_t x = 0; x < width; ++x) f(x, uint32_t(at[x]));
        } else {
            for (uint32_t x = 0; x < width; ++x) f(x, uint32_t(at[x * stride]));
        }
        return;
    }
    for (uint32_t x = 0; x < width; ++x) {
        uint16_t value;
        std::memcpy(&value, at + x * stride, sizeof value);
        f(x, uint32_t(value));
    }
}

}  // namespace tavproof
