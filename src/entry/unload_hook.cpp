#include "broker/interface_table.h"
#include "broker/errors.h"
#include "entry/lifecycle.h"
#include "entry/process_state.h"

namespace tav {

int32_t UnloadHook(LoaderReason reason) {
    if (reason != LoaderReason::kProcessDetach) return 1;
    gState.purgeClients.DetachPass();
    gState.registry.DetachPass();
    // From here on, destroying the process-wide objects must not reach a host that may be gone.
    gContainerTable.SetSlot(keb::kContainerRelease, ProcAddress(&NoOpProc));
    gStringTable.SetSlot(keb::kStringDeleteStringAtom, ProcAddress(&NoOpProc));
    StubErrorRefProcs();
    gMemoryTable.SetSlot(keb::kMemoryFree, ProcAddress(&NoOpProc));
    return 1;
}

}  // namespace tav
