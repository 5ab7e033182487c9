/*
 * Stores ink channels as views, a pointer and strides, into heap buffers that the image owns.
 * Moving the image keeps those pointers valid, because the unique_ptrs move and the arrays stay
 * put. The constructor does not call CheckImageSize, so a size from outside is to be checked
 * before planes are added.
 */
#include "channel_image.h"

#include "tool_error.h"

namespace tavproof {

const char* const kProcessChannelNames[kProcessChannelCount] = {"Cyan", "Magenta", "Yellow", "Black"};

ChannelImage::ChannelImage(uint32_t width, uint32_t height, uint32_t bitsPerSample)
    : width_(width), height_(height), bits_(bitsPerSample) {}

uint8_t* ChannelImage::AddBuffer(size_t bytes) {
    buffers_.push_back(std::make_unique<uint8_t[]>(bytes));  // value-initialised: zero
    return buffers_.back().get();
}

// The cast comes first so that the product is formed in size_t, not in 32 bits.
uint8_t* ChannelImage::AddPlane() { return AddBuffer(size_t(width_) * height_ * BytesPerSample()); }

void ChannelImage::AddChannel(ImageChannel channel) { channels_.push_back(std::move(channel)); }

// Only returns the channel; the caller still has to add it. Later calls reuse the same plane, so
// ink written there would show in every channel made this way.
ImageChannel ChannelImage::NoInkChannel(const std::string& name) {
    if (!noInkPlane_) noInkPlane_ = AddPlane();
    return {name, "", noInkPlane_, BytesPerSample(), width_ * BytesPerSample()};
}

std::vector<std::string> ChannelImage::SpotNames() const {
    std::vector<std::string> names;
    for (size_t i = kProcessChannelCount; i < channels_.size(); ++i) names.push_back(channels_[i].name);
    return names;
}

void CheckImageSize(const std::string& culprit, uint64_t width, uint64_t height, uint64_t samplesPerPixel,
                    uint64_t bytesPerSample) {
    // 2^28 pixels (16 k x 16 k) a channel, and 16 GiB in all, keep every row stride within 32 bits.
    constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
    constexpr uint64_t kMaxBytes = uint64_t(1) << 34;
    if (width == 0 || height == 0) throw RunError(culprit + ": the image is empty (0 pixels)");
    if (width > kMaxPngSide || height > kMaxPngSide)
        throw RunError(culprit + ": the image is " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels; a PNG preview is at most " + std::to_string(kMaxPngSide) + " pixels a side");
    // A 16384 x 16384 image is just allowed, at up to 64 bytes a pixel (32 channels of 16 bits);
    // 20000 x 20000 passes the side limit but exceeds 2^28 pixels.
    if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels ||
        width * height * samplesPerPixel * bytesPerSample > kMaxBytes)
        throw RunError(culprit + ": the image is too large (" + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels, " + std::to_string(samplesPerPixel) + " channels)");
}

}  // namespace tavproof
