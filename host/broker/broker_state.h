// Everything a reference broker holds, behind its one lock. Shared by the broker's host-side
// members and by the procedures it hands to plug-ins; every member is used with `mutex` held.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/broker/broker_objects.h"
#include "host/broker/memory_blocks.h"
#include "host/broker/procedure_registry.h"
#include "host/broker/reference_broker.h"

namespace tavhost {

struct BrokerState {
    mutable std::mutex mutex;

    ProcedureRegistry registry;
    BrokerObjects objects;
    MemoryBlocks memory;
    std::vector<BrokerPurgeProc> purgeClients;
    uint32_t misuses = 0;

    // What watches and steers the broker; null for a broker that only serves.
    BrokerHooks* hooks = nullptr;

    // Plug-ins read it through its address without the lock, so it is written atomically.
    alignas(std::atomic_ref<uint32_t>::required_alignment) uint32_t unregisterCount = 0;

    void RecordCall(std::string_view interfaceName, std::string_view method) {
        if (hooks) hooks->OnCall(interfaceName, method);
    }
    void RecordLookup(std::string_view interfaceName, std::string_view method, std::string_view procType, bool found) {
        if (hooks) hooks->OnLookup(interfaceName, method, procType, found);
    }
    bool IsHidden(std::string_view interfaceName, std::string_view method) const {
        return hooks && hooks->HidesLookup(interfaceName, method);
    }
    void AdvanceUnregisterCount() {
        std::atomic_ref<uint32_t>(unregisterCount).fetch_add(1, std::memory_order_release);
    }
    uint32_t UnregisterCount() const { return unregisterCount; }
};

struct ReferenceBroker::State : BrokerState {};

// The bridge between the context-free procedures and the current broker.
struct BrokerProcs {
    // The current broker's state, or null.
    static BrokerState* CurrentState();
};

// The lookup procedure handed to plug-ins.
void* BrokerLookup(const char* interfaceName, const char* methodName, const char* procTypeName);
// Registers the bootstrap procedures and the Container, Error, String, Memory and Cache interfaces.
void RegisterBrokerProcedures(ProcedureRegistry& registry);

}  // namespace tavhost
