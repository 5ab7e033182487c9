// Registration of TAVSpotColorInterface.
#include "entry/provided_interfaces.h"

namespace tav {

// Not built yet: registers nothing, which succeeds.
bool RegisterSpotColorInterface() { return true; }

}  // namespace tav
