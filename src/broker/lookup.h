// The lookup policy: quiet null before readiness, a thrown CKEBError after it.
#pragma once

namespace tav {

// The procedure registered under the triple. Null while unbound, or when the broker lacks it
// before readiness; once ready a missing procedure throws KEB_T_NMT::CKEBError.
void* LookupProcedure(const char* interfaceName, const char* methodName, const char* procTypeName);

}  // namespace tav
