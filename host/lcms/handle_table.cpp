/*
 * Keeps profiles and transforms in chunked slots and names them by handles that go stale once
 * freed. Add fills a slot under the exclusive lock, Reference and UnReference adjust the count in
 * its state word, and an UnReference that finds one reference left hands over to
 * FreeLastReference, which empties the slot and queues it for reuse. Profile and Transform copy
 * the shared pointer under the shared lock, so neither Add nor FreeLastReference can change the
 * object meanwhile.
 */
#include "host/lcms/handle_table.h"

#include <mutex>
#include <utility>

namespace tavhost {

uint32_t HandleTable::Add(Object object) {
    // The profile is the variant's first alternative; std::get<0> and std::get<1> in the lookups
    // depend on the same order.
    const bool isProfile = object.index() == 0;
    std::unique_lock lock(mutex_);
    const uint32_t count = slotCount_.load(std::memory_order_relaxed);
    const bool reuse = !freeSlots_.empty();
    const uint32_t index = reuse ? freeSlots_.front() : count;
    if (!reuse) {
        // Limits fresh slots to 1,048,575, the largest index + 1 that 20 bits hold. Freed slots
        // can still be reused once this limit is reached.
        if (count >= kMaxSlots) return 0;
        auto& chunk = chunks_[index >> kChunkBits];
        // A chunk holds 1024 slots, so index 2500 lies in chunk 2 at position 452.
        if (!chunk) chunk = std::make_unique<Slot[]>(kChunkSlots);
    }
    Slot& slot = SlotAt(index);
    // A fresh slot starts at generation 0; a reused one already carries the raised generation that
    // FreeLastReference left in it.
    const uint32_t generation = SlotState{slot.state.load(std::memory_order_relaxed)}.Generation();
    slot.object = std::move(object);
    slot.state.store(SlotState::Of(generation, isProfile, 1).word, std::memory_order_release);
    if (reuse) freeSlots_.pop_front();
    else slotCount_.store(count + 1, std::memory_order_release);  // the slot is ready before it can be found
    ++(isProfile ? liveProfiles_ : liveTransforms_);
    // Index 4 at generation 3 gives 0x300005.
    return HandleOf(index, generation);
}

HandleTable::Slot* HandleTable::SlotOf(uint32_t handle) const {
    const uint32_t low = handle & kIndexMask;
    // The acquire pairs with the release in Add, so an index within the count has its chunk in
    // place even for callers that hold no lock.
    if (low == 0 || low > slotCount_.load(std::memory_order_acquire)) return nullptr;
    return &SlotAt(low - 1);
}

std::shared_ptr<const EngineProfile> HandleTable::Profile(uint32_t handle) const {
    std::shared_lock lock(mutex_);
    const Slot* slot = SlotOf(handle);
    if (!slot) return nullptr;
    const SlotState state{slot->state.load(std::memory_order_acquire)};
    return Names(state, handle) && state.IsProfile() ? std::get<0>(slot->object) : nullptr;
}

std::shared_ptr<const EngineTransform> HandleTable::Transform(uint32_t handle) const {
    std::shared_lock lock(mutex_);
    const Slot* slot = SlotOf(handle);
    if (!slot) return nullptr;
    const SlotState state{slot->state.load(std::memory_order_acquire)};
    return Names(state, handle) && !state.IsProfile() ? std::get<1>(slot->object) : nullptr;
}

bool HandleTable::Reference(uint32_t handle, bool isProfile) {
    Slot* slot = SlotOf(handle);
    if (!slot) return false;
    uint64_t word = slot->state.load(std::memory_order_acquire);
    for (;;) {
        const SlotState state{word};
        // A full count is refused because one more would carry out of the low 32 bits into the
        // kind bit.
        if (!Names(state, handle) || state.IsProfile() != isProfile || state.References() == UINT32_MAX)
            return false;
        // A failed swap reloads `word`, so the loop checks the handle again before retrying; it
        // may have been freed in between.
        if (slot->state.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            return true;
    }
}

bool HandleTable::UnReference(uint32_t handle, bool isProfile) {
    Slot* slot = SlotOf(handle);
    if (!slot) return false;
    uint64_t word = slot->state.load(std::memory_order_acquire);
    for (;;) {
        const SlotState state{word};
        if (!Names(state, handle) || state.IsProfile() != isProfile) return false;
        // The count is never lowered to zero here, since the object has to be released together
        // with it under the lock.
        if (state.References() == 1) return FreeLastReference(*slot, handle, isProfile);
        if (slot->state.compare_exchange_weak(word, word - 1, std::memory_order_acq_rel, std::memory_order_acquire))
            return true;
    }
}

bool HandleTable::FreeLastReference(Slot& slot, uint32_t handle, bool isProfile) {
    Object released;  // destroyed after the lock is gone: freeing lcms2 transforms takes time
    std::unique_lock lock(mutex_);
    // Counting goes on without the lock, so the count may have moved since it was read.
    uint64_t word = slot.state.load(std::memory_order_acquire);
    for (;;) {
        const SlotState state{word};
        if (!Names(state, handle) || state.IsProfile() != isProfile) return false;
        const bool last = state.References() == 1;
        // One swap clears the count and raises the generation, so the old handle stops matching at
        // once and a late Reference on it fails.
        const uint64_t next = last ? SlotState::Of(state.Generation() + 1, false, 0).word : word - 1;
        if (!slot.state.compare_exchange_weak(word, next, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        // Another thread added a reference before the swap, so this call took just one off and the
        // object stays.
        if (!last) return true;
        released = std::move(slot.object);
        slot.object = Object{};
        --(isProfile ? liveProfiles_ : liveTransforms_);
        // Generation 4095 is the last that fits a handle's 12 bits. A slot freed at 4095 moves to
        // 4096 and is not queued.
        if (state.Generation() + 1 < kGenerations) freeSlots_.push_back(IndexOf(handle));  // else retired for good
        break;
    }
    lock.unlock();
    return true;
}

size_t HandleTable::LiveProfiles() const {
    std::shared_lock lock(mutex_);
    return liveProfiles_;
}

size_t HandleTable::LiveTransforms() const {
    std::shared_lock lock(mutex_);
    return liveTransforms_;
}

// Reads the count without a lock, so it may be out of date by the time the caller sees it.
uint32_t HandleTable::RefCount(uint32_t handle) const {
    const Slot* slot = SlotOf(handle);
    if (!slot) return 0;
    const SlotState state{slot->state.load(std::memory_order_acquire)};
    return Names(state, handle) ? state.References() : 0;
}

std::map<uint32_t, uint32_t> HandleTable::LiveHandles() const {
    std::shared_lock lock(mutex_);
    std::map<uint32_t, uint32_t> live;
    const uint32_t count = slotCount_.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i) {
        const SlotState state{SlotAt(i).state.load(std::memory_order_acquire)};
        // The lock keeps objects from being added or freed during the walk, but other counts can
        // still move, so the map is not a snapshot of one instant. Handle and count of an entry
        // come from a single load and agree.
        if (state.References() > 0) live[HandleOf(i, state.Generation())] = state.References();
    }
    return live;
}

}  // namespace tavhost
