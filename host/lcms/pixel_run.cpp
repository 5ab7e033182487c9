#include "host/lcms/pixel_run.h"

#include <algorithm>
#include <cstring>

#include "host/lcms/sample_codec.h"

namespace tavhost {
namespace {

template <class Word>
Word Load(const uint8_t* p) {
    Word word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Whether `bytes` (at least 8) bytes at a and b are equal: words of 8 bytes, the last one
// overlapping the one before where the size is not a multiple of 8, and no call to memcmp.
inline bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t bytes) {
    for (uint32_t at = 0; at + 8 < bytes; at += 8)
        if (Load<uint64_t>(a + at) != Load<uint64_t>(b + at)) return false;
    return Load<uint64_t>(a + bytes - 8) == Load<uint64_t>(b + bytes - 8);
}

// Copies `bytes` bytes between buffers that do not overlap, in a few moves of fixed size
// (the size is the same for a whole image, so the branches are predicted).
inline void CopyBytes(uint8_t* to, const uint8_t* from, uint32_t bytes) {
    if (bytes >= 8) {
        for (uint32_t at = 0; at + 8 < bytes; at += 8) std::memcpy(to + at, from + at, 8);
        std::memcpy(to + bytes - 8, from + bytes - 8, 8);
    } else if (bytes >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + bytes - 4, from + bytes - 4, 4);
    } else if (bytes >= 2) {
        std::memcpy(to, from, 2);
        std::memcpy(to + bytes - 2, from + bytes - 2, 2);
    } else {
        *to = *from;
    }
}

// Copies one pixel of `Bytes` bytes, or of `pixelBytes` when Bytes is 0.
template <uint32_t Bytes>
inline void CopyPixel(uint8_t* to, const uint8_t* from, uint32_t pixelBytes) {
    if constexpr (Bytes == 0) CopyBytes(to, from, pixelBytes);
    else std::memcpy(to, from, Bytes);
}

// A pixel of `Bytes` bytes (1 to 16) as two words that are equal for two pixels exactly when
// their bytes are: loads of fixed size that together cover every byte, overlapping where the
// size is not a power of two (never a byte-wise copy into a word, which the processor would
// have to reassemble from several stores on every load).
template <uint32_t Bytes>
struct PixelBits {
    uint64_t low;
    uint64_t high = 0;

    explicit PixelBits(const uint8_t* p) {
        if constexpr (Bytes > 8) {
            low = Load<uint64_t>(p);
            high = Load<uint64_t>(p + Bytes - 8);
        } else if constexpr (Bytes == 8) {
            low = Load<uint64_t>(p);
        } else if constexpr (Bytes >= 4) {
            low = Load<uint32_t>(p) | uint64_t(Load<uint32_t>(p + Bytes - 4)) << 32;
        } else if constexpr (Bytes >= 2) {
            low = Load<uint16_t>(p) | uint64_t(Load<uint16_t>(p + Bytes - 2)) << 16;
        } else {
            low = *p;
        }
    }
    bool operator==(const PixelBits&) const = default;
};

// Folds the run's pixels at `pixel`, `stride` bytes apart, into unique ones. `Bytes` is the
// size of a pixel up to 16, each pixel's bits loaded once; 0 for larger pixels (more than 16
// bytes), compared with their neighbour where they lie.
template <uint32_t Bytes>
uint32_t Fold(const uint8_t* pixel, int64_t stride, uint32_t pixelBytes, uint32_t count, PixelRun& run) {
    run.samples[0] = pixel;
    run.repeats[0] = 1;
    uint32_t unique = 1;
    if constexpr (Bytes == 0) {
        for (uint32_t i = 1; i < count; ++i, pixel += stride) {
            if (SameBytes(pixel + stride, pixel, pixelBytes)) {
                ++run.repeats[unique - 1];
            } else {
                run.samples[unique] = pixel + stride;
                run.repeats[unique] = 1;
                ++unique;
            }
        }
    } else {
        PixelBits<Bytes> last(pixel);
        for (uint32_t i = 1; i < count; ++i) {
            pixel += stride;
            const PixelBits<Bytes> bits(pixel);
            if (bits == last) {
                ++run.repeats[unique - 1];
            } else {
                run.samples[unique] = pixel;
                run.repeats[unique] = 1;
                ++unique;
                last = bits;
            }
        }
    }
    return unique;
}

template <uint32_t Bytes>
void PackUnique(const PixelRun& run, uint32_t pixelBytes, uint8_t* to) {
    for (uint32_t u = 0; u < run.unique; ++u, to += pixelBytes) CopyPixel<Bytes>(to, run.samples[u], pixelBytes);
}

// Calls work.template operator()<Bytes>() with Bytes = `bytes` for 1 to 16, 0 beyond.
template <class Work>
auto WithSize(uint32_t bytes, Work&& work) {
    switch (bytes) {
        case 1: return work.template operator()<1>();
        case 2: return work.template operator()<2>();
        case 3: return work.template operator()<3>();
        case 4: return work.template operator()<4>();
        case 5: return work.template operator()<5>();
        case 6: return work.template operator()<6>();
        case 7: return work.template operator()<7>();
        case 8: return work.template operator()<8>();
        case 9: return work.template operator()<9>();
        case 10: return work.template operator()<10>();
        case 11: return work.template operator()<11>();
        case 12: return work.template operator()<12>();
        case 13: return work.template operator()<13>();
        case 14: return work.template operator()<14>();
        case 15: return work.template operator()<15>();
        case 16: return work.template operator()<16>();
        default: return work.template operator()<0>();
    }
}

template <uint32_t From, uint32_t To>
void CopySamples(const uint8_t* from, int64_t fromStride, uint8_t* to, int64_t toStride, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, from += fromStride, to += toStride) {
        if constexpr (From == To) std::memcpy(to, from, From);
        else StoreFrom16<To>(to, LoadAs16<From>(from));
    }
}

// Channels in order side by side, with one pixel and one row distance for all of them.
bool ChannelsSideBySide(const ImageLayout& layout) {
    const ChannelPlane& first = layout.planes[0];
    for (uint32_t c = 1; c < layout.channels; ++c) {
        const ChannelPlane& plane = layout.planes[c];
        if (plane.origin != first.origin + int64_t(c) * layout.bytesPerSample ||
            plane.pixelStride != first.pixelStride || plane.rowStride != first.rowStride)
            return false;
    }
    return true;
}

// Each of the run's unique converted pixels, as many times as it stands for, side by side at `to`.
template <uint32_t Bytes>
void Unfold(const PixelRun& run, const uint8_t* converted, uint32_t pixelBytes, uint8_t* to) {
    for (uint32_t u = 0; u < run.unique; ++u, converted += pixelBytes)
        for (uint32_t r = run.repeats[u]; r > 0; --r, to += pixelBytes) CopyPixel<Bytes>(to, converted, pixelBytes);
}

// The same within `converted` itself, from the back, so that no pixel is overwritten before
// it has been copied; the pixels before the last repeat are already in place.
template <uint32_t Bytes>
void UnfoldInPlace(const PixelRun& run, uint8_t* converted, uint32_t pixelBytes) {
    uint32_t at = run.count;
    for (uint32_t u = run.unique; u-- > 0;) {
        const uint8_t* from = converted + size_t(u) * pixelBytes;
        for (uint32_t r = run.repeats[u]; r-- > 0;)
            if (--at != u) CopyPixel<Bytes>(converted + size_t(at) * pixelBytes, from, pixelBytes);
        if (at == u) break;
    }
}

}  // namespace

void CopySamples(uint32_t fromBytes, const uint8_t* from, int64_t fromStride, uint32_t toBytes, uint8_t* to,
                 int64_t toStride, uint32_t count) {
    if (fromBytes == 1 && toBytes == 1) CopySamples<1, 1>(from, fromStride, to, toStride, count);
    else if (fromBytes == 1) CopySamples<1, 2>(from, fromStride, to, toStride, count);
    else if (toBytes == 1) CopySamples<2, 1>(from, fromStride, to, toStride, count);
    else CopySamples<2, 2>(from, fromStride, to, toStride, count);
}

RunReader::RunReader(const ImageLayout& layout)
    : layout_(layout),
      pixelBytes_(layout.channels * layout.bytesPerSample),
      maxRun_(pixelBytes_ == 0 ? kRunPixels : std::min(kRunPixels, kGatherBytes / pixelBytes_)),
      inPlace_(pixelBytes_ == 0 || ChannelsSideBySide(layout)) {
    if (inPlace_) maxRun_ = kRunPixels;
}

void RunReader::Read(uint32_t x, uint32_t y, uint32_t count, PixelRun& run) {
    run.count = count;
    if (pixelBytes_ == 0) {  // pixels without samples are all alike
        run.samples[0] = nullptr;
        run.repeats[0] = uint16_t(count);
        run.unique = 1;
        return;
    }
    const uint8_t* pixel = gathered_.data();
    int64_t stride = pixelBytes_;
    if (inPlace_) {
        pixel = layout_.planes[0].At(x, y);
        stride = layout_.planes[0].pixelStride;
    } else {
        for (uint32_t c = 0; c < layout_.channels; ++c) {
            const ChannelPlane& plane = layout_.planes[c];
            CopySamples(layout_.bytesPerSample, plane.At(x, y), plane.pixelStride, layout_.bytesPerSample,
                        gathered_.data() + c * layout_.bytesPerSample, pixelBytes_, count);
        }
    }
    run.unique = WithSize(pixelBytes_, [&]<uint32_t Bytes>() { return Fold<Bytes>(pixel, stride, pixelBytes_, count, run); });
}

void PackUnique(const PixelRun& run, uint32_t fromBytes, uint32_t channels, uint32_t toBytes, uint8_t* to) {
    if (fromBytes == toBytes) {
        const uint32_t pixelBytes = channels * toBytes;
        WithSize(pixelBytes, [&]<uint32_t Bytes>() { PackUnique<Bytes>(run, pixelBytes, to); });
        return;
    }
    for (uint32_t u = 0; u < run.unique; ++u, to += channels * toBytes)
        CopySamples(fromBytes, run.samples[u], fromBytes, toBytes, to, toBytes, channels);
}

void WriteRun(const PixelRun& run, uint8_t* converted, uint32_t runBytes, const ImageLayout& layout, uint32_t x,
              uint32_t y) {
    const uint32_t pixelBytes = layout.channels * runBytes;
    if (runBytes == layout.bytesPerSample && layout.IsPacked(0, layout.channels)) {
        uint8_t* to = layout.planes[0].At(x, y);
        if (run.unique == run.count) std::memcpy(to, converted, size_t(run.count) * pixelBytes);
        else WithSize(pixelBytes, [&]<uint32_t Bytes>() { Unfold<Bytes>(run, converted, pixelBytes, to); });
        return;
    }
    if (run.unique < run.count)
        WithSize(pixelBytes, [&]<uint32_t Bytes>() { UnfoldInPlace<Bytes>(run, converted, pixelBytes); });
    for (uint32_t c = 0; c < layout.channels; ++c) {
        const ChannelPlane& plane = layout.planes[c];
        CopySamples(runBytes, converted + c * runBytes, pixelBytes, layout.bytesPerSample, plane.At(x, y),
                    plane.pixelStride, run.count);
    }
}

}  // namespace tavhost
