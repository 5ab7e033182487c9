// Where the samples of an image live: per channel the address of its first sample and the
// byte distances from pixel to pixel and from row to row, as the engine reads them from an
// EngineBufferDescriptor or derives them from a packing code. Interleaved, planar and padded
// buffers, and bands of a larger image, are all described alike.
#pragma once

#include <array>
#include <cstdint>

#include "tav/records.h"

namespace tavhost {

struct ChannelPlane {
    uint8_t* origin = nullptr;
    int64_t pixelStride = 0;
    int64_t rowStride = 0;

    uint8_t* At(uint32_t x, uint32_t y) const { return origin + int64_t(y) * rowStride + int64_t(x) * pixelStride; }
};

struct ImageLayout {
    uint32_t width = 0;
    uint32_t rows = 0;
    uint32_t bytesPerSample = 1;  // 1 or 2
    uint32_t channels = 0;
    std::array<ChannelPlane, kEngineMaxChannels> planes{};

    bool Empty() const { return width == 0 || rows == 0; }
    // Channels [first, first + count) are interleaved in order with nothing between pixels,
    // and share one row stride: the layout lcms2 reads and writes directly.
    bool IsPacked(uint32_t first, uint32_t count) const;
};

// The layout a descriptor gives, if it has `expectedChannels` channels and 8 or 16 bits.
// Strides are read as signed 32-bit byte counts, so rows may also run bottom-up.
bool ReadDescriptorLayout(const EngineBufferDescriptor& descriptor, uint32_t expectedChannels, ImageLayout& layout);
// Every channel has an address (checked only for images that are not empty).
bool HasAllAddresses(const ImageLayout& layout);

// One ApplyTransform packing.
struct PackingFormat {
    uint32_t code;
    uint32_t channels;
    uint32_t bytesPerSample;
    uint32_t bytesPerPixel;  // includes the unused fourth word of "PXYZ"
};

// The packing of a code, or null for a code the engine does not know.
const PackingFormat* FindPacking(uint32_t code);
// `pixelCount` packed pixels at `pixels` as a one-row image.
ImageLayout PackedLayout(const PackingFormat& packing, const void* pixels, uint32_t pixelCount);

}  // namespace tavhost
