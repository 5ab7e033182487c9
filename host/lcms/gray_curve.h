// The luminance curve of a gray profile as lcms2 evaluates it: Y at device gray g (0 = black,
// 1 = white) relative to the Y of device white.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "host/lcms/engine_profile.h"

namespace tavhost {

// Relative Y at each gray level, or nothing when the profile is not a gray profile that
// lcms2 can use as input.
std::optional<std::vector<double>> RelativeGrayLuminance(const EngineProfile& grayProfile,
                                                          std::span<const double> grayLevels);

}  // namespace tavhost
