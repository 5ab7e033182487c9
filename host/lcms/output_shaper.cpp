#include "host/lcms/output_shaper.h"

#include <lcms2_plugin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/lcms/linked_pipeline.h"
#include "host/lcms/sample_codec.h"

namespace tavhost {

namespace {

// The fine table's nodes: 0, then 2^-24 (1 + j / 128) for 24 powers of two up to 1, and a
// spare node past 1 for the interpolation at 1 itself.
constexpr uint32_t kFineNodes = 2 + 24 * 128 + 1;
constexpr uint32_t kFineBottom = 0x33800000;  // 2^-24 as a float's bits
constexpr float kFineBottomValue = 1.0f / 16777216.0f;

double FineNodeValue(uint32_t node) {
    if (node == 0) return 0.0;
    const uint32_t j = node - 1;
    return std::ldexp(1.0 + (j % 128) / 128.0, int(j / 128) - 24);
}

// Where a linear value in 0..1 falls among the fine nodes.
inline float FinePosition(float v) {
    if (v < kFineBottomValue) return v * 16777216.0f;
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return 1.0f + float((bits - kFineBottom) >> 16) + float(bits & 0xFFFF) * (1.0f / 65536.0f);
}

}  // namespace

std::unique_ptr<const OutputShaper> OutputShaper::FromPipeline(const cmsPipeline& pipeline) {
    const cmsStage* stage = cmsPipelineGetPtrToFirstStage(&pipeline);
    const cmsStage* matrix = nullptr;
    const cmsStage* curves = nullptr;
    if (stage && cmsStageType(stage) == cmsSigMatrixElemType) matrix = stage, stage = cmsStageNext(stage);
    if (stage && cmsStageType(stage) == cmsSigCurveSetElemType) curves = stage, stage = cmsStageNext(stage);
    if (stage || (!matrix && !curves) || cmsPipelineInputChannels(&pipeline) != 3) return nullptr;
    const uint32_t outputs = cmsPipelineOutputChannels(&pipeline);
    if (outputs == 0 || outputs > kMaxOutputs) return nullptr;

    std::unique_ptr<OutputShaper> shaper(new OutputShaper());
    shaper->outputs_ = outputs;
    // The pipeline takes XYZ / kPipelineXYZScale; the kernel hands over XYZ itself.
    const auto scale = float(1.0 / kPipelineXYZScale);
    for (uint32_t r = 0; r < outputs; ++r) {
        if (matrix) {
            const auto* data = static_cast<const _cmsStageMatrixData*>(cmsStageData(matrix));
            for (uint32_t c = 0; c < 3; ++c) shaper->columns_[c][r] = float(data->Double[r * 3 + c] * scale);
            shaper->offset_[r] = data->Offset ? float(data->Offset[r]) : 0.0f;
        } else {
            shaper->columns_[r][r] = scale;
        }
    }
    const auto* curveData = curves ? static_cast<const _cmsStageToneCurvesData*>(cmsStageData(curves)) : nullptr;
    for (uint32_t r = 0; r < outputs; ++r) {
        shaper->codes8_[r].resize(65536);
        shaper->codes16_[r].resize(65536);
        for (uint32_t v = 0; v < 65536; ++v) {
            double y = v / 65535.0;
            if (curveData) y = cmsEvalToneCurveFloat(curveData->TheCurves[r], float(y));
            y = y >= 0.0 ? std::min(y, 1.0) : 0.0;
            shaper->codes8_[r][v] = uint8_t(std::lround(y * 255.0));
            shaper->codes16_[r][v] = uint16_t(std::lround(y * 65535.0));
        }
        if (curveData && cmsGetToneCurveParametricType(curveData->TheCurves[r]) != 0) {
            shaper->fine_[r].resize(kFineNodes);
            for (uint32_t node = 0; node < kFineNodes; ++node) {
                const double y = cmsEvalToneCurveFloat(curveData->TheCurves[r], float(FineNodeValue(node)));
                shaper->fine_[r][node] = float(y >= 0.0 ? std::min(y, 1.0) : 0.0);
            }
        }
    }
    return shaper;
}

template <uint32_t Outputs, uint32_t Bytes>
void OutputShaper::Run(const float* xyz, uint32_t count, uint8_t* out) const {
    const Float4 c0 = columns_[0], c1 = columns_[1], c2 = columns_[2], offset = offset_;
    const Float4 zero = Splat(0.0f), one = Splat(1.0f);
    for (uint32_t i = 0; i < count; ++i, out += Outputs * Bytes) {
        const float* v = xyz + 4 * i;
        Float4 linear = c0 * v[0] + c1 * v[1] + c2 * v[2] + offset;
        linear = linear > zero ? linear : zero;  // NaN too
        linear = linear < one ? linear : one;
        const Int4 index = __builtin_convertvector(linear * 65535.0f + 0.5f, Int4);
        for (uint32_t r = 0; r < Outputs; ++r) {
            if constexpr (Bytes == 1) {
                out[r] = codes8_[r][uint32_t(index[r])];
            } else if (fine_[r].empty()) {
                StoreU16(out + 2 * r, codes16_[r][uint32_t(index[r])]);
            } else {
                const float position = FinePosition(linear[r]);
                const uint32_t node = uint32_t(position);
                const float f = position - float(node);
                const float y = fine_[r][node] + (fine_[r][node + 1] - fine_[r][node]) * f;
                StoreU16(out + 2 * r, uint16_t(y * 65535.0f + 0.5f));
            }
        }
    }
}

template <uint32_t Bytes>
void OutputShaper::FromXYZ(const float* xyz, uint32_t count, uint8_t* out) const {
    switch (outputs_) {
        case 1: return Run<1, Bytes>(xyz, count, out);
        case 3: return Run<3, Bytes>(xyz, count, out);
        case 2: return Run<2, Bytes>(xyz, count, out);
        default: return Run<4, Bytes>(xyz, count, out);
    }
}

template void OutputShaper::FromXYZ<1>(const float*, uint32_t, uint8_t*) const;
template void OutputShaper::FromXYZ<2>(const float*, uint32_t, uint8_t*) const;

}  // namespace tavhost
