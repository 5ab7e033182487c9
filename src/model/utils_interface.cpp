// TAVUtilsInterface: IsValidProfile, which reaches the library's own TAVProfileInterface
// through the broker as any host would.
#include <iterator>

#include "model/provided_interfaces.h"
#include "model/provided_entry.h"
#include "tav/codes.h"
#include "tav/provided.h"

namespace tav {

namespace {

// Refilled whenever the broker's UnregisterCount has changed since the last fill.
constinit FixedInterfaceTable<std::size(kProfileMethods)> gProfileInterfaceTable{kProfileInterface,
                                                                                 kProfileMethods};

// The procedures have C language linkage, as the host calls them.
extern "C" {

// 0 also when the interface cannot be had quietly (unbound, or before readiness); once the
// library is ready a missing procedure raises CKEBError in the lookup, which passes on to the
// host like every exception of a provided procedure.
int32_t IsValidProfile(void* const* profileReference) {
    if (profileReference == nullptr) return 0;
    const InterfaceTable* profiles = gProfileInterfaceTable.Acquire();
    if (profiles == nullptr) return 0;
    void* const profile = *profileReference;
    if (profile == nullptr) return 0;
    const int32_t type = profiles->Get(kProfileGetTypeSlot)(profile);
    return (type == kProfileProcess || type == kProfileProcessSpot || type == kProfileSpot) ? 1 : 0;
}

}  // extern "C"

}  // namespace

bool RegisterUtilsInterface() {
    const ProvidedProcedure procedures[] = {TAV_UTILS_PROCEDURES(TAV_PROVIDED_PROCEDURE)};
    return RegisterProcedures(kUtilsInterface, procedures);
}

}  // namespace tav
