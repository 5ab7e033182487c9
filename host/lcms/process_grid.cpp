#include "host/lcms/process_grid.h"

#include <lcms2_plugin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/lcms/kernel_target.h"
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

// Every stage a matrix, but perhaps the last (`exceptLast`): what the grid holds is then
// affine in the input, and two nodes a channel are exact.
bool AllMatrices(const cmsPipeline& pipeline, bool exceptLast) {
    for (const cmsStage* stage = cmsPipelineGetPtrToFirstStage(&pipeline); stage; stage = cmsStageNext(stage))
        if (cmsStageType(stage) != cmsSigMatrixElemType && !(exceptLast && !cmsStageNext(stage))) return false;
    return true;
}

// A node's CIELAB as CIELAB's f(X / Xw), f(Y), f(Z / Zw): linear in L*, a* and b*, so
// interpolating them is interpolating CIELAB, and XYZ is one cube away.
Float4 LabFOf(const float xyz[3]) {
    const cmsCIEXYZ in{xyz[0] * kPipelineXYZScale, xyz[1] * kPipelineXYZScale, xyz[2] * kPipelineXYZScale};
    cmsCIELab lab;
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &in);
    const double fy = (lab.L + 16.0) / 116.0;
    return Float4{float(fy + lab.a / 500.0), float(fy), float(fy - lab.b / 200.0), 0.0f};
}

// One tetrahedron of a cube of nodes, chosen by the order of the fractions as lcms2 picks
// it (from the near corner along the channel with the largest fraction, then the next, then
// the last), without a branch: on photographic or random data the order is unpredictable.
// Where fractions tie, either tetrahedron gives the same value.
struct Tetrahedron {
    uint32_t first, second, third;  // node offsets of the three corners after the near one
    float f1, f2, f3;               // the fractions, largest first

    Tetrahedron(uint32_t sx, uint32_t sy, uint32_t sz, float fx, float fy, float fz) {
        // Masks rather than conditions, so that the compiler emits no branch.
        const uint32_t xy = 0u - uint32_t(fx >= fy), yz = 0u - uint32_t(fy >= fz), xz = 0u - uint32_t(fx >= fz);
        const uint32_t xFirst = xy & xz, yFirst = ~xy & yz, zFirst = ~(xFirst | yFirst);
        const uint32_t zLast = yz & xz, yLast = xy & ~yz, xLast = ~(zLast | yLast);
        first = (xFirst & sx) | (yFirst & sy) | (zFirst & sz);
        third = sx + sy + sz;
        second = third - ((xLast & sx) | (yLast & sy) | (zLast & sz));
        f1 = std::max(std::max(fx, fy), fz);
        f3 = std::min(std::min(fx, fy), fz);
        f2 = fx + fy + fz - f1 - f3;
    }
    Float4 At(const Float4* corner) const {
        const Float4 v0 = corner[0], v1 = corner[first], v2 = corner[second], v3 = corner[third];
        return v0 + (v1 - v0) * f1 + (v2 - v1) * f2 + (v3 - v2) * f3;
    }
};

// XYZ relative to the white from CIELAB's f values: the inverse of f in every lane.
inline Float4 InverseLabF(Float4 f) {
    constexpr float kEdge = 6.0f / 29.0f;
    const Float4 cube = f * f * f;
    const Float4 line = (f - 4.0f / 29.0f) * (3.0f * kEdge * kEdge);
    return f > kEdge ? cube : line;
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

    // Trailing 3 x 3 matrices on XYZ (the intent's white-point scaling, black-point
    // adjustments) are applied after interpolation, as lcms2 applies them after its table:
    // on a node they would bend the CIELAB the grid interpolates in.
    double affine[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};  // matrix | offset
    for (;;) {
        const cmsStage* last = nullptr;
        for (const cmsStage* s = cmsPipelineGetPtrToFirstStage(rest.get()); s; s = cmsStageNext(s)) last = s;
        if (!last || last == first || cmsStageType(last) != cmsSigMatrixElemType ||
            cmsStageInputChannels(last) != 3 || cmsStageOutputChannels(last) != 3)
            break;
        const auto* data = static_cast<const _cmsStageMatrixData*>(cmsStageData(last));
        double product[3][4];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                // The stripped matrix comes before what was stripped already.
                double sum = c == 3 ? affine[r][3] : 0.0;
                for (int k = 0; k < 3; ++k)
                    sum += affine[r][k] * (c == 3 ? (data->Offset ? data->Offset[k] : 0.0) : data->Double[k * 3 + c]);
                product[r][c] = sum;
            }
        std::memcpy(affine, product, sizeof affine);
        cmsStage* removed = nullptr;
        cmsPipelineUnlinkStage(rest.get(), cmsAT_END, &removed);
        cmsStageFree(removed);
    }

    // CIELAB nodes where the table gives CIELAB (lcms2 turns it into XYZ right after);
    // otherwise XYZ, as the table holds it.
    const cmsStage* lastStage = nullptr;
    for (const cmsStage* s = cmsPipelineGetPtrToFirstStage(rest.get()); s; s = cmsStageNext(s)) lastStage = s;
    grid->nodesInLab_ = lastStage && cmsStageType(lastStage) == cmsSigLab2XYZElemType;
    // The white scales CIELAB's relative XYZ back to XYZ; folded into the matrix after it.
    const double white[3] = {cmsD50X, cmsD50Y, cmsD50Z};
    bool diagonal = true;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            grid->after_[c][r] = float(affine[r][c] * (grid->nodesInLab_ ? white[c] : 1.0));
            diagonal = diagonal && (r == c || affine[r][c] == 0.0);
        }
        grid->afterOffset_[c] = float(affine[c][3] * kPipelineXYZScale);
        grid->afterScale_[c] = grid->after_[c][c];
        diagonal = diagonal && affine[c][3] == 0.0;
    }
    grid->afterIsDiagonal_ = diagonal;
    // CIELAB nodes from CIELAB input through matrices (a CIELAB source) are affine too.
    const bool linear = AllMatrices(*rest, grid->nodesInLab_);
    for (uint32_t c = 0; c < inputs; ++c) {
        uint32_t points = linear ? 2 : DefaultPoints(inputs);
        if (table) points = static_cast<const _cmsStageCLutData*>(cmsStageData(first))->Params->nSamples[c];
        grid->points_[c] = std::max(points, 2u);
    }

    // A sample's position: the curve, clamped, scaled to the grid.
    const auto positionOf = [&](uint32_t c, float x) {
        if (curves[c]) x = cmsEvalToneCurveFloat(curves[c], x);
        x = x >= 0.0f ? std::min(x, 1.0f) : 0.0f;  // NaN too
        return x * float(grid->points_[c] - 1);
    };
    // 16-bit codes: positions at 4097 points, interpolated (a few KiB a channel that stay in
    // the cache, where a value per code would not; profiles' curves have at most 4096 steps).
    for (uint32_t c = 0; c < inputs; ++c) {
        std::vector<float>& positions = grid->positions_[c];
        positions.resize(kPositionPoints + 1);
        for (uint32_t k = 0; k < kPositionPoints; ++k) positions[k] = positionOf(c, float(k) / (kPositionPoints - 1));
        positions[kPositionPoints] = positions[kPositionPoints - 1];
    }
    for (uint32_t c = 0; c < inputs; ++c)
        for (uint32_t code = 0; code < 256; ++code) {
            const float position = positionOf(c, float(code) / 255.0f);
            const uint32_t cell = std::min(uint32_t(position), grid->points_[c] - 2);
            grid->steps8_[c][code] = {0, position - float(cell)};
            grid->steps8_[c][code].offset = cell;  // scaled by the stride once strides are known
        }
    if (curveStage) cmsStageFree(curveStage);

    // Nodes: the first channel varies slowest.
    uint32_t nodes = 1;
    for (uint32_t c = inputs; c-- > 0;) {
        grid->strides_[c] = nodes;
        nodes *= grid->points_[c];
    }
    for (uint32_t c = 0; c < inputs; ++c)
        for (Step& step : grid->steps8_[c]) step.offset *= grid->strides_[c];
    grid->nodes_.resize(nodes);
    for (uint32_t n = 0; n < nodes; ++n) {
        float in[kMaxInputs];
        for (uint32_t c = 0; c < inputs; ++c)
            in[c] = float((n / grid->strides_[c]) % grid->points_[c]) / float(grid->points_[c] - 1);
        float out[3];
        cmsPipelineEvalFloat(in, out, rest.get());
        grid->nodes_[n] = grid->nodesInLab_
                              ? LabFOf(out)
                              : Float4{float(out[0] * kPipelineXYZScale), float(out[1] * kPipelineXYZScale),
                                       float(out[2] * kPipelineXYZScale), 0.0f};
    }
    if (inputs == 4) {
        const uint32_t far = grid->strides_[0];
        grid->pairs_.resize(8 * size_t(grid->points_[0] - 1) * far);
        for (size_t n = 0; n + far < nodes; ++n) {
            std::memcpy(&grid->pairs_[8 * n], &grid->nodes_[n], 16);
            std::memcpy(&grid->pairs_[8 * n + 4], &grid->nodes_[n + far], 16);
        }
        std::vector<Float4>().swap(grid->nodes_);  // only the pairs are read
    }
    return grid;
}

// The pixel loops, compiled once per kernel target from the same source.
struct GridRun {
    using Step = ProcessGrid::Step;
    using Float8 = float __attribute__((vector_size(32)));
    // The most pixels one pass converts (ToXYZ cuts longer calls).
    static constexpr uint32_t kMaxRun = 256;

    // A four-channel pixel between the passes: its cell, its tetrahedron and its fractions.
    struct Prepared {
        uint32_t base, first, second, third;
        float f1, f2, f3, fc;
    };

    template <uint32_t Bytes>
    static inline __attribute__((always_inline)) Step StepOf(const ProcessGrid& g, uint32_t channel,
                                                               const uint8_t* sample) {
        if constexpr (Bytes == 1) {
            return g.steps8_[channel][*sample];
        } else {
            const float u = float(LoadU16(sample)) * (float(ProcessGrid::kPositionPoints - 1) / 65535.0f);
            const uint32_t k = uint32_t(u);
            const float* at = g.positions_[channel].data() + k;
            const float position = at[0] + (at[1] - at[0]) * (u - float(k));
            const uint32_t cell = std::min(uint32_t(position), g.points_[channel] - 2);
            return {cell * g.strides_[channel], position - float(cell)};
        }
    }

    // Cells and fractions of all channels of a 16-bit pixel at once: the position tables
    // interpolated in vector lanes, one lane a channel.
    struct Steps16 {
        uint32_t offset;
        Float4 fractions;
    };
    template <uint32_t Inputs>
    static inline __attribute__((always_inline)) Steps16 StepsOf16(const ProcessGrid& g, const uint8_t* p,
                                                                   Int4 cellTop, Int4 strides) {
        Float4 u = {0, 0, 0, 0};
        for (uint32_t c = 0; c < Inputs; ++c) u[c] = float(LoadU16(p + 2 * c));
        u *= float(ProcessGrid::kPositionPoints - 1) / 65535.0f;
        const Int4 k = __builtin_convertvector(u, Int4);
        Float4 low = {0, 0, 0, 0}, high = {0, 0, 0, 0};
        for (uint32_t c = 0; c < Inputs; ++c) {
            const float* at = g.positions_[c].data() + k[c];
            low[c] = at[0];
            high[c] = at[1];
        }
        const Float4 position = low + (high - low) * (u - __builtin_convertvector(k, Float4));
        Int4 cell = __builtin_convertvector(position, Int4);
        cell = cell < cellTop ? cell : cellTop;
        const Int4 offsets = cell * strides;
        uint32_t offset = 0;
        for (uint32_t c = 0; c < Inputs; ++c) offset += uint32_t(offsets[c]);
        return {offset, position - __builtin_convertvector(cell, Float4)};
    }

    // The cell and fractions of a CMYK pixel: looked up per channel at 8 bits, interpolated in
    // vector lanes at 16.
    template <uint32_t Bytes>
    static inline __attribute__((always_inline)) Steps16 CmykSteps(const ProcessGrid& g, const uint8_t* p,
                                                                   Int4 cellTop, Int4 strides) {
        if constexpr (Bytes == 2) {
            return StepsOf16<4>(g, p, cellTop, strides);
        } else {
            const Step c = g.steps8_[0][p[0]], m = g.steps8_[1][p[1]], y = g.steps8_[2][p[2]], k = g.steps8_[3][p[3]];
            return {c.offset + m.offset + y.offset + k.offset, Float4{c.fraction, m.fraction, y.fraction, k.fraction}};
        }
    }

    // By reference: a wide vector returned by value would change the calling convention
    // between targets.
    static inline __attribute__((always_inline)) void Load8(Float8& v, const float* p) {
        std::memcpy(&v, p, sizeof v);
    }

    template <uint32_t Inputs, uint32_t Bytes>
    static inline __attribute__((always_inline)) void Run(const ProcessGrid& g, const uint8_t* const* samples,
                                                          uint32_t count, float* xyz) {
        const Float4* nodes = g.nodes_.data();
        const float* pairs = g.pairs_.data();
        Int4 cellTop = {0, 0, 0, 0}, strides = {0, 0, 0, 0};
        for (uint32_t c = 0; c < Inputs; ++c) {
            cellTop[c] = int32_t(g.points_[c] - 2);
            strides[c] = int32_t(g.strides_[c]);
        }
        if constexpr (Inputs == 4 && Bytes == 2) {
            // In passes over the run, each a short loop whose iterations the processor
            // overlaps: one pixel's work is one long chain of dependent steps. (At 8 bits,
            // where the steps are looked up, one loop measured faster.)
            Prepared prepared[kMaxRun];
            for (uint32_t i = 0; i < count; ++i) {
                const Steps16 s = CmykSteps<Bytes>(g, samples[i], cellTop, strides);
                const Float4 f = s.fractions;
                const Tetrahedron t(g.strides_[1], g.strides_[2], g.strides_[3], f[1], f[2], f[3]);
                prepared[i] = {s.offset, t.first, t.second, t.third, t.f1, t.f2, t.f3, f[0]};
            }
            for (uint32_t i = 0; i < count; ++i) {
                const Prepared& q = prepared[i];
                // Both tetrahedra at once: the near one in lanes 0-3, the far one in 4-7.
                const float* corner = pairs + 8 * size_t(q.base);
                Float8 v0, v1, v2, v3;
                Load8(v0, corner);
                Load8(v1, corner + 8 * q.first);
                Load8(v2, corner + 8 * q.second);
                Load8(v3, corner + 8 * q.third);
                const Float8 both = v0 + (v1 - v0) * q.f1 + (v2 - v1) * q.f2 + (v3 - v2) * q.f3;
                const Float4 near = __builtin_shufflevector(both, both, 0, 1, 2, 3);
                const Float4 far = __builtin_shufflevector(both, both, 4, 5, 6, 7);
                StoreXYZ(xyz + 4 * i, near + (far - near) * q.fc);
            }
            for (uint32_t i = 0; i < count; ++i) {
                Float4 value = LoadXYZ(xyz + 4 * i);
                value = g.After(g.nodesInLab_ ? InverseLabF(value) : value);
                StoreXYZ(xyz + 4 * i, value);
            }
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* p = samples[i];
            Float4 value;
            if constexpr (Inputs == 4) {
                const Steps16 s = CmykSteps<Bytes>(g, p, cellTop, strides);
                const uint32_t base = s.offset;
                const Float4 f = s.fractions;
                const Tetrahedron t(g.strides_[1], g.strides_[2], g.strides_[3], f[1], f[2], f[3]);
                const float* corner = pairs + 8 * size_t(base);
                Float8 v0, v1, v2, v3;
                Load8(v0, corner);
                Load8(v1, corner + 8 * t.first);
                Load8(v2, corner + 8 * t.second);
                Load8(v3, corner + 8 * t.third);
                const Float8 both = v0 + (v1 - v0) * t.f1 + (v2 - v1) * t.f2 + (v3 - v2) * t.f3;
                const Float4 near = __builtin_shufflevector(both, both, 0, 1, 2, 3);
                const Float4 far = __builtin_shufflevector(both, both, 4, 5, 6, 7);
                value = near + (far - near) * f[0];
            } else if constexpr (Inputs == 1) {
                const Step s = StepOf<Bytes>(g, 0, p);
                const Float4* corner = nodes + s.offset;
                value = corner[0] + (corner[g.strides_[0]] - corner[0]) * s.fraction;
            } else if constexpr (Inputs == 3) {
                const Step x = StepOf<Bytes>(g, 0, p), y = StepOf<Bytes>(g, 1, p + Bytes),
                           z = StepOf<Bytes>(g, 2, p + 2 * Bytes);
                const Tetrahedron t(g.strides_[0], g.strides_[1], g.strides_[2], x.fraction, y.fraction, z.fraction);
                value = t.At(nodes + x.offset + y.offset + z.offset);
            }
            value = g.After(g.nodesInLab_ ? InverseLabF(value) : value);
            StoreXYZ(xyz + 4 * i, value);
        }
    }

    template <uint32_t Bytes>
    static inline __attribute__((always_inline)) void Dispatch(const ProcessGrid& g, const uint8_t* const* samples,
                                                               uint32_t count, float* xyz) {
        switch (g.inputs_) {
            case 1: return Run<1, Bytes>(g, samples, count, xyz);
            case 3: return Run<3, Bytes>(g, samples, count, xyz);
            default: return Run<4, Bytes>(g, samples, count, xyz);
        }
    }

    template <uint32_t Bytes>
    static void Baseline(const ProcessGrid& g, const uint8_t* const* samples, uint32_t count, float* xyz) {
        Dispatch<Bytes>(g, samples, count, xyz);
    }
#if defined(__x86_64__)
    template <uint32_t Bytes>
    __attribute__((target("avx2,fma"))) static void Avx2(const ProcessGrid& g, const uint8_t* const* samples,
                                                          uint32_t count, float* xyz) {
        Dispatch<Bytes>(g, samples, count, xyz);
    }
#endif
};

template <uint32_t Bytes>
void ProcessGrid::ToXYZ(const uint8_t* const* samples, uint32_t count, float* xyz) const {
    const KernelTarget target = ActiveKernelTarget();
    for (uint32_t done = 0; done < count; done += GridRun::kMaxRun) {
        const uint32_t n = std::min(count - done, GridRun::kMaxRun);
#if defined(__x86_64__)
        if (target == KernelTarget::Avx2) {
            GridRun::Avx2<Bytes>(*this, samples + done, n, xyz + 4 * size_t(done));
            continue;
        }
#endif
        GridRun::Baseline<Bytes>(*this, samples + done, n, xyz + 4 * size_t(done));
    }
}

template void ProcessGrid::ToXYZ<1>(const uint8_t* const*, uint32_t, float*) const;
template void ProcessGrid::ToXYZ<2>(const uint8_t* const*, uint32_t, float*) const;

}  // namespace tavhost
