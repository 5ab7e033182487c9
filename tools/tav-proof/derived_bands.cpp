/*
 * Turns each band of the proof into a derived picture band of the same width and rows, then passes
 * it with the untouched inks to the next sink. The TAC map sums the ink of its plates per pixel
 * and uses the finished proof pixel only for the faded background. A plate picture reads one ink
 * channel and ignores the proof's colours. Both reuse one pixel buffer from band to band, so the
 * next sink must finish with the pixels before its Consume returns.
 */
#include "derived_bands.h"

#include <algorithm>

#include "band_samples.h"
#include "ink_statistics.h"

namespace tavproof {

// White stays 255, since (0 + 1) / 3 is 0. Below three channels only the first one counts.
uint8_t FadedGray(const uint8_t* pixel, uint32_t channels) {
    // Rec. 601 weights in 1/1000: a lightness good enough to recognise the page by.
    const uint32_t luma = channels >= 3 ? (299u * pixel[0] + 587u * pixel[1] + 114u * pixel[2] + 500) / 1000 : pixel[0];
    // A third of the contrast is kept: the darkest ink becomes a light gray (170).
    return uint8_t(255 - ((255 - luma) + 1) / 3);
}

// `next` is held by reference and must outlive the sink.
TacMapSink::TacMapSink(std::vector<ProofPlate> plates, double limitPercent, BandSink& next)
    : plates_(std::move(plates)), limit_(limitPercent), next_(next) {}

void TacMapSink::Consume(const InkBand& inks, const OutputBand& output) {
    const size_t rowBytes = size_t(inks.width) * 3;
    pixels_.resize(rowBytes * inks.rows);
    sums_.resize(inks.width);
    const uint64_t threshold = TacThreshold(FullInk(inks.bitsPerSample), limit_);
    for (uint32_t row = 0; row < inks.rows; ++row) {
        // Sums cover one row; without the reset, ink from the rows above would add up.
        std::fill(sums_.begin(), sums_.end(), 0);
        uint64_t* sums = sums_.data();
        for (const ProofPlate& plate : plates_)
            ForEachSample(inks.channels[plate.bandChannel], inks.bitsPerSample, row, inks.width,
                          [&](uint32_t x, uint32_t value) { sums[x] += value; });
        const uint8_t* in = output.pixels + size_t(row) * output.rowBytes;
        uint8_t* out = pixels_.data() + size_t(row) * rowBytes;
        for (uint32_t x = 0; x < inks.width; ++x, in += output.channels, out += 3) {
            // A sum equal to the threshold is not marked.
            if (sums_[x] > threshold) {
                std::copy(kTacMarkColour.begin(), kTacMarkColour.end(), out);
            } else {
                out[0] = out[1] = out[2] = FadedGray(in, output.channels);
            }
        }
    }
    next_.Consume(inks, {inks.width, inks.firstRow, inks.rows, 3, pixels_.data(), rowBytes});
}

PlateSink::PlateSink(size_t bandChannel, BandSink& next) : channel_(bandChannel), next_(next) {}

void PlateSink::Consume(const InkBand& inks, const OutputBand&) {
    pixels_.resize(size_t(inks.width) * inks.rows);
    const ImageChannel& channel = inks.channels[channel_];
    const uint32_t full = FullInk(inks.bitsPerSample);
    for (uint32_t row = 0; row < inks.rows; ++row) {
        uint8_t* out = pixels_.data() + size_t(row) * inks.width;
        // Rounds to nearest, then inverts: with full at 65535, a value of 32768 scales to 128 and
        // is stored as 127.
        ForEachSample(channel, inks.bitsPerSample, row, inks.width,
                      [&](uint32_t x, uint32_t value) { out[x] = uint8_t(255 - (value * 255 + full / 2) / full); });
    }
    next_.Consume(inks, {inks.width, inks.firstRow, inks.rows, 1, pixels_.data(), inks.width});
}

}  // namespace tavproof
