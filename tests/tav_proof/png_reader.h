// Reads a PNG back for the tests: 8-bit gray or RGB pixels and the embedded ICC profile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavprooftest {

struct PngPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;  // 1 gray, 3 RGB
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> iccProfile;  // empty without an iCCP chunk

    const uint8_t* At(uint32_t x, uint32_t y) const { return pixels.data() + (size_t(y) * width + x) * channels; }
};

// Nothing when the file is missing or no 8-bit gray or RGB PNG.
std::optional<PngPicture> ReadPng(const std::string& path);

}  // namespace tavprooftest
