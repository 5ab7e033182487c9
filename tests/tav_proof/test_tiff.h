// Writes TIFFs for the tests with libtiff directly, in any of the layouts the tool reads,
// from plain per-channel sample arrays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavprooftest {

struct TestTiff {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 8;
    uint16_t photometric = 5;  // PHOTOMETRIC_SEPARATED
    bool planar = false;
    bool tiled = false;
    // Sample values of each channel, row after row (width x height each).
    std::vector<std::vector<uint16_t>> channels;
    // ExtraSamples types of the last channels (0 unspecified, 1 associated, 2 unassociated alpha).
    std::vector<uint16_t> extraSamples;
    std::optional<std::vector<std::string>> inkNames;
    std::optional<uint16_t> inkSet;
};

// Writes the file; answers false when libtiff refuses.
bool WriteTestTiff(const std::string& path, const TestTiff& tiff);

// A channel of `width` x `height` samples made by a function of (x, y).
template <class Function>
std::vector<uint16_t> MakeChannel(uint32_t width, uint32_t height, Function value) {
    std::vector<uint16_t> samples(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) samples[size_t(y) * width + x] = uint16_t(value(x, y));
    return samples;
}

}  // namespace tavprooftest
