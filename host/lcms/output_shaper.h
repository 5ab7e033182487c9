// The output stage of the kernel for matrix/TRC output profiles (RGB monitor profiles,
// sRGB, gray profiles with a tone curve): XYZ (D50) through the linked pipeline's matrix
// (the colorants, the intent's white-point scaling and lcms2's XYZ encoding folded into one)
// to linear device values, then each channel's curve. lcms2 evaluates a tabulated curve on
// 16-bit values: a table of all 65536 of them per channel, of finished 8- and 16-bit codes,
// gives exactly its results. A curve given by a formula (sRGB's, a gamma) it evaluates
// exactly: 16-bit output then reads a table whose nodes are spaced by the linear value's
// floating-point form (128 a power of two, so as fine near black as where a gamma curve is
// steepest), interpolated; 8-bit output still the table of 65536 codes (a code of 255 is
// far coarser than its steps).
#pragma once

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/lcms/xyz_vector.h"

namespace tavhost {

class OutputShaper {
public:
    static constexpr uint32_t kMaxOutputs = 4;

    // From the linked pipeline of a segment from XYZ to a device space; null unless it is a
    // matrix, curves, or a matrix then curves.
    static std::unique_ptr<const OutputShaper> FromPipeline(const cmsPipeline& pipeline);

    uint32_t Outputs() const { return outputs_; }

    // `count` pixels of XYZ (four floats each) to interleaved samples of `Bytes` bytes.
    template <uint32_t Bytes>
    void FromXYZ(const float* xyz, uint32_t count, uint8_t* out) const;

private:
    OutputShaper() = default;

    uint32_t outputs_ = 0;
    friend struct ShaperRun;

    // The matrix by columns, one lane per output channel: linear = X c0 + Y c1 + Z c2 + offset.
    std::array<Float4, 3> columns_{};
    Float4 offset_{};
    std::array<std::vector<uint8_t>, kMaxOutputs> codes8_;
    std::array<std::vector<uint16_t>, kMaxOutputs> codes16_;
    std::array<std::vector<float>, kMaxOutputs> fine_;  // empty for a tabulated curve
};

}  // namespace tavhost
