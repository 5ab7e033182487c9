// Helpers for the provided interfaces of the model: registration triples whose procedure is
// checked against its procedure type at compile time, and the opaque objects as classes.
#pragma once

#include "broker/interface_table.h"
#include "broker/host_binding.h"
#include "tav/host_broker.h"

namespace tav {

class TAVTable;
class TAVSpotColor;
class TAVProfile;

// The triple for one entry; `Proc` is the procedure type of provided.h, so a procedure with
// another signature does not compile.
template <class Proc>
ProvidedProcedure ProvidedEntry(const TAVMethodName& name, Proc proc) {
    return ProvidedProcedure{name.method, name.procType, ProcAddress(proc)};
}

inline TAVTable& AsTable(void* object) { return *static_cast<TAVTable*>(object); }
inline TAVSpotColor& AsSpotColor(void* object) { return *static_cast<TAVSpotColor*>(object); }
inline TAVProfile& AsProfile(void* object) { return *static_cast<TAVProfile*>(object); }

}  // namespace tav
