// The engine's counted handles: profiles and transforms in one table. A handle is the slot
// index + 1 in its low 20 bits and the slot's generation in its high 12 bits; freeing a
// handle bumps the generation, freed slots are reused oldest first, and a slot whose
// generation is used up is never reused, so a stale handle never names a newer object.
//
// Counting takes no lock: a slot keeps its generation, kind and count in one atomic word,
// so a reference is taken or given back by one compare-and-swap that also checks that the
// handle is still the slot's. Only a change to a slot's object takes the exclusive lock:
// making one, and freeing one when its last reference goes. Lookups take the shared lock and
// hand out a shared pointer, so callers use the object without any lock and it outlives a
// concurrent final UnReference. Slots live in chunks that never move, so a slot can be read
// while the table grows.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <shared_mutex>
#include <variant>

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
    static constexpr uint32_t kMaxSlots = kIndexMask;  // index + 1 must fit the low bits
    static constexpr uint32_t kGenerations = 1u << (32 - kIndexBits);
    static constexpr uint32_t kChunkBits = 10;
    static constexpr uint32_t kChunkSlots = 1u << kChunkBits;
    static constexpr uint32_t kChunks = (kMaxSlots + kChunkSlots - 1) / kChunkSlots;

    // A slot's state word: generation << 33 | (is a profile) << 32 | references. A free
    // slot has no references; a retired one has the generation kGenerations, which no
    // handle carries.
    struct SlotState {
        uint64_t word;
        uint32_t References() const { return uint32_t(word); }
        bool IsProfile() const { return (word >> 32) & 1; }
        uint32_t Generation() const { return uint32_t(word >> 33); }
        static SlotState Of(uint32_t generation, bool isProfile, uint32_t references) {
            return {uint64_t(generation) << 33 | uint64_t(isProfile) << 32 | references};
        }
    };
    struct Slot {
        std::atomic<uint64_t> state{0};
        Object object;  // changed only under the exclusive lock, while no reference is held
    };

    static uint32_t HandleOf(uint32_t index, uint32_t generation) { return (generation << kIndexBits) | (index + 1); }
    static uint32_t IndexOf(uint32_t handle) { return (handle & kIndexMask) - 1; }
    // Whether a state is the live object a handle names.
    static bool Names(SlotState state, uint32_t handle) {
        return state.References() > 0 && state.Generation() == handle >> kIndexBits;
    }
    // The slot a handle's index points at, live or not; null for an index never handed out.
    Slot* SlotOf(uint32_t handle) const;
    Slot& SlotAt(uint32_t index) const { return chunks_[index >> kChunkBits][index & (kChunkSlots - 1)]; }
    // Frees a slot whose last reference is going; false if the handle stopped naming it first.
    bool FreeLastReference(Slot& slot, uint32_t handle, bool isProfile);

    mutable std::shared_mutex mutex_;
    std::array<std::unique_ptr<Slot[]>, kChunks> chunks_;
    std::atomic<uint32_t> slotCount_{0};  // slots handed out so far; published after the slot is ready
    std::deque<uint32_t> freeSlots_;
    size_t liveProfiles_ = 0;
    size_t liveTransforms_ = 0;
};

}  // namespace tavhost
