// A band of rows as it moves through a proof: the ink samples the transform read and the
// output values it wrote for the same rows. Readers fill ink bands, the transform turns them
// into output bands, and every consumer of the proof (the PNG encoder, the ink statistics,
// the TAC map, the plates, the viewer) sees the two together, band after band, in row order.
// Nothing here owns memory: a band points into storage that lives until the consumer returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "channel_image.h"

namespace tavproof {

// The transform's inputs for rows [firstRow, firstRow + rows) of the proof: C, M, Y, K, then
// the spot inks that print, in proof order. A channel's origin is the sample of the band's
// first pixel; process inks that are off point at a plane of no ink.
struct InkBand {
    uint32_t width = 0;
    uint32_t firstRow = 0;
    uint32_t rows = 0;
    uint32_t bitsPerSample = 8;          // 8 or 16, native order, 0 = no ink
    std::vector<ImageChannel> channels;  // the transform's input order
};

// The preview's 8-bit output values for the same rows, interleaved (3 RGB or 1 gray).
struct OutputBand {
    uint32_t width = 0;
    uint32_t firstRow = 0;
    uint32_t rows = 0;
    uint32_t channels = 3;
    const uint8_t* pixels = nullptr;  // the band's first pixel
    size_t rowBytes = 0;
};

// Something that takes the proof band by band. Consume is called from one thread at a time,
// in row order, once for every band; Finish once after the last band of a run that succeeded.
// A run that fails stops calling and destroys the sink without Finish.
class BandSink {
public:
    virtual ~BandSink() = default;
    virtual void Consume(const InkBand& inks, const OutputBand& output) = 0;
    virtual void Finish() {}
};

}  // namespace tavproof
