/*
 * Defines the broker interface tables and keeps them current. Acquire compares the count a table
 * was filled under with the broker's present one and, when they differ, has Fill look up the
 * procedures again.
 */
#include "broker/interface_table.h"

#include "broker/host_binding.h"

namespace tav {

constinit FixedInterfaceTable<16> gContainerTable(keb::kContainerInterface, keb::kContainerMethods);
constinit FixedInterfaceTable<8> gErrorTable(keb::kErrorInterface, keb::kErrorMethods);
constinit FixedInterfaceTable<4> gStringTable(keb::kStringInterface, keb::kStringMethods);
constinit FixedInterfaceTable<4> gMemoryTable(keb::kMemoryInterface, keb::kMemoryMethods);
constinit FixedInterfaceTable<19> gCacheTable(keb::kCacheInterface, keb::kCacheMethods);

extern "C" void NoOpProc(void*) {}

bool InterfaceTable::Fill() {
    // The test comes before the decrement, so four entries are visited as 3, 2, 1, 0 without the
    // unsigned index wrapping inside the body.
    for (uint32_t slot = count_; slot-- > 0;) {
        void* proc = LookupProcedure(name_, entries_[slot].method, entries_[slot].procType);
        slots_[slot] = proc;
        if (proc == nullptr) return false;
    }
    return true;
}

InterfaceTable* InterfaceTable::Acquire() {
    // Without the broker's count there is nothing to validate a table against.
    const volatile uint32_t* unregisterCount = HostBindingState().unregisterCount;
    if (unregisterCount == nullptr) return nullptr;
    // Read once, before filling: if the count changes during Fill, the older stamp makes the next
    // Acquire fill again.
    const uint32_t count = *unregisterCount;
    if (filled_ && count == stamp_) return this;
    if (Fill()) {
        filled_ = true;
        stamp_ = count;
        return this;
    }
    // Slot 0 is looked up last, so after an earlier miss it would still hold the previous fill's
    // procedure.
    slots_[0] = nullptr;
    return nullptr;
}

}  // namespace tav
