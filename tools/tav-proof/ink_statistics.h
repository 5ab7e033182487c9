// Ink coverage of a proof, gathered band by band: for every plate that prints, how much of
// the page it touches and how much ink it lays, and the total area coverage (TAC: the sum
// of every plate at a pixel). Values are the nominal plate values the transform reads
// (after --ink-off, --only and alpha), not the dot-gained coverage of the model. Memory is
// one row of sums, whatever the size of the page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "proof_band.h"
#include "proof_plates.h"

namespace tavproof {

struct PlateCoverage {
    uint64_t touched = 0;  // pixels with a value above 0
    uint64_t sum = 0;      // of all samples
    uint32_t max = 0;      // largest sample
};

struct InkStatistics {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fullInk = 255;  // the sample value of 100 %
    double tacLimit = 300;   // percent
    std::vector<PlateCoverage> plates;  // in the order of the plates given to the sink
    uint64_t tacMaxSum = 0;             // the largest sum of samples at a pixel
    uint32_t tacMaxX = 0, tacMaxY = 0;  // its first pixel in row order
    uint64_t overLimit = 0;             // pixels whose TAC lies above the limit

    uint64_t Pixels() const { return uint64_t(width) * height; }
    double TouchedPercent(size_t plate) const;
    double MeanPercent(size_t plate) const;
    double MaxPercent(size_t plate) const;
    double TacMaxPercent() const;
    double OverLimitPercent() const;
};

// True when a sum of samples lies above `limitPercent` of full ink.
inline bool AboveTacLimit(uint64_t sum, uint32_t fullInk, double limitPercent) {
    return double(sum) * 100.0 > limitPercent * double(fullInk);
}

// The largest sum of samples that is not above the limit, so that a pixel is above it when
// its sum is larger: the same answer as AboveTacLimit, worked out once rather than a pixel.
inline uint64_t TacThreshold(uint32_t fullInk, double limitPercent) {
    uint64_t threshold = uint64_t(limitPercent * double(fullInk) / 100.0);
    while (AboveTacLimit(threshold, fullInk, limitPercent)) --threshold;
    while (!AboveTacLimit(threshold + 1, fullInk, limitPercent)) ++threshold;
    return threshold;
}

class InkStatisticsSink : public BandSink {
public:
    InkStatisticsSink(std::vector<ProofPlate> plates, double tacLimitPercent);

    void Consume(const InkBand& inks, const OutputBand& output) override;

    const std::vector<ProofPlate>& Plates() const { return plates_; }
    const InkStatistics& Result() const { return result_; }

private:
    std::vector<ProofPlate> plates_;
    InkStatistics result_;
    std::vector<uint64_t> rowSums_;
    bool seenMax_ = false;
};

}  // namespace tavproof
