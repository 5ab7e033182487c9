/*
 * Hands out malloc blocks and records each one's address and requested size in a map. Realloc,
 * Free and Size look a pointer up there before using it, so a foreign or already freed pointer is
 * refused without being touched. Whatever is still in the map at destruction is freed.
 */
#include "host/broker/memory_blocks.h"

#include <cstdlib>

namespace tavhost {

namespace {

// malloc(0) may answer null; every block gets at least one byte so null always means failure.
size_t BytesFor(size_t size) { return size == 0 ? 1 : size; }

}  // namespace

MemoryBlocks::~MemoryBlocks() {
    for (const auto& [block, size] : sizes_) std::free(block);
}

void* MemoryBlocks::Alloc(size_t size) {
    void* block = std::malloc(BytesFor(size));
    if (block != nullptr) sizes_[block] = size;
    return block;
}

void* MemoryBlocks::Realloc(void* block, size_t size, bool* known) {
    *known = true;
    if (block == nullptr) return Alloc(size);
    const auto it = sizes_.find(block);
    if (it == sizes_.end()) {
        *known = false;
        return nullptr;
    }
    void* resized = std::realloc(block, BytesFor(size));
    if (resized == nullptr) return nullptr;
    // The old entry goes first because realloc may answer the same address; erasing after the
    // insert would then drop the live block's record.
    sizes_.erase(it);
    sizes_[resized] = size;
    return resized;
}

bool MemoryBlocks::Free(void* block) {
    const auto it = sizes_.find(block);
    if (it == sizes_.end()) return false;
    std::free(block);
    sizes_.erase(it);
    return true;
}

std::optional<size_t> MemoryBlocks::Size(void* block) const {
    const auto it = sizes_.find(block);
    if (it == sizes_.end()) return std::nullopt;
    return it->second;
}

}  // namespace tavhost
