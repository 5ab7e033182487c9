#include "host/lcms/compiled_chain.h"

#include <algorithm>
#include <array>

#include "host/lcms/lcms_engine.h"
#include "host/lcms/linked_pipeline.h"
#include "host/lcms/pixel_run.h"
#include "host/lcms/sample_codec.h"
#include "host/lcms/xyz_vector.h"

namespace tavhost {
namespace {

constexpr uint32_t kMaxRunChannels = cmsMAXCHANNELS;
// Grid of lcms2's table from the connection encoding to an output profile that the kernel
// does not hold (lcms2's default is 33).
constexpr uint32_t kSinkGridPoints = 65;

const ProfileSegment* SegmentOf(const ChainStep* step) { return std::get_if<ProfileSegment>(step); }

// A mixer of the chain and where its tint lies among a pixel's samples.
struct MixerInput {
    const SpotMixer* mixer;
    uint32_t tintOffset;
};

// One mixer laid over a pixel's XYZ, or nothing for a tint of 0 (no ink: the background
// exactly).
template <uint32_t TintBytes>
inline Float4 Mix(const MixerInput& input, const uint8_t* samples, Float4 v) {
    const uint8_t* tint = samples + input.tintOffset;
    if constexpr (TintBytes == 1) {
        return *tint != 0 ? input.mixer->At8(*tint).Apply(v) : v;
    } else {
        const uint16_t level = LoadU16(tint);
        return level != 0 ? input.mixer->At16(level).Apply(v) : v;
    }
}

// The mixers over a run's unique pixels, in order, in place on their XYZ (four floats a
// pixel). `Count` is the number of mixers when it is small (so that they stay in
// registers), 0 for any number.
template <uint32_t TintBytes, size_t Count>
void MixRun(const PixelRun& run, const MixerInput* mixers, size_t mixerCount, float* xyz) {
    std::array<MixerInput, Count> fixed;
    std::copy_n(mixers, Count, fixed.begin());
    for (uint32_t u = 0; u < run.unique; ++u) {
        Float4 v = LoadXYZ(xyz + 4 * u);
        const uint8_t* samples = run.samples[u];
        if constexpr (Count > 0) {
            for (const MixerInput& input : fixed) v = Mix<TintBytes>(input, samples, v);
        } else {
            for (size_t k = 0; k < mixerCount; ++k) v = Mix<TintBytes>(mixers[k], samples, v);
        }
        StoreXYZ(xyz + 4 * u, v);
    }
}

template <uint32_t TintBytes>
void MixRun(const PixelRun& run, const MixerInput* mixers, size_t mixerCount, float* xyz) {
    switch (mixerCount) {
        case 0: return;
        case 1: return MixRun<TintBytes, 1>(run, mixers, mixerCount, xyz);
        case 2: return MixRun<TintBytes, 2>(run, mixers, mixerCount, xyz);
        case 3: return MixRun<TintBytes, 3>(run, mixers, mixerCount, xyz);
        case 4: return MixRun<TintBytes, 4>(run, mixers, mixerCount, xyz);
        default: return MixRun<TintBytes, 0>(run, mixers, mixerCount, xyz);
    }
}

void MixRun(uint32_t tintBytes, const PixelRun& run, const MixerInput* mixers, size_t mixerCount, float* xyz) {
    if (tintBytes == 1) MixRun<1>(run, mixers, mixerCount, xyz);
    else MixRun<2>(run, mixers, mixerCount, xyz);
}

// 1.15 fixed-point XYZ, three words a pixel (read as four), to four floats a pixel.
void DecodeXYZRun(const uint16_t* words, uint32_t count, float* xyz) {
    for (uint32_t u = 0; u < count; ++u) {
        Float4 v = DecodeXYZ16(words + 3 * u);
        v[3] = 0.0f;
        StoreXYZ(xyz + 4 * u, v);
    }
}

// Four floats a pixel to 1.15 fixed point, three words a pixel (and one spare word).
void EncodeXYZRun(const float* xyz, uint32_t count, uint16_t* words) {
    for (uint32_t u = 0; u < count; ++u) EncodeXYZ16(words + 3 * u, LoadXYZ(xyz + 4 * u));
}

}  // namespace

CompiledChain::CompiledChain(const ChainDescription& chain) : processChannels_(chain.ProcessChannels()) {
    // Segments that only pass XYZ through do nothing and are left out.
    std::vector<const ChainStep*> steps;
    std::vector<ChainStep> cut;  // a lone segment between device spaces, cut in two at XYZ
    for (const ChainStep& step : chain.Steps()) {
        const ProfileSegment* segment = SegmentOf(&step);
        if (!segment || !segment->IsIdentity()) steps.push_back(&step);
    }
    if (!chain.StartsWithNullWhite() && steps.size() == 1 && SegmentOf(steps[0])) {
        const ProfileSegment& whole = *SegmentOf(steps[0]);
        if (!whole.profiles.front()->IsConnectionXYZ() && !whole.profiles.back()->IsConnectionXYZ()) {
            // profile k's intent links into profile k: the XYZ profile takes the last intent.
            const auto xyz = EngineProfile::FromCode(kLcmsProfileXYZ);
            ProfileSegment toXYZ = whole;
            toXYZ.profiles.back() = xyz;
            ProfileSegment fromXYZ{{xyz, whole.profiles.back()}, {whole.intents.back(), whole.intents.back()}};
            cut.emplace_back(std::move(toXYZ));
            cut.emplace_back(std::move(fromXYZ));
            steps = {&cut[0], &cut[1]};
        }
    }
    size_t first = 0;
    size_t last = steps.size();

    if (chain.StartsWithNullWhite()) {
        sourceKind_ = SourceKind::NullWhite;
    } else if (!steps.empty() && SegmentOf(steps[0]) && !SegmentOf(steps[0])->profiles.front()->IsConnectionXYZ()) {
        sourceKind_ = SourceKind::Segment;
        sourceDescription_.push_back(*SegmentOf(steps[0]));
        sourceSegment_ = std::make_unique<LazyLcmsTransform>(*SegmentOf(steps[0]), false, true);
        first = 1;
    } else {
        sourceKind_ = SourceKind::XYZChannels;
    }

    if (last > first && SegmentOf(steps[last - 1])) {
        ProfileSegment sink = *SegmentOf(steps[last - 1]);
        sinkKind_ = SinkKind::Segment;
        sinkDescription_.push_back(sink);
        // Out of the built-in XYZ profile, feed lcms2 the same colours in the connection
        // encoding instead: its table is then sampled evenly in lightness (a table over
        // linear XYZ is coarse in the darks) and white sits on a node. A finer grid than
        // lcms2's default keeps the table's error near that of a direct transform.
        sinkTakesEncoded_ = sink.profiles.front()->IsConnectionXYZ();
        if (sinkTakesEncoded_) sink.profiles.front() = EngineProfile::ConnectionEncoding();
        sinkSegment_ = std::make_unique<LazyLcmsTransform>(std::move(sink), true, false,
                                                           sinkTakesEncoded_ ? cmsFLAGS_GRIDPOINTS(kSinkGridPoints) : 0);
        --last;
    }

    uint32_t tintChannel = processChannels_;
    for (size_t i = first; i < last; ++i) {
        MiddleStage stage;
        if (const ProfileSegment* segment = SegmentOf(steps[i])) {
            stage.segment = std::make_unique<LazyLcmsTransform>(*segment, true, true);
        } else {
            stage.mixer = std::get<MixerStep>(*steps[i]).mixer;
            stage.tintChannel = tintChannel++;
        }
        middle_.push_back(std::move(stage));
    }
}

const CompiledChain::KernelTables& CompiledChain::Kernel() const {
    std::call_once(kernelOnce_, [this] {
        if (!sourceDescription_.empty())
            InspectLinkedPipeline(sourceDescription_.front(), [this](const cmsPipeline& pipeline) {
                kernel_.grid = ProcessGrid::FromPipeline(pipeline);
            });
        if (kernel_.grid && kernel_.grid->Inputs() != processChannels_) kernel_.grid.reset();
        if (!sinkDescription_.empty())
            InspectLinkedPipeline(sinkDescription_.front(), [this](const cmsPipeline& pipeline) {
                kernel_.shaper = OutputShaper::FromPipeline(pipeline);
                if (!kernel_.shaper) kernel_.outputGrid = OutputGrid::FromPipeline(pipeline);
            });
        if (kernel_.shaper && kernel_.shaper->Outputs() != sinkSegment_->OutputChannels()) kernel_.shaper.reset();
        if (kernel_.outputGrid && kernel_.outputGrid->Outputs() != sinkSegment_->OutputChannels())
            kernel_.outputGrid.reset();
    });
    return kernel_;
}

bool CompiledChain::Prepare(const KernelTables& kernel, uint32_t sourceBytes, uint32_t destinationBytes,
                            cmsHTRANSFORM* source, cmsHTRANSFORM* middle, cmsHTRANSFORM* sink) const {
    if (sourceSegment_ && !kernel.grid) {
        *source = sourceSegment_->Get(sourceSegment_->InputBytes(sourceBytes), 2);
        if (!*source) return false;
    }
    for (size_t i = 0; i < middle_.size(); ++i) {
        middle[i] = middle_[i].segment ? middle_[i].segment->Get(2, 2) : nullptr;
        if (middle_[i].segment && !middle[i]) return false;
    }
    if (sinkSegment_ && !kernel.OutputInKernel()) {
        *sink = sinkSegment_->Get(2, sinkSegment_->OutputBytes(destinationBytes));
        if (!*sink) return false;
    }
    return true;
}

bool CompiledChain::Apply(const ImageLayout& source, const ImageLayout& destination) const {
    const KernelTables& kernel = Kernel();
    cmsHTRANSFORM sourceTransform = nullptr;
    cmsHTRANSFORM sinkTransform = nullptr;
    std::array<cmsHTRANSFORM, kEngineMaxChannels> middleTransforms{};
    std::array<MixerInput, kEngineMaxChannels> mixers{};
    if (middle_.size() > middleTransforms.size()) return false;
    if (!Prepare(kernel, source.bytesPerSample, destination.bytesPerSample, &sourceTransform,
                 middleTransforms.data(), &sinkTransform))
        return false;
    for (size_t s = 0; s < middle_.size(); ++s)
        mixers[s] = {middle_[s].mixer.get(), middle_[s].tintChannel * source.bytesPerSample};

    const uint32_t processBytes = sourceSegment_ ? sourceSegment_->InputBytes(source.bytesPerSample) : 2;
    // The kernel writes samples of the destination's own size; lcms2 those of its transform.
    const uint32_t sinkBytes = sinkKind_ == SinkKind::XYZChannels ? 2
                               : kernel.OutputInKernel()          ? destination.bytesPerSample
                                                                  : sinkSegment_->OutputBytes(destination.bytesPerSample);
    const bool packedOutput = sinkKind_ == SinkKind::Segment && sinkBytes == destination.bytesPerSample &&
                              destination.IsPacked(0, destination.channels);

    RunReader reader(source);
    PixelRun run;
    alignas(16) uint8_t processRun[kRunPixels * kMaxRunChannels * 2];
    alignas(16) uint8_t outputRun[kRunPixels * kMaxRunChannels * 2];
    // One spare word each: a pixel's three words are written and read as four.
    alignas(16) uint16_t words[kRunPixels * 3 + 1];
    alignas(16) float xyz[kRunPixels * 4];
    alignas(16) float relative[XYZRunFloats(kRunPixels)];
    // No run is longer than the first, so nothing past this is ever read; cleared so that
    // the spare lanes never hold garbage (and only this much, for one-pixel calls' sake).
    const uint32_t longestRun = std::min(reader.MaxRun(), source.width);
    std::fill_n(words, 3 * longestRun + 1, 0);
    std::fill_n(relative, XYZRunFloats(longestRun), 0.0f);

    for (uint32_t y = 0; y < source.rows; ++y) {
        for (uint32_t x = 0; x < source.width; x += reader.MaxRun()) {
            const uint32_t n = std::min(reader.MaxRun(), source.width - x);
            reader.Read(x, y, n, run);

            switch (sourceKind_) {
                case SourceKind::Segment:
                    if (kernel.grid) {
                        if (source.bytesPerSample == 1) kernel.grid->ToXYZ<1>(run.samples.data(), run.unique, xyz);
                        else kernel.grid->ToXYZ<2>(run.samples.data(), run.unique, xyz);
                    } else {
                        PackUnique(run, source.bytesPerSample, processChannels_, processBytes, processRun);
                        cmsDoTransform(sourceTransform, processRun, words, run.unique);
                        DecodeXYZRun(words, run.unique, xyz);
                    }
                    break;
                case SourceKind::XYZChannels:
                    PackUnique(run, source.bytesPerSample, 3, 2, reinterpret_cast<uint8_t*>(words));
                    DecodeXYZRun(words, run.unique, xyz);
                    break;
                case SourceKind::NullWhite:
                    for (uint32_t u = 0; u < run.unique; ++u)
                        StoreXYZ(xyz + 4 * u, Float4{float(kD50White[0]), float(kD50White[1]),
                                                     float(kD50White[2]), 0.0f});
                    break;
            }

            // The mixers up to each XYZ-to-XYZ segment, then that segment.
            for (size_t first = 0;;) {
                size_t end = first;
                while (end < middle_.size() && middle_[end].mixer) ++end;
                MixRun(source.bytesPerSample, run, mixers.data() + first, end - first, xyz);
                if (end == middle_.size()) break;
                EncodeXYZRun(xyz, run.unique, words);
                cmsDoTransform(middleTransforms[end], words, words, run.unique);
                DecodeXYZRun(words, run.unique, xyz);
                first = end + 1;
            }

            if (sinkKind_ == SinkKind::XYZChannels) {
                EncodeXYZRun(xyz, run.unique, words);
                WriteRun(run, reinterpret_cast<uint8_t*>(words), 2, destination, x, y);
                continue;
            }
            const bool straightOut = packedOutput && run.unique == n;
            uint8_t* out = straightOut ? destination.planes[0].At(x, y) : outputRun;
            if (kernel.shaper) {
                if (sinkBytes == 1) kernel.shaper->FromXYZ<1>(xyz, run.unique, out);
                else kernel.shaper->FromXYZ<2>(xyz, run.unique, out);
            } else if (kernel.outputGrid) {
                if (sinkBytes == 1) kernel.outputGrid->FromXYZ<1>(xyz, run.unique, out);
                else kernel.outputGrid->FromXYZ<2>(xyz, run.unique, out);
            } else if (sinkTakesEncoded_) {
                for (uint32_t u = 0; u < run.unique; ++u)
                    StoreXYZ(relative + 3 * u, LoadXYZ(xyz + 4 * u) * kRelativeToWhite);
                EncodeConnection(relative, words, run.unique);
                cmsDoTransform(sinkTransform, words, out, run.unique);
            } else {
                EncodeXYZRun(xyz, run.unique, words);
                cmsDoTransform(sinkTransform, words, out, run.unique);
            }
            if (!straightOut) WriteRun(run, outputRun, sinkBytes, destination, x, y);
        }
    }
    return true;
}

}  // namespace tavhost
