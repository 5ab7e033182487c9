// Registration of TAVUtilsInterface.
#include "entry/provided_interfaces.h"

namespace tav {

// Not built yet: registers nothing, which succeeds.
bool RegisterUtilsInterface() { return true; }

}  // namespace tav
