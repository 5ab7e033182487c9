#include "host/lcms/output_shaper.h"

#include <lcms2_plugin.h>

#include <algorithm>
#include <cmath>

#include "host/lcms/linked_pipeline.h"
#include "host/lcms/sample_codec.h"

namespace tavhost {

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
        Float4 row = {0, 0, 0, 0};
        if (matrix) {
            const auto* data = static_cast<const _cmsStageMatrixData*>(cmsStageData(matrix));
            for (uint32_t c = 0; c < 3; ++c) row[c] = float(data->Double[r * 3 + c] * scale);
            shaper->offsets_[r] = data->Offset ? float(data->Offset[r]) : 0.0f;
        } else {
            row[r] = scale;
        }
        shaper->rows_[r] = row;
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
    }
    return shaper;
}

template <uint32_t Bytes>
void OutputShaper::FromXYZ(const float* xyz, uint32_t count, uint8_t* out) const {
    for (uint32_t i = 0; i < count; ++i, out += outputs_ * Bytes) {
        const Float4 v = LoadXYZ(xyz + 4 * i);
        for (uint32_t r = 0; r < outputs_; ++r) {
            const Float4 p = v * rows_[r];
            float linear = p[0] + p[1] + p[2] + offsets_[r];
            linear = linear >= 0.0f ? std::min(linear, 1.0f) : 0.0f;
            const uint32_t index = uint32_t(linear * 65535.0f + 0.5f);
            if constexpr (Bytes == 1) out[r] = codes8_[r][index];
            else StoreU16(out + 2 * r, codes16_[r][index]);
        }
    }
}

template void OutputShaper::FromXYZ<1>(const float*, uint32_t, uint8_t*) const;
template void OutputShaper::FromXYZ<2>(const float*, uint32_t, uint8_t*) const;

}  // namespace tavhost
