// The library's process-wide lifecycle state. Unprotected by design: start-up, shut-down and
// unload must not overlap. The broker glue sees the binding part through HostBindingState()
// and the registry through ProcessRegistry(), both defined beside this state.
#pragma once

#include <cstdint>

#include "broker/host_binding.h"
#include "broker/registry_nodes.h"

namespace tav {

struct ProcessState {
    HostBinding binding;
    int32_t setupMarker = 0;  // 13 once the static set-up has run
    int32_t primaryInstanceOffset = 0;
    ClientRegistry registry;
    PurgeClientList purgeClients;
};

extern constinit ProcessState gState;

}  // namespace tav
