#include "broker/interface_table.h"

#include "broker/lookup.h"
#include "entry/process_state.h"

namespace tav {

bool InterfaceTable::Fill() {
    for (uint32_t slot = count_; slot-- > 0;) {
        void* proc = LookupProcedure(name_, entries_[slot].method, entries_[slot].procType);
        slots_[slot] = proc;
        if (proc == nullptr) return false;
    }
    return true;
}

InterfaceTable* InterfaceTable::Acquire() {
    // Without the broker's count there is nothing to validate a table against.
    if (gState.unregisterCount == nullptr) return nullptr;
    const uint32_t count = *gState.unregisterCount;
    if (filled_ && count == stamp_) return this;
    if (Fill()) {
        filled_ = true;
        stamp_ = count;
        return this;
    }
    slots_[0] = nullptr;
    return nullptr;
}

}  // namespace tav
