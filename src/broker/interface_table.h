// A process-wide table of host procedures for one interface, filled by name through the broker
// and stamped with the UnregisterCount it was filled under, so that a change of that count
// makes the next acquisition fill it again.
#pragma once

#include <cstdint>

#include "broker/host_binding.h"
#include "tav/host_broker.h"

namespace tav {

class InterfaceTable {
public:
    constexpr InterfaceTable(const char* name, const TAVMethodName* entries, uint32_t count, void** slots)
        : name_(name), entries_(entries), count_(count), slots_(slots) {}
    InterfaceTable(const InterfaceTable&) = delete;
    InterfaceTable& operator=(const InterfaceTable&) = delete;

    // The table, current for the broker's UnregisterCount, or null when a procedure is missing
    // before readiness or while unbound. After readiness a missing procedure throws CKEBError.
    InterfaceTable* Acquire();

    // Looks every entry up, last entry first; false at the first missing one.
    bool Fill();

    const char* Name() const { return name_; }
    uint32_t Count() const { return count_; }
    const TAVMethodName& Entry(uint32_t slot) const { return entries_[slot]; }
    void* Slot(uint32_t slot) const { return slots_[slot]; }
    void SetSlot(uint32_t slot, void* proc) { slots_[slot] = proc; }
    bool IsFilled() const { return filled_; }
    uint32_t Stamp() const { return stamp_; }

    // The procedure in a slot, as its own type.
    template <class Proc>
    Proc Get(uint32_t slot) const {
        return reinterpret_cast<Proc>(slots_[slot]);
    }
    template <class Proc>
    Proc Get(TAVProcedureSlot<Proc> slot) const {
        return Get<Proc>(slot.index);
    }

private:
    const char* name_;
    const TAVMethodName* entries_;
    uint32_t count_;
    void** slots_;
    bool filled_ = false;  // never filled completely yet
    uint32_t stamp_ = 0;
};

// An InterfaceTable with its own slot storage, constant-initialised so that it exists before
// any dynamic initialisation of the library runs.
template <uint32_t N>
class FixedInterfaceTable : public InterfaceTable {
public:
    constexpr FixedInterfaceTable(const char* name, const TAVMethodName (&entries)[N])
        : InterfaceTable(name, entries, N, storage_) {}

private:
    void* storage_[N] = {};
};

// The broker interfaces the library acquires, as process-wide tables.
extern constinit FixedInterfaceTable<16> gContainerTable;
extern constinit FixedInterfaceTable<8> gErrorTable;
extern constinit FixedInterfaceTable<4> gStringTable;
extern constinit FixedInterfaceTable<4> gMemoryTable;
extern constinit FixedInterfaceTable<19> gCacheTable;

// The procedure that does nothing, for slots that must not reach the host.
extern "C" void NoOpProc(void*);


}  // namespace tav
