// An image in memory with one of three layouts, for feeding ApplyGeneral: samples are set and
// read by (x, y, channel) whatever the layout, and Descriptor() describes it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "tav/records.h"

namespace lcmstest {

enum class Layout {
    Interleaved,  // channels side by side, rows back to back
    Planar,       // one plane per channel, padded rows
    Padded,       // interleaved with an unused sample per pixel and odd row padding (unaligned 16-bit)
};

class TestImage {
public:
    TestImage(Layout layout, uint32_t channels, uint32_t bits, uint32_t width, uint32_t rows)
        : layout_(layout), channels_(channels), bytes_(bits / 8), width_(width), rows_(rows) {
        switch (layout) {
            case Layout::Interleaved:
                pixelStride_ = channels * bytes_;
                rowStride_ = width * pixelStride_;
                break;
            case Layout::Planar:
                pixelStride_ = bytes_;
                rowStride_ = width * bytes_ + 6;
                planeStride_ = rowStride_ * rows + 10;
                break;
            case Layout::Padded:
                pixelStride_ = (channels + 1) * bytes_;
                rowStride_ = width * pixelStride_ + 3;
                break;
        }
        const size_t size = layout == Layout::Planar ? planeStride_ * channels : rowStride_ * rows;
        data_.assign(size + 1, 0xA5);  // filler, so untouched bytes are recognisable
    }

    uint32_t Width() const { return width_; }
    uint32_t Rows() const { return rows_; }

    void Set(uint32_t x, uint32_t y, uint32_t c, uint16_t value) {
        uint8_t* p = At(x, y, c);
        if (bytes_ == 1) *p = uint8_t(value);
        else std::memcpy(p, &value, 2);
    }
    uint16_t Get(uint32_t x, uint32_t y, uint32_t c) const {
        const uint8_t* p = const_cast<TestImage*>(this)->At(x, y, c);
        if (bytes_ == 1) return *p;
        uint16_t value;
        std::memcpy(&value, p, 2);
        return value;
    }
    // All samples in (y, x, c) order, whatever the layout.
    std::vector<uint16_t> Samples() const {
        std::vector<uint16_t> samples;
        for (uint32_t y = 0; y < rows_; ++y)
            for (uint32_t x = 0; x < width_; ++x)
                for (uint32_t c = 0; c < channels_; ++c) samples.push_back(Get(x, y, c));
        return samples;
    }
    const std::vector<uint8_t>& Bytes() const { return data_; }

    // Rows [firstRow, firstRow + rowCount) as a descriptor of their own.
    EngineBufferDescriptor Descriptor(uint32_t firstRow = 0, uint32_t rowCount = UINT32_MAX) {
        EngineBufferDescriptor d{};
        d.channelCount = channels_;
        d.header[0] = width_;
        d.header[1] = rowCount == UINT32_MAX ? rows_ - firstRow : rowCount;
        d.header[2] = bytes_ * 8;
        for (uint32_t c = 0; c < channels_; ++c) {
            TAVSetChannelAddress(d.channels[c], At(0, firstRow, c));
            d.channels[c].words[2] = uint32_t(pixelStride_);
            d.channels[c].words[3] = uint32_t(rowStride_);
        }
        return d;
    }

private:
    uint8_t* At(uint32_t x, uint32_t y, uint32_t c) {
        if (layout_ == Layout::Planar) return data_.data() + c * planeStride_ + y * rowStride_ + x * pixelStride_;
        return data_.data() + y * rowStride_ + x * pixelStride_ + c * bytes_;
    }

    Layout layout_;
    uint32_t channels_;
    uint32_t bytes_;
    uint32_t width_;
    uint32_t rows_;
    size_t pixelStride_ = 0;
    size_t rowStride_ = 0;
    size_t planeStride_ = 0;
    std::vector<uint8_t> data_;
};

}  // namespace lcmstest
