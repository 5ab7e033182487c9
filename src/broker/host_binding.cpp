/*
 * Looks procedures up by name in the host and registers provided ones with it, both through the
 * binding that HostBindingState() returns.
 */
#include "broker/host_binding.h"

#include "broker/errors.h"

namespace tav {

void* LookupProcedure(const char* interfaceName, const char* methodName, const char* procTypeName) {
    const HostBinding& binding = HostBindingState();
    if (binding.lookup == nullptr) return nullptr;
    void* proc = binding.lookup(interfaceName, methodName, procTypeName);
    if (proc != nullptr || !binding.ready) return proc;
    // Making this error calls through gErrorTable, so that table has to be filled before ready is
    // set.
    throw KEB_T_NMT::CKEBError::FromNewError("", "KEB", 0, 0, 0);
}

bool RegisterProcedures(const char* interfaceName, const ProvidedProcedure* list, uint32_t count) {
    const auto registerProc =
        reinterpret_cast<KEBRegisterProcAddressProc>(HostBindingState().bootstrap[kBootRegisterProcAddress]);
    if (registerProc == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Zero is a refusal: if the second of three entries is refused, the third is not offered.
        if (registerProc(interfaceName, list[i].method, list[i].procType, list[i].proc) == 0) return false;
    }
    return true;
}

}  // namespace tav
