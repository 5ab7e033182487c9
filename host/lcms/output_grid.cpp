/*
 * Turns a linked XYZ-to-device pipeline into a grid of device values over CIELAB and looks pixels
 * up in it. FromPipeline peels off the leading matrices, picks the node count and evaluates the
 * rest of the pipeline at each node. FromXYZ then applies the peeled matrices to a pixel, converts
 * it to a grid position and interpolates between four nodes. Position and the node loop must stay
 * exact inverses of each other, or colours would be read from the wrong place.
 */
#include "host/lcms/output_grid.h"

#include <lcms2_plugin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/lcms/linked_pipeline.h"
#include "host/lcms/sample_codec.h"

namespace tavhost {
namespace {

constexpr uint32_t kMostPoints = 65;

// Nodes along each axis: a multiple of the first three-channel table's cells, plus one.
uint32_t PointsFor(const cmsPipeline& pipeline) {
    // A 33-point table has 32 cells, which fit twice into 64 and give 65 points; a 21-point table
    // has 20 cells, which fit three times and give 61. A table with no cells, or more than 64,
    // falls back to 65. The result is never below 34, so the divisions by n - 1 and the limit n -
    // 2 further down hold.
    for (const cmsStage* stage = cmsPipelineGetPtrToFirstStage(&pipeline); stage; stage = cmsStageNext(stage)) {
        if (cmsStageType(stage) != cmsSigCLutElemType || cmsStageInputChannels(stage) != 3) continue;
        const uint32_t cells = static_cast<const _cmsStageCLutData*>(cmsStageData(stage))->Params->nSamples[0] - 1;
        if (cells == 0 || cells >= kMostPoints) break;
        return (kMostPoints - 1) / cells * cells + 1;
    }
    return kMostPoints;
}

// XYZ (D50) to the grid's CIELAB form, scaled to node positions.
inline Float4 Position(Float4 xyz, float top) {
    // The D50 white becomes 1 in each lane, so L is 1 and a and b are 128/255; with top = 64 that
    // is position (64, 32.125, 32.125).
    Float4 t = xyz * Float4{float(1.0 / cmsD50X), 1.0f, float(1.0 / cmsD50Z), 1.0f};
    ApplyLabF(t);
    const Float4 lab = {(116.0f * t[1] - 16.0f) / 100.0f, (500.0f * (t[0] - t[1]) + 128.0f) / 255.0f,
                        (200.0f * (t[1] - t[2]) + 128.0f) / 255.0f, 0.0f};
    // A comparison with NaN is false and selects the constant, so the operand order matters. After
    // both clamps the position lies in 0..top and can be cast to an unsigned index.
    Float4 clamped = lab > 0.0f ? lab : Float4{0, 0, 0, 0};  // NaN too
    clamped = clamped < 1.0f ? clamped : Float4{1, 1, 1, 1};
    return clamped * top;
}

}  // namespace

std::unique_ptr<const OutputGrid> OutputGrid::FromPipeline(const cmsPipeline& linked) {
    const uint32_t outputs = cmsPipelineOutputChannels(&linked);
    if (cmsPipelineInputChannels(&linked) != 3 || outputs == 0 || outputs > kMaxOutputs) return nullptr;
    // The matrices are unlinked from a copy, because the caller's pipeline is const and stays
    // whole.
    const std::unique_ptr<cmsPipeline, void (*)(cmsPipeline*)> rest(cmsPipelineDup(&linked), cmsPipelineFree);
    if (!rest) return nullptr;
    std::unique_ptr<OutputGrid> grid(new OutputGrid());
    // Leading 3 x 3 matrices, composed: y = M x + o on lcms2's XYZ encoding.
    double affine[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    // The test on cmsStageNext leaves the last stage in place even if it is a matrix, so there is
    // always a stage left to sample.
    for (cmsStage* first = cmsPipelineGetPtrToFirstStage(rest.get());
         first && cmsStageType(first) == cmsSigMatrixElemType && cmsStageInputChannels(first) == 3 &&
         cmsStageOutputChannels(first) == 3 && cmsStageNext(first);
         first = cmsPipelineGetPtrToFirstStage(rest.get())) {
        const auto* data = static_cast<const _cmsStageMatrixData*>(cmsStageData(first));
        double product[3][4];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                // The new matrix comes after those composed so far.
                double sum = c == 3 && data->Offset ? data->Offset[r] : 0.0;
                for (int k = 0; k < 3; ++k) sum += data->Double[r * 3 + k] * affine[k][c];
                product[r][c] = sum;
            }
        std::memcpy(affine, product, sizeof affine);
        cmsStage* removed = nullptr;
        // Passing a pointer for the removed stage makes lcms2 hand it over instead of freeing it,
        // so it is freed here. data points into that stage and must not be used afterwards.
        cmsPipelineUnlinkStage(rest.get(), cmsAT_BEGIN, &removed);
        cmsStageFree(removed);
    }
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) grid->columns_[c][r] = float(affine[r][c]);
    // The matrix part is the same in either encoding, since input and output share the scale. The
    // offset is not: y/s = M(x/s) + o means y = Mx + s o.
    for (int r = 0; r < 3; ++r) grid->offset_[r] = float(affine[r][3] * kPipelineXYZScale);
    const cmsPipeline& pipeline = *rest;
    grid->outputs_ = outputs;
    grid->points_ = PointsFor(pipeline);
    const uint32_t n = grid->points_;
    grid->nodes_.resize(size_t(n) * n * n);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t k = 0; k < n; ++k) {
                // Undoes the scaling in Position: with n = 65, j = 32 stands for a = -0.5, and
                // (-0.5 + 128) / 255 * 64 is 32 again.
                const cmsCIELab lab{100.0 * i / (n - 1), 255.0 * j / (n - 1) - 128.0, 255.0 * k / (n - 1) - 128.0};
                cmsCIEXYZ xyz;
                cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
                const float in[3] = {float(xyz.X / kPipelineXYZScale), float(xyz.Y / kPipelineXYZScale),
                                     float(xyz.Z / kPipelineXYZScale)};
                float out[cmsMAXCHANNELS] = {};
                cmsPipelineEvalFloat(in, out, const_cast<cmsPipeline*>(&pipeline));
                Float4 node = {0, 0, 0, 0};
                // With the nodes held to 0..1, interpolation between them stays in that range too.
                // Lanes past the output count remain 0.
                for (uint32_t c = 0; c < outputs; ++c) node[c] = std::clamp(out[c], 0.0f, 1.0f);
                grid->nodes_[(size_t(i) * n + j) * n + k] = node;
            }
    return grid;
}

template <uint32_t Bytes>
void OutputGrid::FromXYZ(const float* xyz, uint32_t count, uint8_t* out) const {
    const uint32_t n = points_;
    const uint32_t sx = n * n, sy = n, sz = 1;
    const float top = float(n - 1);
    const float scale = Bytes == 1 ? 255.0f : 65535.0f;
    for (uint32_t i = 0; i < count; ++i, out += outputs_ * Bytes) {
        const float* v = xyz + 4 * i;
        const Float4 adjusted = columns_[0] * v[0] + columns_[1] * v[1] + columns_[2] * v[2] + offset_;
        const Float4 position = Position(adjusted, top);
        uint32_t cell[3];
        float f[3];
        for (int c = 0; c < 3; ++c) {
            // A position on the upper edge belongs to the last cell: with n = 65, position 64
            // becomes cell 63 with fraction 1, so the far corner is still inside the grid.
            cell[c] = std::min(uint32_t(position[c]), n - 2);
            f[c] = position[c] - float(cell[c]);
        }
        const Float4* corner = nodes_.data() + cell[0] * sx + cell[1] * sy + cell[2] * sz;
        // The tetrahedron by the order of the fractions, from the near corner along the
        // largest (as lcms2 picks it).
        uint32_t first, second;
        float f1, f2, f3;
        // Fractions (0.2, 0.7, 0.5) step along a, then b, then L, with f1 = 0.7, f2 = 0.5 and f3 =
        // 0.2. When two fractions are equal either order gives the same value, because the corner
        // that differs gets weight 0.
        if (f[0] >= f[1]) {
            if (f[1] >= f[2]) first = sx, second = sy, f1 = f[0], f2 = f[1], f3 = f[2];
            else if (f[0] >= f[2]) first = sx, second = sz, f1 = f[0], f2 = f[2], f3 = f[1];
            else first = sz, second = sx, f1 = f[2], f2 = f[0], f3 = f[1];
        } else {
            if (f[0] >= f[2]) first = sy, second = sx, f1 = f[1], f2 = f[0], f3 = f[2];
            else if (f[1] >= f[2]) first = sy, second = sz, f1 = f[1], f2 = f[2], f3 = f[0];
            else first = sz, second = sy, f1 = f[2], f2 = f[1], f3 = f[0];
        }
        const Float4 v0 = corner[0], v1 = corner[first], v2 = corner[first + second], v3 = corner[sx + sy + sz];
        // The corner weights are 1 - f1, f1 - f2, f2 - f3 and f3, which sum to 1; in the example
        // above 0.3, 0.2, 0.3 and 0.2.
        const Float4 value = v0 + (v1 - v0) * f1 + (v2 - v1) * f2 + (v3 - v2) * f3;
        for (uint32_t c = 0; c < outputs_; ++c) {
            // Adding 0.5 before the cast rounds to nearest; 1.0 at 16 bits gives 65535.5, which
            // truncates to 65535 and does not wrap.
            const uint16_t code = uint16_t(std::clamp(value[c], 0.0f, 1.0f) * scale + 0.5f);
            if constexpr (Bytes == 1) out[c] = uint8_t(code);
            else StoreU16(out + 2 * c, code);
        }
    }
}

template void OutputGrid::FromXYZ<1>(const float*, uint32_t, uint8_t*) const;
template void OutputGrid::FromXYZ<2>(const float*, uint32_t, uint8_t*) const;

}  // namespace tavhost
