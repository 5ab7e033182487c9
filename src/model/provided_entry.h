// Helpers for the provided interfaces of the model: the opaque objects as classes, and the
// registration of procedure tables (TAV_PROVIDED_PROCEDURE).
#pragma once

#include "broker/interface_table.h"
#include "broker/host_binding.h"
#include "tav/host_broker.h"

namespace tav {

class TAVTable;
class TAVSpotColor;
class TAVProfile;

inline TAVTable& AsTable(void* object) { return *static_cast<TAVTable*>(object); }
inline TAVSpotColor& AsSpotColor(void* object) { return *static_cast<TAVSpotColor*>(object); }
inline TAVProfile& AsProfile(void* object) { return *static_cast<TAVProfile*>(object); }

}  // namespace tav
