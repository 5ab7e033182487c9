/*
 * Supplies bands of ink rows from an image in memory, and gathers any source's bands into one
 * image. ImageSource only shifts pointers into its own samples, so it must outlive the bands it
 * fills. ReadWholeImage goes the other way and copies, so its result does not depend on the
 * source's band storage.
 */
#include "ink_source.h"

#include <algorithm>
#include <cstring>

#include "tool_error.h"

namespace tavproof {

uint8_t* InkRows::Buffer(size_t index, size_t bytes) {
    // Growing the outer list moves the inner vectors and leaves their storage in place, so
    // pointers to other buffers stay valid. Asking for more bytes at the same index may move that
    // buffer.
    if (buffers_.size() <= index) buffers_.resize(index + 1);
    std::vector<uint8_t>& buffer = buffers_[index];
    if (buffer.size() < bytes) buffer.resize(bytes);
    return buffer.data();
}

ImageSource::ImageSource(ChannelImage image, std::string name) : image_(std::move(image)), name_(std::move(name)) {}

void ImageSource::ReadRows(uint32_t firstRow, uint32_t rows, InkRows& band) {
    // Added in 64 bits, since a 32-bit sum could wrap around and pass the test.
    if (uint64_t(firstRow) + rows > image_.Height())
        throw RunError(name_ + ": rows " + std::to_string(firstRow) + ".." + std::to_string(uint64_t(firstRow) + rows - 1) +
                       " lie outside the image");
    band.channels = image_.Channels();
    // Moves each origin to the band's first row: row 64 with a stride of 1000 starts 64000 bytes
    // in.
    for (ImageChannel& channel : band.channels) channel.origin += size_t(firstRow) * channel.rowStride;
}

ChannelImage ReadWholeImage(InkSource& source, uint32_t bandRows) {
    ChannelImage image(source.Width(), source.Height(), source.BitsPerSample());
    const size_t rowBytes = size_t(source.Width()) * image.BytesPerSample();
    std::vector<uint8_t*> planes;
    for (const ImageChannel& channel : source.Channels()) {
        planes.push_back(image.AddPlane());
        ImageChannel whole = channel;
        whole.origin = planes.back();
        // The copy is packed one plane per channel, so the source's own strides are replaced.
        whole.pixelStride = image.BytesPerSample();
        whole.rowStride = uint32_t(rowBytes);
        image.AddChannel(whole);
    }
    InkRows band;
    // A band of 0 rows would never advance the loop below.
    bandRows = std::max(1u, bandRows);
    for (uint32_t top = 0; top < source.Height(); top += bandRows) {
        // The last band may be shorter: 150 rows in bands of 64 are read as 64, 64 and 22.
        const uint32_t rows = std::min(bandRows, source.Height() - top);
        source.ReadRows(top, rows, band);
        for (size_t c = 0; c < planes.size(); ++c) {
            const ImageChannel& from = band.channels.at(c);
            for (uint32_t y = 0; y < rows; ++y) {
                const uint8_t* in = from.origin + size_t(y) * from.rowStride;
                uint8_t* out = planes[c] + size_t(top + y) * rowBytes;
                // Packed samples are copied a row at a time; interleaved ones, such as 8-bit
                // samples 4 bytes apart, are picked out singly.
                if (from.pixelStride == image.BytesPerSample()) {
                    std::memcpy(out, in, rowBytes);
                } else {
                    for (uint32_t x = 0; x < source.Width(); ++x)
                        std::memcpy(out + size_t(x) * image.BytesPerSample(), in + size_t(x) * from.pixelStride,
                                    image.BytesPerSample());
                }
            }
        }
    }
    return image;
}

}  // namespace tavproof
