/*
 * Hands a list of procedures to the host one by one, through the registration procedure in
 * gState's bootstrap slots.
 */
#include "broker/register_procedures.h"

#include "entry/process_state.h"

namespace tav {

bool RegisterProcedures(const char* interfaceName, const ProvidedProcedure* list, uint32_t count) {
    const auto registerProc = reinterpret_cast<KEBRegisterProcAddressProc>(gState.bootstrap[kBootRegisterProcAddress]);
    if (registerProc == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) {
        // The first zero result ends the loop; an empty list succeeds.
        if (registerProc(interfaceName, list[i].method, list[i].procType, list[i].proc) == 0) return false;
    }
    return true;
}

}  // namespace tav
