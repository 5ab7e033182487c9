// A run of pixels along one row, read with every pixel that repeats its left neighbour
// folded into that neighbour, and written back out again. Tables shared between threads
// keep no cache of their last pixel, so the engine does it here, per call and on the stack: a smooth image, whose neighbours are mostly equal, is
// converted once per distinct pixel. Folding depends on the pixels alone, never on where a
// run or band begins, and a folded pixel gets exactly the bytes of the pixel it repeats.
#pragma once

#include <array>
#include <cstdint>

#include "host/lcms/pixel_layout.h"

namespace tavhost {

// Pixels per run: small enough for the stack, large enough that the per-call cost of lcms2
// does not show.
constexpr uint32_t kRunPixels = 256;

struct PixelRun {
    uint32_t count = 0;   // pixels of the row in the run
    uint32_t unique = 0;  // pixels left after folding repeats
    // Each unique pixel's samples, every channel of the layout in order, and how many pixels
    // of the run it stands for.
    std::array<const uint8_t*, kRunPixels> samples;
    std::array<uint16_t, kRunPixels> repeats;
};

// Reads runs of one layout. Pixels whose channels lie side by side in order are compared
// where they are; any other layout is first gathered into the reader's own buffer.
class RunReader {
public:
    explicit RunReader(const ImageLayout& layout);

    uint32_t PixelBytes() const { return pixelBytes_; }
    // The longest run the reader can take at once.
    uint32_t MaxRun() const { return maxRun_; }
    // Pixels [x, x + count) of row y, count <= MaxRun(). The samples stay valid until the next Read.
    void Read(uint32_t x, uint32_t y, uint32_t count, PixelRun& run);

private:
    static constexpr uint32_t kGatherBytes = 8192;

    const ImageLayout& layout_;
    uint32_t pixelBytes_;
    uint32_t maxRun_;
    bool inPlace_;
    alignas(8) std::array<uint8_t, kGatherBytes> gathered_;
};

// `count` samples of `fromBytes` bytes each at a pixel distance of `fromStride`, to samples
// of `toBytes` bytes at `toStride` (8 and 16 bits converted as lcms2 converts them).
void CopySamples(uint32_t fromBytes, const uint8_t* from, int64_t fromStride, uint32_t toBytes, uint8_t* to,
                 int64_t toStride, uint32_t count);

// Copies the first `channels` samples of each unique pixel of a run side by side into
// `to`, converted to samples of `toBytes` bytes.
void PackUnique(const PixelRun& run, uint32_t fromBytes, uint32_t channels, uint32_t toBytes, uint8_t* to);

// The run's converted pixels, interleaved samples of `runBytes` bytes in `converted` (one
// pixel per unique pixel of the run, room for all), out to the layout's channels at (x, y):
// repeated pixels are unfolded first, in place.
void WriteRun(const PixelRun& run, uint8_t* converted, uint32_t runBytes, const ImageLayout& layout, uint32_t x,
              uint32_t y);

}  // namespace tavhost
