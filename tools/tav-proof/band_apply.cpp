#include "band_apply.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "proof_session.h"
#include "tav/codes.h"
#include "tav/records.h"
#include "tool_error.h"

namespace tavproof {

namespace {

using Descriptor = TAVBufferDescriptorWith<kEngineMaxChannels>;

void SetEntry(TAVChannelEntry& entry, const uint8_t* address, uint32_t pixelStride, uint32_t rowStride) {
    TAVSetChannelAddress(entry, address);
    entry.words[2] = pixelStride;
    entry.words[3] = rowStride;
}

// The descriptors of rows [top, top + rows) of both images.
void DescribeBand(const BandSource& source, uint32_t outputSpace, OutputImage& output, uint32_t top, uint32_t rows,
                  Descriptor& in, Descriptor& out) {
    in.head = {tav::kSpaceCMYK, uint32_t(source.channels.size()), {source.width, rows, source.bitsPerSample, 0}};
    for (size_t c = 0; c < source.channels.size(); ++c) {
        const ImageChannel& channel = source.channels[c];
        SetEntry(in.channels[c], channel.origin + size_t(top) * channel.rowStride, channel.pixelStride,
                 channel.rowStride);
    }
    out.head = {outputSpace, output.channels, {output.width, rows, 8, 0}};
    for (uint32_t c = 0; c < output.channels; ++c)
        SetEntry(out.channels[c], output.pixels.data() + size_t(top) * output.RowBytes() + c, output.channels,
                 uint32_t(output.RowBytes()));
}

}  // namespace

uint32_t BandRows(uint32_t height, unsigned threads) {
    const uint32_t bands = std::max(1u, threads) * 8;
    return std::clamp<uint32_t>((height + bands - 1) / bands, 1, 256);
}

void ApplyInBands(const tavhost::TavApi& api, void* transform, const BandSource& source, uint32_t outputSpace,
                  OutputImage& output, unsigned threads, ProgressBar& progress) {
    if (source.channels.size() > kEngineMaxChannels)
        throw RunError("inks: at most " + std::to_string(kEngineMaxChannels) + " channels can be proofed at once");
    const uint32_t bandRows = BandRows(source.height, threads);
    const uint32_t bandCount = (source.height + bandRows - 1) / bandRows;
    std::atomic<uint32_t> nextBand{0};
    std::atomic<bool> failed{false};
    std::mutex failureMutex;
    std::exception_ptr failure;

    const auto work = [&] {
        try {
            Descriptor in{}, out{};
            for (uint32_t band = nextBand++; band < bandCount && !failed; band = nextBand++) {
                const uint32_t top = band * bandRows;
                const uint32_t rows = std::min(bandRows, source.height - top);
                DescribeBand(source, outputSpace, output, top, rows, in, out);
                const uint32_t result = api.TransformApply(transform, &in.head, &out.head, 0, 0, 0, 0);
                if (result != tav::kResultOk)
                    throw RunError("the plug-in cannot apply the overprint transform to rows " + std::to_string(top) +
                                   ".." + std::to_string(top + rows - 1) + " (" + ResultText(result) + ")");
                progress.Advance(rows);
            }
        } catch (...) {
            std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
            failed = true;
        }
    };
    const unsigned workers = std::clamp<unsigned>(threads, 1, bandCount);
    {
        std::vector<std::jthread> pool;
        for (unsigned i = 1; i < workers; ++i) pool.emplace_back(work);
        work();
    }
    progress.Finish();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tavproof
