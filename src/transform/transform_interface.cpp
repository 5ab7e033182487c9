// Registration of TAVTransformInterface.
#include "entry/provided_interfaces.h"

namespace tav {

// Not built yet: registers nothing, which succeeds.
bool RegisterTransformInterface() { return true; }

}  // namespace tav
