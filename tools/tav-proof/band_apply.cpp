/*
 * Describes the ink band and the output buffer to the plug-in in two stack descriptors, hands both
 * to a single TransformApply call and turns a refusal into a RunError. OutputChannelsOf gives the
 * count that ApplyBand expects as outputChannels, so both must be used with the same outputSpace.
 */
#include "band_apply.h"

#include <string>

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

}  // namespace

uint32_t OutputChannelsOf(uint32_t outputSpace) {
    if (outputSpace == tav::kSpaceRGB) return 3;
    if (outputSpace == tav::kSpaceGray) return 1;
    throw RunError("the preview is RGB or gray, not colour space " + std::to_string(outputSpace));
}

void ApplyBand(const tavhost::TavApi& api, void* transform, const InkBand& inks, uint32_t outputSpace,
               uint8_t* output, size_t outputRowBytes, uint32_t outputChannels) {
    // The descriptor has a fixed table of kEngineMaxChannels entries, so this check has to precede
    // the loop that fills it.
    if (inks.channels.size() > kEngineMaxChannels)
        throw RunError("inks: at most " + std::to_string(kEngineMaxChannels) + " channels can be proofed at once");
    Descriptor in{}, out{};
    in.head = {tav::kSpaceCMYK, uint32_t(inks.channels.size()), {inks.width, inks.rows, inks.bitsPerSample, 0}};
    for (size_t c = 0; c < inks.channels.size(); ++c) {
        const ImageChannel& channel = inks.channels[c];
        SetEntry(in.channels[c], channel.origin, channel.pixelStride, channel.rowStride);
    }
    out.head = {outputSpace, outputChannels, {inks.width, inks.rows, 8, 0}};
    // Output is interleaved 8-bit: for RGB the channels start at bytes 0, 1 and 2, and each steps
    // 3 bytes a pixel.
    for (uint32_t c = 0; c < outputChannels; ++c)
        SetEntry(out.channels[c], output + c, outputChannels, uint32_t(outputRowBytes));
    const uint32_t result = api.TransformApply(transform, &in.head, &out.head, 0, 0, 0, 0);
    // The row range is inclusive: firstRow 64 with 32 rows reads 64..95.
    if (result != tav::kResultOk)
        throw RunError("the plug-in cannot apply the overprint transform to rows " + std::to_string(inks.firstRow) +
                       ".." + std::to_string(inks.firstRow + inks.rows - 1) + " (" + ResultText(result) + ")");
}

}  // namespace tavproof
