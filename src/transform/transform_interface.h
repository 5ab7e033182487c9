// Registration of the transform's provided interface with the host broker.
#pragma once

namespace tav {

bool RegisterTransformInterface();

}  // namespace tav
