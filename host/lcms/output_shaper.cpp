/*
 * Converts XYZ pixels to device samples with one matrix and one curve per channel. FromPipeline
 * accepts a linked pipeline only if it has that shape, folds the XYZ scale into the matrix and
 * tabulates the curves; FromXYZ picks the processor's build of the pixel loop, which multiplies,
 * clamps and looks up. Curves are tabled by 16-bit linear code, and formula curves also on a
 * finer, logarithmically spaced table that serves 16-bit output.
 */
#include "host/lcms/output_shaper.h"

#include <lcms2_plugin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/lcms/kernel_target.h"
#include "host/lcms/linked_pipeline.h"
#include "host/lcms/sample_codec.h"

namespace tavhost {

namespace {

// The fine table's nodes: 0, then 2^-24 (1 + j / 128) for 24 powers of two up to 1, and a
// spare node past 1 for the interpolation at 1 itself.
constexpr uint32_t kFineNodes = 2 + 24 * 128 + 1;
constexpr uint32_t kFineBottom = 0x33800000;  // 2^-24 as a float's bits
constexpr float kFineBottomValue = 1.0f / 16777216.0f;

// Node 1 is 2^-24, node 129 is 2^-23 and node 3073 is 1.0; the last node, 3074, is 1 + 1/128.
// Within one power of two the nodes are evenly spaced.
double FineNodeValue(uint32_t node) {
    if (node == 0) return 0.0;
    const uint32_t j = node - 1;
    return std::ldexp(1.0 + (j % 128) / 128.0, int(j / 128) - 24);
}

// Where a linear value in 0..1 falls among the fine nodes.
inline float FinePosition(float v) {
    // Below the first power of two the position runs linearly from node 0 to node 1, so zero and
    // denormal values need no bit handling.
    if (v < kFineBottomValue) return v * 16777216.0f;
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // The exponent and the top 7 mantissa bits form the node number, the low 16 bits the fraction.
    // For 0.5 the difference is 0x0B800000, which shifts to 2944 and gives position 2945; for 1.0
    // it gives 3073. This holds only for v in 0..1, as the caller clamps it.
    return 1.0f + float((bits - kFineBottom) >> 16) + float(bits & 0xFFFF) * (1.0f / 65536.0f);
}

}  // namespace

std::unique_ptr<const OutputShaper> OutputShaper::FromPipeline(const cmsPipeline& pipeline) {
    const cmsStage* stage = cmsPipelineGetPtrToFirstStage(&pipeline);
    const cmsStage* matrix = nullptr;
    const cmsStage* curves = nullptr;
    if (stage && cmsStageType(stage) == cmsSigMatrixElemType) matrix = stage, stage = cmsStageNext(stage);
    if (stage && cmsStageType(stage) == cmsSigCurveSetElemType) curves = stage, stage = cmsStageNext(stage);
    // Any stage left over means the pipeline is more than a matrix followed by curves, and null
    // tells the caller that this form does not fit.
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
            // lcms2 stores the matrix by rows; it is kept by columns so that a pixel is three
            // vector multiply-adds. Only the coefficients take the scale, because the offset is
            // already in output units.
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
            // NaN fails the comparison and becomes 0, which keeps the casts below in range.
            y = y >= 0.0 ? std::min(y, 1.0) : 0.0;
            shaper->codes8_[r][v] = uint8_t(std::lround(y * 255.0));
            shaper->codes16_[r][v] = uint16_t(std::lround(y * 65535.0));
        }
        // A nonzero type means the curve is a formula, which can be evaluated between 16-bit
        // codes. Near black that matters: a pure 1/2.2 power sends linear code 1 to about 424 of
        // 65535, so a table by code would jump there from 0 in one step. Sampled curves leave
        // fine_ empty, and the pixel loop takes that as the sign to use the code tables.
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

// FinePosition in every lane at once.
inline Float4 FinePositions(Float4 v) {
    Int4 bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Computed for all lanes, including those below 2^-24, where it is meaningless; the selection
    // below discards it there. It must match FinePosition, so that both paths of the pixel loop
    // read the same nodes.
    const Float4 above = Splat(1.0f) + __builtin_convertvector((bits - int32_t(kFineBottom)) >> 16, Float4) +
                         __builtin_convertvector(bits & 0xFFFF, Float4) * (1.0f / 65536.0f);
    return v < kFineBottomValue ? v * 16777216.0f : above;
}

// The pixel loop, compiled once per kernel target from the same source.
struct ShaperRun {
template <uint32_t Outputs, uint32_t Bytes>
static inline __attribute__((always_inline)) void Run(const OutputShaper& shaper, const float* xyz, uint32_t count,
                                                      uint8_t* out) {
    const auto& fine_ = shaper.fine_;
    const auto& codes8_ = shaper.codes8_;
    const auto& codes16_ = shaper.codes16_;
    const Float4 c0 = shaper.columns_[0], c1 = shaper.columns_[1], c2 = shaper.columns_[2], offset = shaper.offset_;
    const Float4 zero = Splat(0.0f), one = Splat(1.0f);
    // At 16 bits, formula curves in every channel take the fine tables (the usual case: a
    // profile's channels share one kind of curve); any other mix goes channel by channel.
    bool allFine = Bytes == 2;
    for (uint32_t r = 0; r < Outputs; ++r) allFine = allFine && !fine_[r].empty();
    for (uint32_t i = 0; i < count; ++i, out += Outputs * Bytes) {
        const float* v = xyz + 4 * i;
        Float4 linear = c0 * v[0] + c1 * v[1] + c2 * v[2] + offset;
        // The clamps must come before the table lookups, which do no range check of their own. A
        // false comparison selects the constant, so zero has to be the alternative here for NaN to
        // end up as 0.
        linear = linear > zero ? linear : zero;  // NaN too
        linear = linear < one ? linear : one;
        if (allFine) {
            const Float4 position = FinePositions(linear);
            const Int4 node = __builtin_convertvector(position, Int4);
            Float4 low = zero, high = zero;
            for (uint32_t r = 0; r < Outputs; ++r) {
                // At linear = 1 the node is 3073, and at[1] reads the spare node after it.
                const float* at = fine_[r].data() + node[r];
                low[r] = at[0];
                high[r] = at[1];
            }
            const Float4 y = low + (high - low) * (position - __builtin_convertvector(node, Float4));
            const Int4 codes = __builtin_convertvector(y * 65535.0f + 0.5f, Int4);
            for (uint32_t r = 0; r < Outputs; ++r) StoreU16(out + 2 * r, uint16_t(codes[r]));
            continue;
        }
        // Rounds to the nearest code: 1.0 gives 65535.5, which truncates to 65535, the last table
        // entry.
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
static inline __attribute__((always_inline)) void Dispatch(const OutputShaper& shaper, const float* xyz,
                                                           uint32_t count, uint8_t* out) {
    // Turns the output count into a template argument, so the inner loops have a fixed length.
    // FromPipeline admits only 1 to 4 outputs, so the default case is 4.
    switch (shaper.outputs_) {
        case 1: return Run<1, Bytes>(shaper, xyz, count, out);
        case 3: return Run<3, Bytes>(shaper, xyz, count, out);
        case 2: return Run<2, Bytes>(shaper, xyz, count, out);
        default: return Run<4, Bytes>(shaper, xyz, count, out);
    }
}

template <uint32_t Bytes>
static void Baseline(const OutputShaper& shaper, const float* xyz, uint32_t count, uint8_t* out) {
    Dispatch<Bytes>(shaper, xyz, count, out);
}
#if defined(__x86_64__)
// Run and Dispatch are forced inline so that their code is generated inside this function and
// takes its instruction set; as separate functions they would be compiled for the base one.
template <uint32_t Bytes>
__attribute__((target("avx2,fma"))) static void Avx2(const OutputShaper& shaper, const float* xyz, uint32_t count,
                                                      uint8_t* out) {
    Dispatch<Bytes>(shaper, xyz, count, out);
}
#endif
};

template <uint32_t Bytes>
void OutputShaper::FromXYZ(const float* xyz, uint32_t count, uint8_t* out) const {
#if defined(__x86_64__)
    // The AVX2 build may run only where the processor has those instructions, so the choice is
    // made at run time.
    if (ActiveKernelTarget() == KernelTarget::Avx2) return ShaperRun::Avx2<Bytes>(*this, xyz, count, out);
#endif
    ShaperRun::Baseline<Bytes>(*this, xyz, count, out);
}

// The template's body is visible only in this source file, so both sample sizes are instantiated
// here for callers elsewhere to link against.
template void OutputShaper::FromXYZ<1>(const float*, uint32_t, uint8_t*) const;
template void OutputShaper::FromXYZ<2>(const float*, uint32_t, uint8_t*) const;

}  // namespace tavhost
