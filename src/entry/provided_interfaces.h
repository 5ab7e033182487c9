// Registration of the five provided interfaces, each supplied by its object's code. Start-up
// calls them in this order and stops at the first that fails.
#pragma once

namespace tav {

bool RegisterSpotColorInterface();
bool RegisterProfileInterface();
bool RegisterTableInterface();
bool RegisterTransformInterface();
bool RegisterUtilsInterface();

}  // namespace tav
