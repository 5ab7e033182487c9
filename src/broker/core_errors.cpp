/*
 * Fills and empties the two process-wide error holders through the Error table, which must be
 * acquired before an error can be fetched.
 */
#include "broker/core_errors.h"

#include "broker/broker_tables.h"

namespace tav {

using KEB_T_NMT::CKEBError;

bool AcquireCoreErrors() {
    if (gErrorTable.Acquire() == nullptr) return false;
    gCoreError0 = CKEBError::FromCoreError(0);
    gCoreError1 = CKEBError::FromCoreError(1);
    // Error 0 alone decides the result; a null error 1 still counts as success.
    return gCoreError0.Handle() != nullptr;
}

void ReleaseCoreErrors() {
    gCoreError0 = CKEBError();
    gCoreError1 = CKEBError();
}

void StubErrorRefProcs() {
    gErrorTable.SetSlot(keb::kErrorAddRef, ProcAddress(&NoOpProc));
    gErrorTable.SetSlot(keb::kErrorRelease, ProcAddress(&NoOpProc));
}

}  // namespace tav
