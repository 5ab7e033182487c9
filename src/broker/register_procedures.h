// Registration of a provided interface's procedures with the host broker.
#pragma once

#include <cstdint>

namespace tav {

struct ProvidedProcedure {
    const char* method;
    const char* procType;
    void* proc;
};

// Offers every procedure to RegisterProcAddress in order; false at the first refusal, or when
// no RegisterProcAddress is held. Nothing registered is withdrawn.
bool RegisterProcedures(const char* interfaceName, const ProvidedProcedure* list, uint32_t count);

template <uint32_t N>
bool RegisterProcedures(const char* interfaceName, const ProvidedProcedure (&list)[N]) {
    return RegisterProcedures(interfaceName, list, N);
}

}  // namespace tav
