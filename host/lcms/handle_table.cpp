#include "host/lcms/handle_table.h"

#include <mutex>
#include <utility>

namespace tavhost {

uint32_t HandleTable::Add(Object object) {
    const bool isProfile = object.index() == 0;
    std::unique_lock lock(mutex_);
    uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.front();
        freeSlots_.pop_front();
    } else {
        if (slots_.size() >= kMaxSlots) return 0;
        index = uint32_t(slots_.size());
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    slot.references = 1;
    slot.object = std::move(object);
    ++(isProfile ? liveProfiles_ : liveTransforms_);
    return HandleOf(index, slot.generation);
}

const HandleTable::Slot* HandleTable::Find(uint32_t handle) const {
    const uint32_t low = handle & kIndexMask;
    if (low == 0 || low > slots_.size()) return nullptr;
    const Slot& slot = slots_[low - 1];
    if (slot.references == 0 || slot.generation != handle >> kIndexBits) return nullptr;
    return &slot;
}

std::shared_ptr<const EngineProfile> HandleTable::Profile(uint32_t handle) const {
    std::shared_lock lock(mutex_);
    const Slot* slot = Find(handle);
    return slot && IsProfile(*slot) ? std::get<0>(slot->object) : nullptr;
}

std::shared_ptr<const EngineTransform> HandleTable::Transform(uint32_t handle) const {
    std::shared_lock lock(mutex_);
    const Slot* slot = Find(handle);
    return slot && !IsProfile(*slot) ? std::get<1>(slot->object) : nullptr;
}

bool HandleTable::Reference(uint32_t handle, bool isProfile) {
    std::unique_lock lock(mutex_);
    Slot* slot = Find(handle);
    if (!slot || IsProfile(*slot) != isProfile || slot->references == UINT32_MAX) return false;
    ++slot->references;
    return true;
}

bool HandleTable::UnReference(uint32_t handle, bool isProfile) {
    Object released;  // destroyed after the lock is gone: freeing lcms2 transforms takes time
    std::unique_lock lock(mutex_);
    Slot* slot = Find(handle);
    if (!slot || IsProfile(*slot) != isProfile) return false;
    if (--slot->references == 0) {
        released = std::move(slot->object);
        slot->object = Object{};
        --(isProfile ? liveProfiles_ : liveTransforms_);
        const uint32_t index = (handle & kIndexMask) - 1;
        if (++slot->generation < kGenerations) freeSlots_.push_back(index);  // else retired for good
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

uint32_t HandleTable::RefCount(uint32_t handle) const {
    std::shared_lock lock(mutex_);
    const Slot* slot = Find(handle);
    return slot ? slot->references : 0;
}

std::map<uint32_t, uint32_t> HandleTable::LiveHandles() const {
    std::shared_lock lock(mutex_);
    std::map<uint32_t, uint32_t> live;
    for (uint32_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].references > 0) live[HandleOf(i, slots_[i].generation)] = slots_[i].references;
    return live;
}

}  // namespace tavhost
