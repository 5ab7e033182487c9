// The preview: 8-bit device values of the output profile, interleaved, rows top to bottom.
#pragma once

#include <cstdint>
#include <vector>

namespace tavproof {

struct OutputImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 3;  // 3 RGB or 1 gray
    std::vector<uint8_t> pixels;

    OutputImage() = default;
    OutputImage(uint32_t w, uint32_t h, uint32_t c) : width(w), height(h), channels(c), pixels(size_t(w) * h * c) {}
    size_t RowBytes() const { return size_t(width) * channels; }
};

}  // namespace tavproof
