#include "host/lcms/process_grid.h"

#include <lcms2_plugin.h>

#include <algorithm>
#include <cmath>

#include "host/lcms/linked_pipeline.h"
#include "host/lcms/sample_codec.h"

namespace tavhost {
namespace {

struct PipelineDeleter {
    void operator()(cmsPipeline* pipeline) const {
        if (pipeline) cmsPipelineFree(pipeline);
    }
};
using Pipeline = std::unique_ptr<cmsPipeline, PipelineDeleter>;

// Nodes along each channel where the pipeline has no table to follow: a channel alone is
// cheap to sample finely; three or four are kept to the size of a typical profile table.
uint32_t DefaultPoints(uint32_t inputs) { return inputs == 1 ? 4097 : inputs == 3 ? 33 : 17; }

bool AllMatrices(const cmsPipeline& pipeline) {
    for (const cmsStage* stage = cmsPipelineGetPtrToFirstStage(&pipeline); stage; stage = cmsStageNext(stage))
        if (cmsStageType(stage) != cmsSigMatrixElemType) return false;
    return true;
}

Float4 LabOf(const float xyz[3]) {
    const cmsCIEXYZ in{xyz[0] * kPipelineXYZScale, xyz[1] * kPipelineXYZScale, xyz[2] * kPipelineXYZScale};
    cmsCIELab lab;
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &in);
    return Float4{float(lab.L), float(lab.a), float(lab.b), 0.0f};
}

// One tetrahedron of a cube of nodes, chosen by the order of the fractions, as lcms2 picks
// it: from the near corner along the channel with the largest fraction, then the next.
inline Float4 Tetrahedral(const Float4* corner, uint32_t sx, uint32_t sy, uint32_t sz, float fx, float fy,
                          float fz) {
    uint32_t first, second;
    float f1, f2, f3;
    if (fx >= fy) {
        if (fy >= fz) first = sx, second = sy, f1 = fx, f2 = fy, f3 = fz;
        else if (fx >= fz) first = sx, second = sz, f1 = fx, f2 = fz, f3 = fy;
        else first = sz, second = sx, f1 = fz, f2 = fx, f3 = fy;
    } else {
        if (fx >= fz) first = sy, second = sx, f1 = fy, f2 = fx, f3 = fz;
        else if (fy >= fz) first = sy, second = sz, f1 = fy, f2 = fz, f3 = fx;
        else first = sz, second = sy, f1 = fz, f2 = fy, f3 = fx;
    }
    const Float4 v0 = corner[0];
    const Float4 v1 = corner[first];
    const Float4 v2 = corner[first + second];
    const Float4 v3 = corner[sx + sy + sz];
    return v0 + (v1 - v0) * f1 + (v2 - v1) * f2 + (v3 - v2) * f3;
}

// CIELAB (D50) to XYZ.
inline Float4 LabToXYZ(Float4 lab) {
    const float fy = (lab[0] + 16.0f) * (1.0f / 116.0f);
    const Float4 f = {fy + lab[1] * (1.0f / 500.0f), fy, fy - lab[2] * (1.0f / 200.0f), 0.0f};
    constexpr float kEdge = 6.0f / 29.0f;
    const Float4 cube = f * f * f;
    const Float4 line = (f - 4.0f / 29.0f) * (3.0f * kEdge * kEdge);
    const Float4 t = f > kEdge ? cube : line;
    return t * Float4{float(cmsD50X), float(cmsD50Y), float(cmsD50Z), 0.0f};
}

}  // namespace

std::unique_ptr<const ProcessGrid> ProcessGrid::FromPipeline(const cmsPipeline& linked) {
    const uint32_t inputs = cmsPipelineInputChannels(&linked);
    if ((inputs != 1 && inputs != 3 && inputs != 4) || cmsPipelineOutputChannels(&linked) != 3) return nullptr;
    Pipeline rest(cmsPipelineDup(&linked));
    if (!rest) return nullptr;

    std::unique_ptr<ProcessGrid> grid(new ProcessGrid());
    grid->inputs_ = inputs;

    // Leading curves become the position tables; lcms2 clamps what reaches a table to 0..1.
    cmsStage* first = cmsPipelineGetPtrToFirstStage(rest.get());
    std::vector<cmsToneCurve*> curves(inputs, nullptr);
    cmsStage* curveStage = nullptr;
    if (first && cmsStageType(first) == cmsSigCurveSetElemType) {
        cmsPipelineUnlinkStage(rest.get(), cmsAT_BEGIN, &curveStage);
        const auto* data = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(curveStage));
        for (uint32_t c = 0; c < inputs; ++c) curves[c] = data->TheCurves[c];
        first = cmsPipelineGetPtrToFirstStage(rest.get());
    }
    const bool table = first && cmsStageType(first) == cmsSigCLutElemType && cmsStageInputChannels(first) == inputs;
    grid->nodesInLab_ = !AllMatrices(*rest);
    for (uint32_t c = 0; c < inputs; ++c) {
        uint32_t points = grid->nodesInLab_ ? DefaultPoints(inputs) : 2;
        if (table) points = static_cast<const _cmsStageCLutData*>(cmsStageData(first))->Params->nSamples[c];
        grid->points_[c] = std::max(points, 2u);
    }

    // Positions of every 16-bit code (8-bit codes are read at code * 257).
    for (uint32_t c = 0; c < inputs; ++c) {
        std::vector<float>& positions = grid->positions_[c];
        positions.resize(65536);
        const float top = float(grid->points_[c] - 1);
        for (uint32_t code = 0; code < 65536; ++code) {
            float x = float(code) / 65535.0f;
            if (curves[c]) x = cmsEvalToneCurveFloat(curves[c], x);
            x = x >= 0.0f ? std::min(x, 1.0f) : 0.0f;  // NaN too
            positions[code] = x * top;
        }
    }
    if (curveStage) cmsStageFree(curveStage);

    // Nodes: the first channel varies slowest.
    uint32_t nodes = 1;
    for (uint32_t c = inputs; c-- > 0;) {
        grid->strides_[c] = nodes;
        nodes *= grid->points_[c];
    }
    grid->nodes_.resize(nodes);
    for (uint32_t n = 0; n < nodes; ++n) {
        float in[kMaxInputs];
        for (uint32_t c = 0; c < inputs; ++c)
            in[c] = float((n / grid->strides_[c]) % grid->points_[c]) / float(grid->points_[c] - 1);
        float out[3];
        cmsPipelineEvalFloat(in, out, rest.get());
        grid->nodes_[n] = grid->nodesInLab_
                              ? LabOf(out)
                              : Float4{float(out[0] * kPipelineXYZScale), float(out[1] * kPipelineXYZScale),
                                       float(out[2] * kPipelineXYZScale), 0.0f};
    }
    return grid;
}

Float4 ProcessGrid::Interpolate(const uint16_t* codes) const {
    uint32_t base = 0;
    float f[kMaxInputs];
    for (uint32_t c = 0; c < inputs_; ++c) {
        const float position = positions_[c][codes[c]];
        const uint32_t cell = std::min(uint32_t(position), points_[c] - 2);
        f[c] = position - float(cell);
        base += cell * strides_[c];
    }
    const Float4* corner = nodes_.data() + base;
    switch (inputs_) {
        case 1:
            return corner[0] + (corner[strides_[0]] - corner[0]) * f[0];
        case 3:
            return Tetrahedral(corner, strides_[0], strides_[1], strides_[2], f[0], f[1], f[2]);
        default: {
            const Float4 near = Tetrahedral(corner, strides_[1], strides_[2], strides_[3], f[1], f[2], f[3]);
            const Float4 far =
                Tetrahedral(corner + strides_[0], strides_[1], strides_[2], strides_[3], f[1], f[2], f[3]);
            return near + (far - near) * f[0];
        }
    }
}

template <uint32_t Bytes>
void ProcessGrid::ToXYZ(const uint8_t* const* samples, uint32_t count, float* xyz) const {
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t codes[kMaxInputs];
        for (uint32_t c = 0; c < inputs_; ++c) codes[c] = LoadAs16<Bytes>(samples[i] + c * Bytes);
        const Float4 value = Interpolate(codes);
        StoreXYZ(xyz + 4 * i, nodesInLab_ ? LabToXYZ(value) : value);
    }
}

template void ProcessGrid::ToXYZ<1>(const uint8_t* const*, uint32_t, float*) const;
template void ProcessGrid::ToXYZ<2>(const uint8_t* const*, uint32_t, float*) const;

}  // namespace tavhost
