// The output stage of the kernel for output profiles made of tables (and any other output
// pipeline that is not a matrix and curves): the linked pipeline from XYZ to the device,
// sampled once per transform on a grid over CIELAB in the form lcms2 hands CIELAB to a
// profile's tables (L / 100, (a + 128) / 255, (b + 128) / 255), and interpolated in
// tetrahedra. Matrices on XYZ at the start of the pipeline (an intent's white-point or
// black-point adjustments) are applied to each pixel before the grid, so that the grid's
// CIELAB is the one the profile's table receives. The grid's node count is a multiple of the profile table's cells plus one,
// up to 65, so that its nodes fall on the table's nodes: a table interpolated in
// tetrahedra and resampled so is interpolated back exactly.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "host/lcms/xyz_vector.h"

namespace tavhost {

class OutputGrid {
public:
    static constexpr uint32_t kMaxOutputs = 4;

    // From the linked pipeline of a segment from XYZ to a device space of 1 to 4 channels.
    static std::unique_ptr<const OutputGrid> FromPipeline(const cmsPipeline& pipeline);

    uint32_t Outputs() const { return outputs_; }

    // `count` pixels of XYZ (four floats each) to interleaved samples of `Bytes` bytes.
    template <uint32_t Bytes>
    void FromXYZ(const float* xyz, uint32_t count, uint8_t* out) const;

private:
    OutputGrid() = default;

    uint32_t outputs_ = 0;
    // XYZ' = X c0 + Y c1 + Z c2 + offset, before the grid.
    Float4 columns_[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    Float4 offset_ = {0, 0, 0, 0};
    uint32_t points_ = 0;
    std::vector<Float4> nodes_;  // L slowest, then a, then b; device values in 0..1
};

}  // namespace tavhost
