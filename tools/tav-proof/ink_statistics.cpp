/*
 * Accumulates ink coverage while bands pass through, as whole-number sums that become percentages
 * only when asked for. Consume adds to the totals, so each row must arrive exactly once, and the
 * band starting at row 0 must come first because it sets the width and the full-ink value. The
 * percent methods then divide by the page size seen so far.
 */
#include "ink_statistics.h"

#include <algorithm>

#include "band_samples.h"

namespace tavproof {

namespace {

// An empty page has no pixels and yields 0 instead of a division by zero.
double Percent(double part, double whole) { return whole > 0 ? part * 100.0 / whole : 0.0; }

}  // namespace

double InkStatistics::TouchedPercent(size_t plate) const { return Percent(double(plates[plate].touched), double(Pixels())); }
double InkStatistics::MeanPercent(size_t plate) const {
    // Full ink on every pixel is 100 %: two 8-bit pixels of 255 and 0 give 255 * 100 / 510 = 50.
    return Percent(double(plates[plate].sum), double(Pixels()) * fullInk);
}
double InkStatistics::MaxPercent(size_t plate) const { return Percent(plates[plate].max, fullInk); }
// Sums over several plates may pass 100 %: 612 at a full ink of 255 is 240 %.
double InkStatistics::TacMaxPercent() const { return Percent(double(tacMaxSum), fullInk); }
double InkStatistics::OverLimitPercent() const { return Percent(double(overLimit), double(Pixels())); }

InkStatisticsSink::InkStatisticsSink(std::vector<ProofPlate> plates, double tacLimitPercent)
    : plates_(std::move(plates)) {
    result_.tacLimit = tacLimitPercent;
    result_.plates.resize(plates_.size());
}

void InkStatisticsSink::Consume(const InkBand& inks, const OutputBand&) {
    if (inks.firstRow == 0) {
        result_.width = inks.width;
        result_.fullInk = FullInk(inks.bitsPerSample);
    }
    result_.height = std::max(result_.height, inks.firstRow + inks.rows);
    rowSums_.resize(inks.width);
    for (uint32_t row = 0; row < inks.rows; ++row) {
        std::fill(rowSums_.begin(), rowSums_.end(), 0);
        for (size_t p = 0; p < plates_.size(); ++p) {
            // The plate's position in the list and its channel in the band can differ; bandChannel
            // links them.
            const ImageChannel& channel = inks.channels[plates_[p].bandChannel];
            PlateCoverage& coverage = result_.plates[p];
            uint64_t touched = 0, sum = 0;
            // Starts from the earlier rows' maximum, while touched and sum start at 0 and are
            // added on afterwards.
            uint32_t max = coverage.max;
            uint64_t* sums = rowSums_.data();
            ForEachSample(channel, inks.bitsPerSample, row, inks.width, [&](uint32_t x, uint32_t value) {
                touched += value > 0;
                sum += value;
                max = std::max(max, value);
                // Collects the pixel's total across plates, which is why the sums are cleared per
                // row and not per plate.
                sums[x] += value;
            });
            coverage.touched += touched;
            coverage.sum += sum;
            coverage.max = max;
        }
        const uint32_t y = inks.firstRow + row;
        // For 8-bit samples and a limit of 300 % this is 765: a sum of 765 is within the limit,
        // 766 is over.
        const uint64_t threshold = TacThreshold(result_.fullInk, result_.tacLimit);
        uint64_t over = 0;
        for (uint32_t x = 0; x < inks.width; ++x) {
            const uint64_t sum = rowSums_[x];
            // The strict comparison keeps the first of equal pixels. The flag lets the very first
            // pixel set the position even when its sum is 0.
            if (!seenMax_ || sum > result_.tacMaxSum) {
                result_.tacMaxSum = sum;
                result_.tacMaxX = x;
                result_.tacMaxY = y;
                seenMax_ = true;
            }
            over += sum > threshold;
        }
        result_.overLimit += over;
    }
}

}  // namespace tavproof
