// Pictures made from the proof band by band and handed on to another sink (a PNG encoder):
// the TAC map, which marks every pixel above the ink limit on a faded copy of the proof,
// and a plate, one ink as a gray picture with black as ink.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "proof_band.h"
#include "proof_plates.h"

namespace tavproof {

// The colour of pixels above the limit: pure magenta, which a faded gray picture never holds.
constexpr std::array<uint8_t, 3> kTacMarkColour = {255, 0, 255};

// The faded gray of an output pixel on the TAC map: its lightness, lifted towards white so
// that only the marks are strong.
uint8_t FadedGray(const uint8_t* pixel, uint32_t channels);

class TacMapSink : public BandSink {
public:
    // `next` takes RGB bands of the map.
    TacMapSink(std::vector<ProofPlate> plates, double limitPercent, BandSink& next);

    void Consume(const InkBand& inks, const OutputBand& output) override;
    void Finish() override { next_.Finish(); }

private:
    std::vector<ProofPlate> plates_;
    double limit_;
    BandSink& next_;
    std::vector<uint8_t> pixels_;
    std::vector<uint64_t> sums_;
};

// One ink's plate: 255 where the plate holds no ink, 0 where it holds full ink.
class PlateSink : public BandSink {
public:
    // `bandChannel` indexes InkBand::channels; `next` takes 1-channel gray bands.
    PlateSink(size_t bandChannel, BandSink& next);

    void Consume(const InkBand& inks, const OutputBand& output) override;
    void Finish() override { next_.Finish(); }

private:
    size_t channel_;
    BandSink& next_;
    std::vector<uint8_t> pixels_;
};

}  // namespace tavproof
