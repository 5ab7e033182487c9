// The library's process-wide lifecycle state. Unprotected by design: start-up, shut-down and
// unload must not overlap.
#pragma once

#include <cstdint>

#include "entry/client_registry.h"
#include "tav/host_broker.h"

namespace tav {

enum BootstrapSlot : unsigned {
    kBootReportError = 0,
    kBootRegisterProcAddress = 1,
    kBootUnregisterInterface = 2,
    kBootGetUnregisterCountAddr = 3,
    kBootIsMultiThreaded = 4,
};

struct ProcessState {
    HostLookupProc lookup = nullptr;  // non-null while bound
    void* bootstrap[5] = {};
    const volatile uint32_t* unregisterCount = nullptr;
    bool ready = false;          // core broker interfaces and core errors in hand
    int32_t setupMarker = 0;     // 13 once the static set-up has run
    int32_t primaryInstanceOffset = 0;
    ClientRegistry registry;
    PurgeClientList purgeClients;
};

extern constinit ProcessState gState;

inline bool IsBound() { return gState.lookup != nullptr; }

}  // namespace tav
