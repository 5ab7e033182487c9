/*
 * Works out reference colours with lcms2 and plain arithmetic, sharing no state between calls:
 * each conversion opens its own profiles, runs one transform and releases everything on return.
 * For an overprint check, LcmsPressToXYZ gives the background and TintCoverage the coverage,
 * Overprint combines them with the ink's solid colour, and XYZToLab and DeltaE compare the result
 * with the preview. If a transform cannot be made, the CMYK conversions return zeros at full
 * length, while TintCoverage returns an empty vector.
 */
#include "accuracy/reference_colour.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "accuracy/overprint_host.h"

namespace tavaccuracy {
namespace {

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

// lcms2 copies the block when it opens a profile from memory for reading, so the file's bytes may
// be freed on return while the profile lives on.
Profile OpenPress() {
    const std::vector<uint8_t> icc = ReadFile(kPressProfilePath);
    return Profile(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
}

}  // namespace

std::vector<uint8_t> LcmsPressToSRGB8(const std::vector<uint8_t>& cmyk, int intent) {
    const Profile press = OpenPress();
    const Profile srgb(cmsCreate_sRGBProfile());
    const Transform transform(
        cmsCreateTransform(press.get(), TYPE_CMYK_8, srgb.get(), TYPE_RGB_8, cmsUInt32Number(intent), 0));
    // Four bytes in give three out, and cmsDoTransform counts pixels, not bytes. The division
    // drops an incomplete last pixel: 10 bytes make 2 pixels and 6 bytes of RGB.
    std::vector<uint8_t> rgb(cmyk.size() / 4 * 3);
    if (transform) cmsDoTransform(transform.get(), cmyk.data(), rgb.data(), cmsUInt32Number(cmyk.size() / 4));
    return rgb;
}

std::vector<uint8_t> ExactPressToSRGB8(const std::vector<uint8_t>& cmyk, int intent) {
    const Profile press = OpenPress();
    const Profile srgb(cmsCreate_sRGBProfile());
    // NOOPTIMIZE stops lcms2 from replacing the profile pipeline with precalculated tables, whose
    // error would otherwise end up in the reference.
    const Transform transform(cmsCreateTransform(press.get(), TYPE_CMYK_DBL, srgb.get(), TYPE_RGB_DBL,
                                                 cmsUInt32Number(intent), cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
    std::vector<double> ink(cmyk.begin(), cmyk.end());
    for (double& v : ink) v *= 100.0 / 255.0;  // lcms2's floating-point CMYK is in percent
    std::vector<double> rgb(cmyk.size() / 4 * 3);
    if (transform) cmsDoTransform(transform.get(), ink.data(), rgb.data(), cmsUInt32Number(cmyk.size() / 4));
    std::vector<uint8_t> rounded(rgb.size());
    // Clamping comes first because the cast would wrap: 1.01 would round to 258 and be stored as
    // 2. In range, 0.5 becomes 127.5 and rounds to 128.
    for (size_t i = 0; i < rgb.size(); ++i) rounded[i] = uint8_t(std::lround(std::clamp(rgb[i], 0.0, 1.0) * 255));
    return rounded;
}

std::vector<XYZ> LcmsPressToXYZ(const std::vector<uint8_t>& cmyk, int intent) {
    const Profile press = OpenPress();
    const Profile xyz(cmsCreateXYZProfile());
    const Transform transform(cmsCreateTransform(press.get(), TYPE_CMYK_DBL, xyz.get(), TYPE_XYZ_DBL,
                                                 cmsUInt32Number(intent), cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
    std::vector<double> ink(cmyk.begin(), cmyk.end());
    for (double& v : ink) v *= 100.0 / 255.0;  // lcms2's floating-point CMYK is in percent
    std::vector<XYZ> result(cmyk.size() / 4);
    // TYPE_XYZ_DBL writes three doubles per pixel, which is the layout of one XYZ array, so lcms2
    // can fill the vector directly.
    if (transform) cmsDoTransform(transform.get(), ink.data(), result.data(), cmsUInt32Number(result.size()));
    return result;
}

XYZ LabBytesToXYZ(const uint8_t lab[3]) { return LabToXYZ({lab[0] / 2.55, lab[1] - 128.0, lab[2] - 128.0}); }

Lab XYZToLab(const XYZ& xyz) {
    const cmsCIEXYZ in{xyz[0], xyz[1], xyz[2]};
    cmsCIELab out;
    cmsXYZ2Lab(cmsD50_XYZ(), &out, &in);
    return {out.L, out.a, out.b};
}

XYZ LabToXYZ(const Lab& lab) {
    const cmsCIELab in{lab[0], lab[1], lab[2]};
    cmsCIEXYZ out;
    cmsLab2XYZ(cmsD50_XYZ(), &out, &in);
    return {out.X, out.Y, out.Z};
}

// Full scale 0xFFFF decodes to L* 100, and 0x8080 decodes to 0 on a* and b*.
Lab DecodeLab16(const uint16_t encoded[3]) {
    const cmsUInt16Number words[3] = {encoded[0], encoded[1], encoded[2]};
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, words);
    return {lab.L, lab.a, lab.b};
}

double DeltaE(const Lab& a, const Lab& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

std::vector<double> TintCoverage(const std::vector<uint8_t>& grayProfile, const std::vector<double>& tints) {
    const Profile gray(cmsOpenProfileFromMem(grayProfile.data(), cmsUInt32Number(grayProfile.size())));
    const Profile xyz(cmsCreateXYZProfile());
    std::vector<double> coverage;
    if (!gray) return coverage;
    const Transform toXYZ(cmsCreateTransform(gray.get(), TYPE_GRAY_DBL, xyz.get(), TYPE_XYZ_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
    if (!toXYZ) return coverage;
    // Device gray runs the opposite way to tint: 1 is bare paper and 0 is full ink.
    const double paperGray = 1.0;
    cmsCIEXYZ paper;
    cmsDoTransform(toXYZ.get(), &paperGray, &paper, 1);
    for (double t : tints) {
        const double deviceGray = 1.0 - t;
        cmsCIEXYZ printed;
        cmsDoTransform(toXYZ.get(), &deviceGray, &printed, 1);
        // Dividing by the paper's Y makes tint 0 give coverage 0 exactly. A tint printing at 0.3
        // of the paper's Y has coverage 0.7.
        coverage.push_back(1.0 - printed.Y / paper.Y);
    }
    return coverage;
}

// With background 0.4, solid 0.5, W 1, and solidity and coverage both 0.5, transparent is 0.2, ink
// is 0.35 and the result 0.375. Over kWhite the transparent term equals the solid, so solidity
// drops out. For a second ink, pass the first result as the background.
XYZ Overprint(const XYZ& background, const XYZ& solid, double solidity, double coverage) {
    XYZ result;
    for (int c = 0; c < 3; ++c) {
        const double transparent = background[c] * solid[c] / kWhite[c];
        const double ink = (1 - solidity) * transparent + solidity * solid[c];
        result[c] = (1 - coverage) * background[c] + coverage * ink;
    }
    return result;
}

}  // namespace tavaccuracy
