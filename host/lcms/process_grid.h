// The process stage of the kernel: a source profile's device values (1, 3 or 4 channels) to
// XYZ (D50), without lcms2 per pixel. It keeps the structure of the profile's own table: the
// input curves become one table per channel (a sample's position on the grid), the grid has
// the profile's own node counts, and each node holds what the rest of the linked pipeline
// gives there, in CIELAB when the pipeline has a table (the space its grid interpolates in)
// or in XYZ when the rest is linear (a matrix: then two nodes a channel are exact). A pixel
// is interpolated as lcms2 interpolates such tables: linearly along the first of four
// channels and in tetrahedra over the other three (or the only three); one channel linearly.
#pragma once

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/lcms/xyz_vector.h"

namespace tavhost {

class ProcessGrid {
public:
    static constexpr uint32_t kMaxInputs = 4;

    // From the linked pipeline of a segment from a device space to XYZ; null when its shape
    // is not one the grid can hold (another channel count).
    static std::unique_ptr<const ProcessGrid> FromPipeline(const cmsPipeline& pipeline);

    uint32_t Inputs() const { return inputs_; }

    // XYZ (D50, relative to the connection space's white) of `count` pixels whose first
    // Inputs() samples of `Bytes` bytes (1 or 2) are at samples[i]; four floats a pixel (the
    // fourth 0) into `xyz`.
    template <uint32_t Bytes>
    void ToXYZ(const uint8_t* const* samples, uint32_t count, float* xyz) const;

private:
    // Where a sample falls: the offset of its cell's near corner along its channel (in
    // nodes) and how far into the cell.
    struct Step {
        uint32_t offset;
        float fraction;
    };

    ProcessGrid() = default;
    friend struct GridRun;

    uint32_t inputs_ = 0;
    bool nodesInLab_ = true;
    // What follows the grid (and CIELAB's inverse f): XYZ = v0 a0 + v1 a1 + v2 a2 + offset
    // (columns; lane 3 is 0), or only a scale per lane where that is all it is.
    Float4 After(Float4 v) const {
        if (afterIsDiagonal_) return v * afterScale_;
        return after_[0] * v[0] + after_[1] * v[1] + after_[2] * v[2] + afterOffset_;
    }
    std::array<Float4, 3> after_{};
    Float4 afterOffset_{};
    Float4 afterScale_{};
    bool afterIsDiagonal_ = true;
    std::array<uint32_t, kMaxInputs> points_{};   // nodes along each channel
    std::array<uint32_t, kMaxInputs> strides_{};  // nodes from one to the next along each channel
    static constexpr uint32_t kPositionPoints = 4097;
    // Per channel: the position on the grid, 0 .. points - 1, at kPositionPoints evenly
    // spaced inputs (and a spare one), interpolated for 16-bit codes; and the steps of the
    // 256 8-bit codes worked out from the curve itself.
    std::array<std::vector<float>, kMaxInputs> positions_;
    std::array<std::array<Step, 256>, kMaxInputs> steps8_{};
    std::vector<Float4> nodes_;
    // With four channels, each node beside its neighbour along the first channel (eight
    // floats, for cells 0 .. points - 2), so both tetrahedra of a pixel load together.
    std::vector<float> pairs_;
};

}  // namespace tavhost
