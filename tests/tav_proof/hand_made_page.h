// A small page of ink planes made by hand, and the bands a proof would move it in, for
// testing the preview's sinks without a transform: every answer is known by construction.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "proof_band.h"
#include "proof_plates.h"

namespace tavprooftest {

class HandMadePage {
public:
    // `inks(channel, x, y)` gives each sample; channels are C, M, Y, K, then the spots.
    HandMadePage(uint32_t width, uint32_t height, size_t channels, uint32_t bits,
                 const std::function<uint32_t(size_t, uint32_t, uint32_t)>& inks)
        : width_(width), height_(height), bits_(bits), planes_(channels) {
        const size_t bytes = bits / 8;
        for (size_t c = 0; c < channels; ++c) {
            planes_[c].resize(size_t(width) * height * bytes);
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x) {
                    const uint32_t value = inks(c, x, y);
                    uint8_t* at = planes_[c].data() + (size_t(y) * width + x) * bytes;
                    if (bits == 16) {
                        const uint16_t wide = uint16_t(value);
                        std::memcpy(at, &wide, 2);
                    } else {
                        *at = uint8_t(value);
                    }
                }
        }
        // The output: a gray ramp along x, so that every pixel's output is known too.
        output_.resize(size_t(width) * height * 3);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                for (uint32_t c = 0; c < 3; ++c) output_[(size_t(y) * width + x) * 3 + c] = OutputAt(x, y, c);
    }

    static uint8_t OutputAt(uint32_t x, uint32_t y, uint32_t c) { return uint8_t((x * 20 + y * 3 + c * 50) % 256); }

    // Hands the page to the sinks in bands of `bandRows` rows, then finishes them.
    void Feed(uint32_t bandRows, const std::vector<tavproof::BandSink*>& sinks) const {
        const size_t bytes = bits_ / 8;
        for (uint32_t top = 0; top < height_; top += bandRows) {
            tavproof::InkBand inks;
            inks.width = width_;
            inks.firstRow = top;
            inks.rows = std::min(bandRows, height_ - top);
            inks.bitsPerSample = bits_;
            for (size_t c = 0; c < planes_.size(); ++c)
                inks.channels.push_back({"ink " + std::to_string(c), "test",
                                         planes_[c].data() + size_t(top) * width_ * bytes, uint32_t(bytes),
                                         uint32_t(width_ * bytes)});
            const tavproof::OutputBand output{width_, top, inks.rows, 3, output_.data() + size_t(top) * width_ * 3,
                                              size_t(width_) * 3};
            for (tavproof::BandSink* sink : sinks) sink->Consume(inks, output);
        }
        for (tavproof::BandSink* sink : sinks) sink->Finish();
    }

private:
    uint32_t width_, height_, bits_;
    std::vector<std::vector<uint8_t>> planes_;
    std::vector<uint8_t> output_;
};

// The first `count` channels as printing plates named A, B, C...
inline std::vector<tavproof::ProofPlate> Plates(const std::vector<size_t>& channels) {
    std::vector<tavproof::ProofPlate> plates;
    for (const size_t c : channels) plates.push_back({c, std::string(1, char('A' + c)), c < 4, "", ""});
    return plates;
}

// Keeps every band it is given, as one picture.
class PictureSink : public tavproof::BandSink {
public:
    void Consume(const tavproof::InkBand&, const tavproof::OutputBand& output) override {
        width = output.width;
        channels = output.channels;
        EXPECT_EQ(output.firstRow, rows) << "bands out of order";
        for (uint32_t r = 0; r < output.rows; ++r)
            pixels.insert(pixels.end(), output.pixels + r * output.rowBytes,
                          output.pixels + r * output.rowBytes + size_t(output.width) * output.channels);
        rows += output.rows;
    }
    void Finish() override { finished = true; }
    const uint8_t* At(uint32_t x, uint32_t y) const { return pixels.data() + (size_t(y) * width + x) * channels; }

    uint32_t width = 0, rows = 0, channels = 0;
    std::vector<uint8_t> pixels;
    bool finished = false;
};

}  // namespace tavprooftest
