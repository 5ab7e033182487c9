#include "host/lcms/compiled_chain.h"

#include <algorithm>
#include <array>

#include "host/lcms/lcms_engine.h"
#include "host/lcms/pixel_run.h"
#include "host/lcms/sample_codec.h"
#include "host/lcms/xyz_vector.h"

namespace tavhost {
namespace {

constexpr uint32_t kMaxRunChannels = cmsMAXCHANNELS;
// Grid of the table from the connection encoding to the output (lcms2's default is 33).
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

// The mixers over a run's unique pixels: XYZ from the previous lcms2 transform (or the
// media white), each mixer laid over it in order, scaled by `outputScale` into `mixed`.
// `Count` is the number of mixers when it is small (so that they stay in registers), 0 for
// any number.
template <uint32_t TintBytes, bool FromWhite, size_t Count>
void MixRun(const PixelRun& run, const uint16_t* xyz, const MixerInput* mixers, size_t mixerCount,
            Float4 outputScale, float* mixed) {
    constexpr Float4 kWhite = {float(kD50White[0]), float(kD50White[1]), float(kD50White[2]), 0.0f};
    std::array<MixerInput, Count> fixed;
    std::copy_n(mixers, Count, fixed.begin());
    for (uint32_t u = 0; u < run.unique; ++u) {
        Float4 v = FromWhite ? kWhite : DecodeXYZ16(xyz + 3 * u);
        const uint8_t* samples = run.samples[u];
        if constexpr (Count > 0) {
            for (const MixerInput& input : fixed) v = Mix<TintBytes>(input, samples, v);
        } else {
            for (size_t k = 0; k < mixerCount; ++k) v = Mix<TintBytes>(mixers[k], samples, v);
        }
        StoreXYZ(mixed + 3 * u, v * outputScale);
    }
}

template <uint32_t TintBytes, bool FromWhite>
void MixRun(const PixelRun& run, const uint16_t* xyz, const MixerInput* mixers, size_t mixerCount,
            Float4 outputScale, float* mixed) {
    switch (mixerCount) {
        case 1: return MixRun<TintBytes, FromWhite, 1>(run, xyz, mixers, mixerCount, outputScale, mixed);
        case 2: return MixRun<TintBytes, FromWhite, 2>(run, xyz, mixers, mixerCount, outputScale, mixed);
        case 3: return MixRun<TintBytes, FromWhite, 3>(run, xyz, mixers, mixerCount, outputScale, mixed);
        case 4: return MixRun<TintBytes, FromWhite, 4>(run, xyz, mixers, mixerCount, outputScale, mixed);
        default: return MixRun<TintBytes, FromWhite, 0>(run, xyz, mixers, mixerCount, outputScale, mixed);
    }
}

void MixRun(uint32_t tintBytes, bool fromWhite, const PixelRun& run, const uint16_t* xyz, const MixerInput* mixers,
            size_t mixerCount, Float4 outputScale, float* mixed) {
    if (tintBytes == 1) {
        if (fromWhite) MixRun<1, true>(run, xyz, mixers, mixerCount, outputScale, mixed);
        else MixRun<1, false>(run, xyz, mixers, mixerCount, outputScale, mixed);
    } else {
        if (fromWhite) MixRun<2, true>(run, xyz, mixers, mixerCount, outputScale, mixed);
        else MixRun<2, false>(run, xyz, mixers, mixerCount, outputScale, mixed);
    }
}

}  // namespace

CompiledChain::CompiledChain(const ChainDescription& chain) : processChannels_(chain.ProcessChannels()) {
    // Segments that only pass XYZ through do nothing and are left out.
    std::vector<const ChainStep*> steps;
    for (const ChainStep& step : chain.Steps()) {
        const ProfileSegment* segment = SegmentOf(&step);
        if (!segment || !segment->IsIdentity()) steps.push_back(&step);
    }
    size_t first = 0;
    size_t last = steps.size();

    if (chain.StartsWithNullWhite()) {
        sourceKind_ = SourceKind::NullWhite;
    } else if (!steps.empty() && SegmentOf(steps[0]) && !SegmentOf(steps[0])->profiles.front()->IsConnectionXYZ()) {
        if (steps.size() == 1) {
            direct_ = std::make_unique<LazyLcmsTransform>(*SegmentOf(steps[0]), false, false);
            return;
        }
        sourceKind_ = SourceKind::Segment;
        sourceSegment_ = std::make_unique<LazyLcmsTransform>(*SegmentOf(steps[0]), false, true);
        first = 1;
    } else {
        sourceKind_ = SourceKind::XYZChannels;
    }

    if (last > first && SegmentOf(steps[last - 1])) {
        ProfileSegment sink = *SegmentOf(steps[last - 1]);
        sinkKind_ = SinkKind::Segment;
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

bool CompiledChain::Apply(const ImageLayout& source, const ImageLayout& destination) const {
    return direct_ ? ApplyDirect(source, destination) : ApplyStaged(source, destination);
}

bool CompiledChain::ApplyDirect(const ImageLayout& source, const ImageLayout& destination) const {
    const uint32_t inputBytes = direct_->InputBytes(source.bytesPerSample);
    const uint32_t outputBytes = direct_->OutputBytes(destination.bytesPerSample);
    const cmsHTRANSFORM transform = direct_->Get(inputBytes, outputBytes);
    if (!transform) return false;
    const uint32_t inputs = direct_->InputChannels();
    const bool packedInput = inputBytes == source.bytesPerSample && source.IsPacked(0, inputs);
    const bool packedOutput =
        outputBytes == destination.bytesPerSample && destination.IsPacked(0, direct_->OutputChannels());

    RunReader reader(source);
    PixelRun run;
    alignas(16) uint8_t inputRun[kRunPixels * kMaxRunChannels * 2];
    alignas(16) uint8_t outputRun[kRunPixels * kMaxRunChannels * 2];
    for (uint32_t y = 0; y < source.rows; ++y) {
        for (uint32_t x = 0; x < source.width; x += reader.MaxRun()) {
            const uint32_t n = std::min(reader.MaxRun(), source.width - x);
            reader.Read(x, y, n, run);
            const bool whole = run.unique == n;  // no pixel repeats its neighbour
            const void* in = inputRun;
            if (packedInput && whole) in = source.planes[0].At(x, y);
            else PackUnique(run, source.bytesPerSample, inputs, inputBytes, inputRun);
            const bool straightOut = packedOutput && whole;
            void* out = straightOut ? static_cast<void*>(destination.planes[0].At(x, y)) : outputRun;
            cmsDoTransform(transform, in, out, run.unique);
            if (!straightOut) WriteRun(run, outputRun, outputBytes, destination, x, y);
        }
    }
    return true;
}

bool CompiledChain::Prepare(uint32_t sourceBytes, uint32_t destinationBytes, cmsHTRANSFORM* source,
                            cmsHTRANSFORM* middle, cmsHTRANSFORM* sink) const {
    if (sourceSegment_) {
        *source = sourceSegment_->Get(sourceSegment_->InputBytes(sourceBytes), 2);
        if (!*source) return false;
    }
    for (size_t i = 0; i < middle_.size(); ++i) {
        middle[i] = middle_[i].segment ? middle_[i].segment->Get(2, 2) : nullptr;
        if (middle_[i].segment && !middle[i]) return false;
    }
    if (sinkSegment_) {
        *sink = sinkSegment_->Get(2, sinkSegment_->OutputBytes(destinationBytes));
        if (!*sink) return false;
    }
    return true;
}

bool CompiledChain::ApplyStaged(const ImageLayout& source, const ImageLayout& destination) const {
    cmsHTRANSFORM sourceTransform = nullptr;
    cmsHTRANSFORM sinkTransform = nullptr;
    std::array<cmsHTRANSFORM, kEngineMaxChannels> middleTransforms{};
    std::array<MixerInput, kEngineMaxChannels> mixers{};
    if (middle_.size() > middleTransforms.size()) return false;
    if (!Prepare(source.bytesPerSample, destination.bytesPerSample, &sourceTransform, middleTransforms.data(),
                 &sinkTransform))
        return false;
    for (size_t s = 0; s < middle_.size(); ++s)
        mixers[s] = {middle_[s].mixer.get(), middle_[s].tintChannel * source.bytesPerSample};

    const uint32_t processBytes = sourceSegment_ ? sourceSegment_->InputBytes(source.bytesPerSample) : 2;
    const uint32_t sinkBytes = sinkSegment_ ? sinkSegment_->OutputBytes(destination.bytesPerSample) : 2;
    const bool packedOutput = sinkSegment_ && sinkBytes == destination.bytesPerSample &&
                              destination.IsPacked(0, destination.channels);

    RunReader reader(source);
    PixelRun run;
    alignas(16) uint8_t processRun[kRunPixels * kMaxRunChannels * 2];
    alignas(16) uint8_t outputRun[kRunPixels * kMaxRunChannels * 2];
    // One spare word each: a pixel's three words are written and read as four.
    alignas(16) uint16_t xyz[kRunPixels * 3 + 1];
    alignas(16) uint16_t encoded[kRunPixels * 3 + 1];
    alignas(16) float mixed[XYZRunFloats(kRunPixels)];
    // No run is longer than the first, so nothing past this is ever read; cleared so that
    // the spare lanes never hold garbage (and only this much, for one-pixel calls' sake).
    const uint32_t longestRun = std::min(reader.MaxRun(), source.width);
    std::fill_n(xyz, 3 * longestRun + 1, 0);
    std::fill_n(encoded, 3 * longestRun + 1, 0);
    std::fill_n(mixed, XYZRunFloats(longestRun), 0.0f);

    for (uint32_t y = 0; y < source.rows; ++y) {
        for (uint32_t x = 0; x < source.width; x += reader.MaxRun()) {
            const uint32_t n = std::min(reader.MaxRun(), source.width - x);
            reader.Read(x, y, n, run);

            bool fromWhite = false;
            switch (sourceKind_) {
                case SourceKind::Segment:
                    PackUnique(run, source.bytesPerSample, processChannels_, processBytes, processRun);
                    cmsDoTransform(sourceTransform, processRun, xyz, run.unique);
                    break;
                case SourceKind::XYZChannels:
                    PackUnique(run, source.bytesPerSample, 3, 2, reinterpret_cast<uint8_t*>(xyz));
                    break;
                case SourceKind::NullWhite:
                    fromWhite = true;
                    break;
            }

            // The mixers up to each XYZ-to-XYZ segment, then that segment.
            for (size_t first = 0;;) {
                size_t end = first;
                while (end < middle_.size() && middle_[end].mixer) ++end;
                const bool last = end == middle_.size();
                MixRun(source.bytesPerSample, fromWhite, run, xyz, mixers.data() + first, end - first,
                       last && sinkTakesEncoded_ ? kRelativeToWhite : Splat(1.0f), mixed);
                if (last) break;
                EncodeXYZ16(mixed, encoded, run.unique);
                cmsDoTransform(middleTransforms[end], encoded, xyz, run.unique);
                fromWhite = false;
                first = end + 1;
            }
            if (sinkTakesEncoded_) EncodeConnection(mixed, encoded, run.unique);
            else EncodeXYZ16(mixed, encoded, run.unique);

            if (sinkKind_ == SinkKind::Segment) {
                const bool straightOut = packedOutput && run.unique == n;
                void* out = straightOut ? static_cast<void*>(destination.planes[0].At(x, y)) : outputRun;
                cmsDoTransform(sinkTransform, encoded, out, run.unique);
                if (!straightOut) WriteRun(run, outputRun, sinkBytes, destination, x, y);
            } else {
                WriteRun(run, reinterpret_cast<uint8_t*>(encoded), 2, destination, x, y);
            }
        }
    }
    return true;
}

}  // namespace tavhost
