// An index table: 256 entries of bytes in a base colour space, owned and copied deeply.
#pragma once

#include <cstdint>
#include <memory>

namespace tav {

class TAVTable {
public:
    TAVTable() = default;
    TAVTable(const TAVTable& other);
    TAVTable& operator=(const TAVTable& other);
    ~TAVTable() = default;

    // Stores the code; the data stays as it is. Always 0.
    int32_t SetBaseSpace(uint32_t space);
    uint32_t GetBaseSpace() const { return baseSpace_; }
    // Copies ChannelCount(base) x 256 bytes in and answers that count; 0 and nothing read for
    // a space without channels.
    uint32_t SetIndexTable(const uint8_t* source);
    // Copies the data out and answers the byte count; 0 for a space without channels; the
    // channel count when there is no data. Data stored under a space with fewer channels than
    // the current one counts as no data: nothing is ever read past what was stored.
    uint32_t GetIndexTable(uint8_t* destination) const;

private:
    // True when the stored data covers `bytes` bytes.
    bool HoldsData(uint32_t bytes) const { return data_ != nullptr && dataSize_ >= bytes; }

    uint32_t baseSpace_ = 0;
    std::unique_ptr<uint8_t[]> data_;
    uint32_t dataSize_ = 0;  // bytes held in data_
};

}  // namespace tav
