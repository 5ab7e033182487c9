// An image of ink channels in memory, as the overprint transform reads it: the four process
// channels (cyan, magenta, yellow, black) first, then the spot channels. Every channel is
// described by where its first sample lies and its strides, so interleaved and planar
// storage look alike. Samples are 8 or 16 bits, native order, 0 = no ink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavproof {

struct ImageChannel {
    std::string name;
    std::string source;               // the file it came from, for messages
    const uint8_t* origin = nullptr;  // the sample of pixel (0, 0)
    uint32_t pixelStride = 0;         // bytes from one pixel to the next in a row
    uint32_t rowStride = 0;           // bytes from one row to the next
};

constexpr size_t kProcessChannelCount = 4;
// Names of the process channels, in channel order.
extern const char* const kProcessChannelNames[kProcessChannelCount];

class ChannelImage {
public:
    ChannelImage(uint32_t width, uint32_t height, uint32_t bitsPerSample);
    ChannelImage(ChannelImage&&) noexcept = default;
    ChannelImage& operator=(ChannelImage&&) noexcept = default;

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t BitsPerSample() const { return bits_; }
    uint32_t BytesPerSample() const { return bits_ / 8; }

    // A zeroed buffer of `bytes` bytes that lives as long as the image.
    uint8_t* AddBuffer(size_t bytes);
    // A zeroed plane of one sample a pixel, channel-sized.
    uint8_t* AddPlane();
    void AddChannel(ImageChannel channel);
    // A plane of no ink everywhere, made once and shared.
    ImageChannel NoInkChannel(const std::string& name);

    const std::vector<ImageChannel>& Channels() const { return channels_; }
    // The spot channels' names, in channel order.
    std::vector<std::string> SpotNames() const;

private:
    uint32_t width_;
    uint32_t height_;
    uint32_t bits_;
    std::vector<std::unique_ptr<uint8_t[]>> buffers_;
    std::vector<ImageChannel> channels_;
    const uint8_t* noInkPlane_ = nullptr;
};

// The widest and tallest PNG libpng writes; a larger input fails at once, not after the work.
constexpr uint64_t kMaxPngSide = 1000000;

// Throws a RunError naming `culprit` unless an image of this size can be held (each
// dimension within the descriptor's 32-bit words, the whole within a sane memory size) and
// written as a PNG.
void CheckImageSize(const std::string& culprit, uint64_t width, uint64_t height, uint64_t samplesPerPixel,
                    uint64_t bytesPerSample);

}  // namespace tavproof
