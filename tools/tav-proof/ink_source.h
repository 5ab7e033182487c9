// Where a proof's inks come from, read band by band: a CMYK TIFF with spot channels, a set of
// separation files read in lockstep, or an image already in memory (the chart). A source
// names its channels up front (the four process inks first, then the spot inks) and fills
// a band of rows on request, so that a proof holds only the rows in flight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channel_image.h"

namespace tavproof {

// One band of every channel of a source. The storage stays with the band from one read to
// the next, so a run allocates it once; a source lays its channels out as it likes.
class InkRows {
public:
    // The index-th buffer of this band, at least `bytes` long; kept, and grown, from band to
    // band. Its contents are whatever the last band left there.
    uint8_t* Buffer(size_t index, size_t bytes);

    // Every channel of the source, in the source's order; a channel's origin is the sample
    // of the band's first pixel.
    std::vector<ImageChannel> channels;

private:
    std::vector<std::vector<uint8_t>> buffers_;
};

class InkSource {
public:
    virtual ~InkSource() = default;

    // The file the proof comes from (the first one for separations), or "chart", for messages.
    virtual const std::string& Name() const = 0;
    virtual uint32_t Width() const = 0;
    virtual uint32_t Height() const = 0;
    // 8 or 16; every channel has the same depth.
    virtual uint32_t BitsPerSample() const = 0;
    // Name and source file of every channel (C, M, Y, K, then the spot inks); no samples.
    virtual const std::vector<ImageChannel>& Channels() const = 0;

    // Fills `band` with rows [firstRow, firstRow + rows); throws a RunError naming the file.
    // Called from one thread at a time. Bands come in row order for the best speed; a source
    // can be read again from any row (a TIFF then decodes again from the start of a strip).
    virtual void ReadRows(uint32_t firstRow, uint32_t rows, InkRows& band) = 0;
};

// A source over an image in memory: a band is a view into the image, nothing is copied.
class ImageSource final : public InkSource {
public:
    ImageSource(ChannelImage image, std::string name);

    const std::string& Name() const override { return name_; }
    uint32_t Width() const override { return image_.Width(); }
    uint32_t Height() const override { return image_.Height(); }
    uint32_t BitsPerSample() const override { return image_.BitsPerSample(); }
    const std::vector<ImageChannel>& Channels() const override { return image_.Channels(); }
    void ReadRows(uint32_t firstRow, uint32_t rows, InkRows& band) override;

    const ChannelImage& Image() const { return image_; }

private:
    ChannelImage image_;
    std::string name_;
};

// Reads a whole source into memory, `bandRows` rows at a time, one plane per channel.
ChannelImage ReadWholeImage(InkSource& source, uint32_t bandRows = 64);

}  // namespace tavproof
