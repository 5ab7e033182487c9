// The engine's counted handles: profiles and transforms in one table. A handle is the slot
// index + 1 in its low 20 bits and the slot's generation in its high 12 bits; freeing a
// handle bumps the generation, freed slots are reused oldest first, and a slot whose
// generation is used up is never reused, so a stale handle never names a newer object.
// Lookups take a shared lock and hand out a shared pointer, so callers use the object
// without any lock and it outlives a concurrent final UnReference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <shared_mutex>
#include <variant>
#include <vector>

#include "host/lcms/engine_profile.h"
#include "host/lcms/engine_transform.h"

namespace tavhost {

class HandleTable {
public:
    using Object = std::variant<std::shared_ptr<const EngineProfile>, std::shared_ptr<const EngineTransform>>;

    // A new handle with one reference, or 0 when the table is full.
    uint32_t Add(Object object);
    // The live profile or transform behind a handle, or null (0, unknown, freed, other kind).
    std::shared_ptr<const EngineProfile> Profile(uint32_t handle) const;
    std::shared_ptr<const EngineTransform> Transform(uint32_t handle) const;
    // One reference more or fewer on a live handle of the kind; false (and nothing changed) otherwise.
    bool Reference(uint32_t handle, bool isProfile);
    bool UnReference(uint32_t handle, bool isProfile);

    size_t LiveProfiles() const;
    size_t LiveTransforms() const;
    uint32_t RefCount(uint32_t handle) const;
    std::map<uint32_t, uint32_t> LiveHandles() const;

private:
    static constexpr uint32_t kIndexBits = 20;
    static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
    static constexpr uint32_t kMaxSlots = kIndexMask;        // index + 1 must fit the low bits
    static constexpr uint32_t kGenerations = 1u << (32 - kIndexBits);

    struct Slot {
        uint32_t generation = 0;
        uint32_t references = 0;  // 0: free
        Object object;
    };

    static uint32_t HandleOf(uint32_t index, uint32_t generation) { return (generation << kIndexBits) | (index + 1); }
    // The live slot a handle names, or null.
    const Slot* Find(uint32_t handle) const;
    Slot* Find(uint32_t handle) { return const_cast<Slot*>(static_cast<const HandleTable*>(this)->Find(handle)); }
    static bool IsProfile(const Slot& slot) { return slot.object.index() == 0; }

    mutable std::shared_mutex mutex_;
    std::vector<Slot> slots_;
    std::deque<uint32_t> freeSlots_;
    size_t liveProfiles_ = 0;
    size_t liveTransforms_ = 0;
};

}  // namespace tavhost
