// Registration of TAVProfileInterface.
#include "entry/provided_interfaces.h"

namespace tav {

// Not built yet: registers nothing, which succeeds.
bool RegisterProfileInterface() { return true; }

}  // namespace tav
