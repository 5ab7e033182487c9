#include "host/lcms/compiled_chain.h"

#include <algorithm>
#include <array>

#include "host/lcms/lcms_engine.h"
#include "host/lcms/sample_codec.h"

namespace tavhost {
namespace {

// Pixels per run: small enough for the stack (about 20 KiB of buffers), large enough that
// the per-call cost of lcms2 does not show.
constexpr uint32_t kRun = 256;
constexpr uint32_t kMaxRunChannels = cmsMAXCHANNELS;
// Grid of the table from the connection encoding to the output (lcms2's default is 33).
constexpr uint32_t kSinkGridPoints = 65;

template <uint32_t From, uint32_t To>
void CopySamples(const uint8_t* from, int64_t fromStride, uint8_t* to, int64_t toStride, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, from += fromStride, to += toStride) {
        if constexpr (From == To) std::memcpy(to, from, From);
        else StoreFrom16<To>(to, LoadAs16<From>(from));
    }
}

void CopySamples(uint32_t fromBytes, const uint8_t* from, int64_t fromStride, uint32_t toBytes, uint8_t* to,
                 int64_t toStride, uint32_t count) {
    if (fromBytes == 1 && toBytes == 1) CopySamples<1, 1>(from, fromStride, to, toStride, count);
    else if (fromBytes == 1) CopySamples<1, 2>(from, fromStride, to, toStride, count);
    else if (toBytes == 1) CopySamples<2, 1>(from, fromStride, to, toStride, count);
    else CopySamples<2, 2>(from, fromStride, to, toStride, count);
}

// Channels [first, first + count) of `n` pixels from (x, y) into an interleaved run.
void GatherRun(const ImageLayout& layout, uint32_t first, uint32_t count, uint32_t x, uint32_t y, uint32_t n,
               uint8_t* run, uint32_t runBytes) {
    for (uint32_t c = 0; c < count; ++c) {
        const ChannelPlane& plane = layout.planes[first + c];
        CopySamples(layout.bytesPerSample, plane.At(x, y), plane.pixelStride, runBytes, run + c * runBytes,
                    int64_t(count) * runBytes, n);
    }
}

// An interleaved run of `count` channels out to the layout's channels at (x, y).
void ScatterRun(const uint8_t* run, uint32_t runBytes, uint32_t count, const ImageLayout& layout, uint32_t x,
                uint32_t y, uint32_t n) {
    for (uint32_t c = 0; c < count; ++c) {
        const ChannelPlane& plane = layout.planes[c];
        CopySamples(runBytes, run + c * runBytes, int64_t(count) * runBytes, layout.bytesPerSample, plane.At(x, y),
                    plane.pixelStride, n);
    }
}

void DecodeXYZRun(const uint16_t* encoded, float* xyz, uint32_t n) {
    for (uint32_t i = 0; i < 3 * n; ++i) xyz[i] = DecodeXYZ16(encoded[i]);
}

void EncodeXYZRun(const float* xyz, uint16_t* encoded, uint32_t n) {
    for (uint32_t i = 0; i < 3 * n; ++i) encoded[i] = EncodeXYZ16(xyz[i]);
}

void EncodeConnectionRun(const float* xyz, uint16_t* encoded, uint32_t n) {
    const ConnectionEncoder& encoder = ConnectionEncoder::Instance();
    for (uint32_t i = 0; i < n; ++i) encoder.Encode(xyz + 3 * i, encoded + 3 * i);
}

inline void Mix(const MixTerm& term, float* xyz) {
    for (int c = 0; c < 3; ++c) xyz[c] = xyz[c] * term.scale[c] + term.offset[c];
}

void MixRun(const SpotMixer& mixer, const ChannelPlane& tint, uint32_t bytesPerSample, uint32_t x, uint32_t y,
            uint32_t n, float* xyz) {
    const uint8_t* sample = tint.At(x, y);
    if (bytesPerSample == 1) {
        for (uint32_t i = 0; i < n; ++i, sample += tint.pixelStride) Mix(mixer.At8(*sample), xyz + 3 * i);
    } else {
        for (uint32_t i = 0; i < n; ++i, sample += tint.pixelStride) Mix(mixer.At16(LoadU16(sample)), xyz + 3 * i);
    }
}

const ProfileSegment* SegmentOf(const ChainStep* step) { return std::get_if<ProfileSegment>(step); }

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
    const uint32_t outputs = direct_->OutputChannels();
    const bool packedInput = inputBytes == source.bytesPerSample && source.IsPacked(0, inputs);
    const bool packedOutput = outputBytes == destination.bytesPerSample && destination.IsPacked(0, outputs);

    if (packedInput && packedOutput) {
        for (uint32_t y = 0; y < source.rows; ++y)
            cmsDoTransform(transform, source.planes[0].At(0, y), destination.planes[0].At(0, y), source.width);
        return true;
    }
    alignas(8) uint8_t inputRun[kRun * kMaxRunChannels * 2];
    alignas(8) uint8_t outputRun[kRun * kMaxRunChannels * 2];
    for (uint32_t y = 0; y < source.rows; ++y) {
        for (uint32_t x = 0; x < source.width; x += kRun) {
            const uint32_t n = std::min(kRun, source.width - x);
            const void* in = inputRun;
            if (packedInput) in = source.planes[0].At(x, y);
            else GatherRun(source, 0, inputs, x, y, n, inputRun, inputBytes);
            void* out = packedOutput ? static_cast<void*>(destination.planes[0].At(x, y)) : outputRun;
            cmsDoTransform(transform, in, out, n);
            if (!packedOutput) ScatterRun(outputRun, outputBytes, outputs, destination, x, y, n);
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
    if (middle_.size() > middleTransforms.size()) return false;
    if (!Prepare(source.bytesPerSample, destination.bytesPerSample, &sourceTransform, middleTransforms.data(),
                 &sinkTransform))
        return false;

    const uint32_t sourceBytes = sourceSegment_ ? sourceSegment_->InputBytes(source.bytesPerSample) : 2;
    const uint32_t sinkBytes = sinkSegment_ ? sinkSegment_->OutputBytes(destination.bytesPerSample) : 2;
    const uint32_t outputs = destination.channels;
    const bool packedOutput = sinkSegment_ && sinkBytes == destination.bytesPerSample &&
                              destination.IsPacked(0, outputs);

    alignas(8) uint8_t inputRun[kRun * kMaxRunChannels * 2];
    alignas(8) uint8_t outputRun[kRun * kMaxRunChannels * 2];
    alignas(8) uint16_t connection[kRun * 3];
    alignas(8) uint16_t connectionOut[kRun * 3];
    alignas(16) float xyz[kRun * 3];

    for (uint32_t y = 0; y < source.rows; ++y) {
        for (uint32_t x = 0; x < source.width; x += kRun) {
            const uint32_t n = std::min(kRun, source.width - x);

            switch (sourceKind_) {
                case SourceKind::Segment:
                    GatherRun(source, 0, processChannels_, x, y, n, inputRun, sourceBytes);
                    cmsDoTransform(sourceTransform, inputRun, connection, n);
                    DecodeXYZRun(connection, xyz, n);
                    break;
                case SourceKind::XYZChannels:
                    GatherRun(source, 0, 3, x, y, n, reinterpret_cast<uint8_t*>(connection), 2);
                    DecodeXYZRun(connection, xyz, n);
                    break;
                case SourceKind::NullWhite:
                    for (uint32_t i = 0; i < n; ++i)
                        for (int c = 0; c < 3; ++c) xyz[3 * i + c] = float(kD50White[c]);
                    break;
            }

            for (size_t s = 0; s < middle_.size(); ++s) {
                const MiddleStage& stage = middle_[s];
                if (stage.mixer) {
                    MixRun(*stage.mixer, source.planes[stage.tintChannel], source.bytesPerSample, x, y, n, xyz);
                } else {
                    EncodeXYZRun(xyz, connection, n);
                    cmsDoTransform(middleTransforms[s], connection, connectionOut, n);
                    DecodeXYZRun(connectionOut, xyz, n);
                }
            }

            if (sinkKind_ == SinkKind::Segment) {
                if (sinkTakesEncoded_) EncodeConnectionRun(xyz, connection, n);
                else EncodeXYZRun(xyz, connection, n);
                void* out = packedOutput ? static_cast<void*>(destination.planes[0].At(x, y)) : outputRun;
                cmsDoTransform(sinkTransform, connection, out, n);
                if (!packedOutput) ScatterRun(outputRun, sinkBytes, outputs, destination, x, y, n);
            } else {
                EncodeXYZRun(xyz, connection, n);
                ScatterRun(reinterpret_cast<const uint8_t*>(connection), 2, 3, destination, x, y, n);
            }
        }
    }
    return true;
}

}  // namespace tavhost
