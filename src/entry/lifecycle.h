// Start-up, shut-down and the unload hook.
#pragma once

#include <cstdint>

#include "tav/host_broker.h"

namespace tav {

constexpr int32_t kSetupMarker = 13;

// Loader notifications the unload hook receives.
enum class LoaderReason : uint32_t { kProcessAttach = 1, kProcessDetach = 0 };

// Binds the library to the broker and readies it; false on any failure (may throw).
bool Bootstrap(HostLookupProc lookup);
// Acts on process detach only: detaches every client and points the host's release
// procedures in the library's tables at the no-op. Always answers 1.
int32_t UnloadHook(LoaderReason reason);

}  // namespace tav
