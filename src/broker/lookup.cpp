/*
 * Finds host procedures through the lookup procedure in gState, with the readiness flag choosing
 * between null and an exception for a miss.
 */
#include "broker/lookup.h"

#include "broker/keb_error.h"
#include "entry/process_state.h"

namespace tav {

void* LookupProcedure(const char* interfaceName, const char* methodName, const char* procTypeName) {
    if (!IsBound()) return nullptr;
    void* proc = gState.lookup(interfaceName, methodName, procTypeName);
    if (proc != nullptr || !gState.ready) return proc;
    throw KEB_T_NMT::CKEBError::FromNewError("", "KEB", 0, 0, 0);
}

}  // namespace tav
