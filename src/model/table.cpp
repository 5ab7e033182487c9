// TAVTable: a base space and an owned byte array of ChannelCount(base) x 256 bytes.
#include "model/table.h"

#include <algorithm>

#include "model/color_space.h"

namespace tav {

namespace {

constexpr uint32_t kEntries = 256;

uint32_t TableBytes(uint32_t space) { return ChannelCount(space) * kEntries; }

}  // namespace

TAVTable::TAVTable(const TAVTable& other) { *this = other; }

// A copy takes the base space; under a space without channels the target keeps its own data.
// A source without data for its space leaves the target without data too, so that the copy
// answers exactly what the source answers. The new array is made before anything changes:
// when memory runs out, bad_alloc leaves the target as it was.
TAVTable& TAVTable::operator=(const TAVTable& other) {
    if (this == &other) return *this;
    const uint32_t bytes = TableBytes(other.baseSpace_);
    if (bytes == 0) {
        baseSpace_ = other.baseSpace_;
        return *this;
    }
    std::unique_ptr<uint8_t[]> fresh;
    if (other.HoldsData(bytes)) {
        fresh.reset(new uint8_t[bytes]);
        other.GetIndexTable(fresh.get());
    }
    baseSpace_ = other.baseSpace_;
    data_ = std::move(fresh);
    dataSize_ = data_ ? bytes : 0;
    return *this;
}

int32_t TAVTable::SetBaseSpace(uint32_t space) {
    baseSpace_ = space;
    return 0;
}

uint32_t TAVTable::SetIndexTable(const uint8_t* source) {
    const uint32_t bytes = TableBytes(baseSpace_);
    if (bytes == 0) return 0;
    std::unique_ptr<uint8_t[]> fresh(new uint8_t[bytes]);
    std::copy_n(source, bytes, fresh.get());
    data_ = std::move(fresh);
    dataSize_ = bytes;
    return bytes;
}

uint32_t TAVTable::GetIndexTable(uint8_t* destination) const {
    const uint32_t channels = ChannelCount(baseSpace_);
    if (channels == 0) return 0;
    const uint32_t bytes = channels * kEntries;
    if (!HoldsData(bytes)) return channels;
    std::copy_n(data_.get(), bytes, destination);
    return bytes;
}

}  // namespace tav
