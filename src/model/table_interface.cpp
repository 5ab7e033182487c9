// Registration of TAVTableInterface.
#include "entry/provided_interfaces.h"

namespace tav {

// Not built yet: registers nothing, which succeeds.
bool RegisterTableInterface() { return true; }

}  // namespace tav
