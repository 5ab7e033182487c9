// Binding to the host broker at start-up.
#include <cstdint>

#include "broker/interface_table.h"
#include "broker/errors.h"
#include "entry/lifecycle.h"
#include "entry/process_state.h"

namespace tav {
namespace {

extern "C" void PurgeProc() { gState.purgeClients.PurgePass(); }

// A null entry makes the result false, and Bootstrap then stops before it calls through any of the
// five.
bool FetchBootstrapProcedures(HostLookupProc lookup) {
    // All five are asked for, in order, even when one is missing.
    bool complete = true;
    for (unsigned i = 0; i < 5; ++i) {
        gState.binding.bootstrap[i] = lookup(keb::kBrokerInterface, keb::kBootstrapNames[i], keb::kBootstrapNames[i]);
        complete = complete && gState.binding.bootstrap[i] != nullptr;
    }
    return complete;
}

bool ContainerStep() {
    // The marker starts at 0 and a static constructor sets it to 13, so start-up is refused until
    // the static set-up has begun.
    if (gState.setupMarker != kSetupMarker) return false;
    InterfaceTable* container = gContainerTable.Acquire();
    if (container == nullptr) return false;
    gState.primaryInstanceOffset =
        container->Get<KEBGetOffsetToPrimaryInstProc>(keb::kContainerGetOffsetToPrimaryInstance)();
    return true;
}

}  // namespace

bool Bootstrap(HostLookupProc lookup) {
    if (IsBound()) return true;
    if (lookup == nullptr) return false;
    gState.binding.lookup = lookup;
    if (!FetchBootstrapProcedures(lookup)) return false;
    gState.binding.unregisterCount =
        reinterpret_cast<KEBGetUnregisterCountAddrProc>(gState.binding.bootstrap[kBootGetUnregisterCountAddr])();
    gState.binding.ready = false;
    if (!ContainerStep()) return false;
    if (!AcquireCoreErrors()) return false;
    if (gStringTable.Acquire() == nullptr) return false;
    if (gMemoryTable.Acquire() == nullptr) return false;
    // Set only after the container, core-error, string and memory steps have succeeded, and before
    // StartPass, so the Start hooks run with ready already true.
    gState.binding.ready = true;
    if (!gState.registry.StartPass()) return false;
    // Purging is optional: with no clients nothing is registered, and when the cache table cannot
    // be had Bootstrap still succeeds.
    if (!gState.purgeClients.Empty()) {
        if (InterfaceTable* cache = gCacheTable.Acquire()) {
            cache->Get<KEBCacheAddRemoveClientPurgeProcV2>(keb::kCacheAddClientPurge)(&PurgeProc, 0);
        }
    }
    return true;
}

// Passes the same procedure and 0 that Bootstrap registered. TAVTerminate calls this before it
// runs its own last purge pass.
void UnregisterPurge() {
    if (gState.purgeClients.Empty()) return;
    if (InterfaceTable* cache = gCacheTable.Acquire()) {
        cache->Get<KEBCacheAddRemoveClientPurgeProcV2>(keb::kCacheRemoveClientPurge)(&PurgeProc, 0);
    }
}

}  // namespace tav
