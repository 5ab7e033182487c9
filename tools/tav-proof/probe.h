// The densitometer: --probe X,Y reads every plate, the TAC, the previewed colour and the
// output values at one pixel. Points are given in pixels from the top-left of the proof, or
// in millimetres or points from the top-left of a PDF page's box.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proof_band.h"
#include "proof_plates.h"

namespace tavproof {

enum class ProbeUnit { Pixel, Millimetre, Point };

struct ProbeCoordinate {
    double value = 0;
    ProbeUnit unit = ProbeUnit::Pixel;
};

// One --probe as given.
struct ProbeRequest {
    std::string text;
    ProbeCoordinate x, y;
};

struct ProbePixel {
    uint32_t x = 0;
    uint32_t y = 0;
};

// Parses "X,Y" with optional "mm" or "pt" after each number; throws a usage ToolError.
ProbeRequest ParseProbe(const std::string& text);

// The pixel a probe names. `pixelsPerInch` is the rendering resolution of a PDF page, or
// nothing for inputs without a page size; a point outside the image is a usage error.
ProbePixel ResolveProbe(const ProbeRequest& probe, std::optional<double> pixelsPerInch, uint32_t width, uint32_t height);

struct ProbeReading {
    std::string text;  // the probe as the user gave it
    ProbePixel pixel;
    std::vector<uint32_t> samples;      // every input channel of the transform, as it read them
    uint32_t bitsPerSample = 8;
    std::vector<double> platePercent;   // each printing plate, in plate order
    double tacPercent = 0;
    std::optional<std::array<double, 3>> lab;  // L*, a*, b* (D50) before the output profile
    std::vector<uint8_t> output;        // the output values at the pixel
    uint32_t outputChannels = 3;
};

// Picks the probes' pixels out of the bands as they pass.
class ProbeSink : public BandSink {
public:
    ProbeSink(std::vector<ProbeRequest> requests, std::vector<ProbePixel> pixels, std::vector<ProofPlate> plates);

    void Consume(const InkBand& inks, const OutputBand& output) override;

    // Every probe, in the order given; complete once the last band has passed.
    std::vector<ProbeReading>& Readings() { return readings_; }

private:
    std::vector<ProofPlate> plates_;
    std::vector<ProbeReading> readings_;
};

// The readings as lines for the terminal; `page` (a PDF page, 0 for none) goes in the heading.
std::string ProbeText(const std::vector<ProofPlate>& plates, const std::vector<ProbeReading>& readings,
                      unsigned page = 0);

}  // namespace tavproof
