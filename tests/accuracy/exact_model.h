// The overprint chain evaluated exactly, apart from the engine: lcms2 transforms in double
// precision without optimisation for the process profile to XYZ and XYZ to the output
// profile, and the overprint model in double between them. A spot's solid colour is what
// the mixer receives (its XYZ words), its coverage the tint profile's curve read by lcms2.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavaccuracy {

struct ExactSpot {
    std::array<uint16_t, 3> solidWords;  // XYZ in 1.15 fixed point, as MakeSpotMixerXYZ takes it
    double solidity;
};

class ExactModel {
public:
    // `outputIcc` empty: lcms2's built-in sRGB (the engine's "sRGB" profile).
    ExactModel(const std::vector<uint8_t>& processIcc, const std::vector<uint8_t>& outputIcc, int intent,
               const std::vector<uint8_t>& tintIcc, std::vector<ExactSpot> spots);
    ~ExactModel();
    ExactModel(const ExactModel&) = delete;
    ExactModel& operator=(const ExactModel&) = delete;

    bool Ready() const { return ready_; }
    uint32_t OutputChannels() const { return outputChannels_; }

    // Output values in 0..1 (clamped), OutputChannels() a pixel, for process values in 0..1
    // (4 a pixel) and, per pixel, one tint in 0..1 for each spot.
    std::vector<double> Evaluate(const std::vector<double>& process, const std::vector<double>& tints) const;
    // The same, rounded to codes of `bits` bits.
    std::vector<uint16_t> Codes(const std::vector<double>& process, const std::vector<double>& tints,
                                uint32_t bits) const;

private:
    struct Lcms;
    std::unique_ptr<Lcms> lcms_;
    std::vector<ExactSpot> spots_;
    bool ready_ = false;
    uint32_t outputChannels_ = 0;
};

// An RGB output profile whose conversions are tables (17-point grids from CIELAB, sampled
// from sRGB), for the engine's path through lcms2 for output profiles that are not
// matrix/TRC.
std::vector<uint8_t> LutRgbOutputProfile();

}  // namespace tavaccuracy
