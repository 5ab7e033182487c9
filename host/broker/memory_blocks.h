// The Memory interface's blocks: malloc-based, with each block's size recorded so that
// GetBlockSize answers what was asked for and a foreign pointer is recognised. Not
// thread-safe by itself: the broker guards it with its lock.
#pragma once

#include <cstddef>
#include <map>
#include <optional>

namespace tavhost {

class MemoryBlocks {
public:
    MemoryBlocks() = default;
    ~MemoryBlocks();  // frees the blocks still allocated
    MemoryBlocks(const MemoryBlocks&) = delete;
    MemoryBlocks& operator=(const MemoryBlocks&) = delete;

    // A new block of `size` bytes (0 allowed), or null when memory is exhausted.
    void* Alloc(size_t size);
    // Resizes a block, keeping its contents; null block = Alloc. Null when memory is exhausted
    // (the block stays as it was) or the block is not one of ours (*known = false).
    void* Realloc(void* block, size_t size, bool* known);
    // Frees a block; false when it is not one of ours.
    bool Free(void* block);
    // The size asked for, or nothing for a block that is not one of ours.
    std::optional<size_t> Size(void* block) const;
    size_t LiveCount() const { return sizes_.size(); }

private:
    std::map<void*, size_t> sizes_;
};

}  // namespace tavhost
