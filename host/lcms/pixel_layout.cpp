/*
 * Builds image layouts from an engine descriptor or a packing code, and tests them.
 * ReadDescriptorLayout succeeds even where a channel's address is null; HasAllAddresses checks
 * that as a separate step. For packed pixels, the table entry FindPacking returns is what
 * PackedLayout turns into a one-row image.
 */
#include "host/lcms/pixel_layout.h"

#include "tav/codes.h"

namespace tavhost {

bool ImageLayout::IsPacked(uint32_t first, uint32_t count) const {
    if (count == 0) return false;
    const ChannelPlane& base = planes[first];
    for (uint32_t c = 0; c < count; ++c) {
        const ChannelPlane& plane = planes[first + c];
        if (plane.origin != base.origin + int64_t(c) * bytesPerSample) return false;
        // The stride must be exactly `count` samples, so XYZ in 8-byte pixels is not packed: 3 * 2
        // = 6.
        if (plane.pixelStride != int64_t(count) * bytesPerSample || plane.rowStride != base.rowStride) return false;
    }
    return true;
}

bool ReadDescriptorLayout(const EngineBufferDescriptor& descriptor, uint32_t expectedChannels, ImageLayout& layout) {
    // Refusals come before the first write, so they leave `layout` as it was; the upper bound
    // keeps the loop below inside the fixed array of planes.
    if (descriptor.channelCount != expectedChannels || descriptor.channelCount > kEngineMaxChannels) return false;
    const uint32_t bits = descriptor.header[2];
    if (bits != 8 && bits != 16) return false;
    layout.width = descriptor.header[0];
    layout.rows = descriptor.header[1];
    layout.bytesPerSample = bits / 8;
    layout.channels = descriptor.channelCount;
    for (uint32_t c = 0; c < layout.channels; ++c) {
        const TAVChannelEntry& entry = descriptor.channels[c];
        layout.planes[c].origin = static_cast<uint8_t*>(TAVChannelAddress(entry));
        // Made signed before it widens to 64 bits: 0xFFFFFF00 becomes -256, a step backwards, not
        // almost 4 GiB forwards.
        layout.planes[c].pixelStride = int32_t(entry.words[2]);
        layout.planes[c].rowStride = int32_t(entry.words[3]);
    }
    return true;
}

bool HasAllAddresses(const ImageLayout& layout) {
    for (uint32_t c = 0; c < layout.channels; ++c)
        if (layout.planes[c].origin == nullptr) return false;
    return true;
}

namespace {

constexpr PackingFormat kPackings[] = {
    {tav::kPackingCMYK, 4, 1, 4},  // C, M, Y, K; 0 = no ink
    {tav::kPackingGray, 1, 1, 1},  // 0 = black
    {tav::kPackingRGB, 3, 1, 3},
    {tav::kPackingLab, 3, 1, 3},   // L * 2.55, a + 128, b + 128
    {tav::kPackingXYZ, 3, 2, 8},   // X, Y, Z, 0 in 1.15 fixed point
};

}  // namespace

const PackingFormat* FindPacking(uint32_t code) {
    for (const PackingFormat& packing : kPackings)
        if (packing.code == code) return &packing;
    return nullptr;
}

ImageLayout PackedLayout(const PackingFormat& packing, const void* pixels, uint32_t pixelCount) {
    ImageLayout layout;
    layout.width = pixelCount;
    layout.rows = 1;
    layout.bytesPerSample = packing.bytesPerSample;
    layout.channels = packing.channels;
    auto* base = static_cast<uint8_t*>(const_cast<void*>(pixels));
    for (uint32_t c = 0; c < packing.channels; ++c) {
        // For XYZ the channels start at bytes 0, 2 and 4 and advance by 8, so no plane touches the
        // fourth word.
        layout.planes[c].origin = base + c * packing.bytesPerSample;
        layout.planes[c].pixelStride = packing.bytesPerPixel;
        layout.planes[c].rowStride = int64_t(pixelCount) * packing.bytesPerPixel;
    }
    return layout;
}

}  // namespace tavhost
