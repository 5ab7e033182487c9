// The three exported functions.
#include "broker/errors.h"
#include "entry/lifecycle.h"
#include "entry/process_state.h"
#include "model/provided_interfaces.h"
#include "transform/transform_interface.h"
#include "tav/tav.h"

namespace tav {
void UnregisterPurge();
}  // namespace tav

extern "C" __attribute__((visibility("default"))) uint32_t TAVGetVersion(void) { return tav::kVersion; }

extern "C" __attribute__((visibility("default"))) int32_t TAVInitialize(HostLookupProc lookup) {
    try {
        if (!tav::Bootstrap(lookup)) return 0;
        // Each registration is tried only if the ones before it succeeded.
        const bool registered = tav::RegisterSpotColorInterface() && tav::RegisterProfileInterface() &&
                                tav::RegisterTableInterface() && tav::RegisterTransformInterface() &&
                                tav::RegisterUtilsInterface();
        return registered ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" __attribute__((visibility("default"))) void TAVTerminate(void) {
    try {
        if (!tav::IsBound()) return;
        tav::UnregisterPurge();
        tav::gState.purgeClients.PurgePass();
        tav::gState.registry.StopPass();
        tav::ReleaseCoreErrors();
        tav::gState.binding.lookup = nullptr;
    } catch (...) {
        // Steps after the one that threw are not done; the library stays bound.
    }
}
