// The two process-wide core-error holders, kept referenced while the library is started.
#pragma once

#include "broker/keb_error.h"

namespace tav {

extern KEB_T_NMT::CKEBError gCoreError0;
extern KEB_T_NMT::CKEBError gCoreError1;

// Fetches core errors 0 and 1 into the holders; false without the Error interface or
// when core error 0 is null.
bool AcquireCoreErrors();
// Empties both holders, giving back what they held.
void ReleaseCoreErrors();
// Points the Error table's AddRef and Release at the no-op procedure.
void StubErrorRefProcs();

}  // namespace tav
