// Registration of the model's provided interfaces with the host broker. Start-up calls them,
// with the transform's, in the order spot colour, profile, table, transform, utilities, and
// stops at the first that fails.
#pragma once

namespace tav {

bool RegisterSpotColorInterface();
bool RegisterProfileInterface();
bool RegisterTableInterface();
bool RegisterUtilsInterface();

}  // namespace tav
