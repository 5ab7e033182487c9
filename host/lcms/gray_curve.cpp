/*
 * Converts gray levels to XYZ through one lcms2 transform and divides each Y by that of device
 * white, measured through the same transform, so level 1 comes out as 1. A profile or transform
 * that cannot be used gives no result, while an empty list of levels gives an empty curve.
 */
#include "host/lcms/gray_curve.h"

#include <lcms2.h>

#include "host/lcms/lcms_handles.h"

namespace tavhost {

std::optional<std::vector<double>> RelativeGrayLuminance(const EngineProfile& grayProfile,
                                                          std::span<const double> grayLevels) {
    if (grayProfile.DataSpace() != cmsSigGrayData) return std::nullopt;
    const LcmsProfile gray = grayProfile.Open();
    const LcmsProfile xyz(cmsCreateXYZProfile());
    if (!gray || !xyz) return std::nullopt;
    // Unoptimised double evaluation: the curve exactly as the profile's tags give it.
    const LcmsTransform toXYZ(cmsCreateTransform(gray.get(), TYPE_GRAY_DBL, xyz.get(), TYPE_XYZ_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
    if (!toXYZ) return std::nullopt;

    const double white = 1.0;
    cmsCIEXYZ whiteXYZ{};
    cmsDoTransform(toXYZ.get(), &white, &whiteXYZ, 1);
    // The negated comparison rejects NaN as well as zero and negative values, any of which would
    // spoil the division below.
    if (!(whiteXYZ.Y > 0)) return std::nullopt;

    std::vector<cmsCIEXYZ> measured(grayLevels.size());
    cmsDoTransform(toXYZ.get(), grayLevels.data(), measured.data(), cmsUInt32Number(grayLevels.size()));
    std::vector<double> relative(grayLevels.size());
    // With a white Y of 0.8, a level measured at 0.2 becomes 0.25. Results are not clamped.
    for (size_t i = 0; i < measured.size(); ++i) relative[i] = measured[i].Y / whiteXYZ.Y;
    return relative;
}

}  // namespace tavhost
