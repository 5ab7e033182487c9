// The library's process-wide objects, all defined in this one file so that they are built in
// this order at load and destroyed in the reverse order at unload. The last object's
// destructor is the unload hook: it runs first when the library leaves the process, both at
// dlclose and at exit, before any other object here is destroyed.
#include "broker/interface_table.h"
#include "broker/errors.h"
#include "broker/registry_nodes.h"
#include "entry/lifecycle.h"
#include "entry/process_state.h"

namespace tav {
namespace {

struct SetupMarker {
    SetupMarker() {
        gState.setupMarker = kSetupMarker;
        gContainerTable.SetSlot(keb::kContainerRelease, ProcAddress(&NoOpProc));
    }
};
SetupMarker gSetupMarker;

InstanceList gFirstInstances;
InstanceListNode gFirstInstanceNode(gFirstInstances);
InstanceList gSecondInstances;
InstanceListNode gSecondInstanceNode(gSecondInstances);
InstanceList gThirdInstances;
InstanceListNode gThirdInstanceNode(gThirdInstances);
MethodSetNode gDataStoreNode(keb::kDataStoreMethods);
MethodSetNode gDataBlockStreamNode(keb::kDataBlockStreamMethods);

}  // namespace

KEB_T_NMT::CKEBError gCoreError0;
KEB_T_NMT::CKEBError gCoreError1;

namespace {

struct ErrorRefStubs {
    ErrorRefStubs() { StubErrorRefProcs(); }
};
ErrorRefStubs gErrorRefStubs;

struct LoaderNotifier {
    LoaderNotifier() { UnloadHook(LoaderReason::kProcessAttach); }
    ~LoaderNotifier() { UnloadHook(LoaderReason::kProcessDetach); }
};
LoaderNotifier gLoaderNotifier;

}  // namespace
}  // namespace tav
