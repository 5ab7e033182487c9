#include "icc_profiles.h"

#include <lcms2.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "input_file.h"
#include "tool_error.h"

namespace tavproof {

namespace {

// A LittleCMS context of the tool's own, so that its messages neither print nor disturb
// the colour engine's handlers.
cmsContext QuietContext() {
    static const cmsContext context = [] {
        const cmsContext created = cmsCreateContext(nullptr, nullptr);
        cmsSetLogErrorHandlerTHR(created, [](cmsContext, cmsUInt32Number, const char*) {});
        return created;
    }();
    return context;
}

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

// LittleCMS stamps a profile it makes with the time it was made. The tool's own profiles
// carry a fixed date instead, so that identical runs write identical files.
void FixCreationDate(IccBytes& bytes) {
    // The header's date: year, month, day, hours, minutes, seconds, big-endian 16-bit each.
    constexpr size_t kDateOffset = 24;
    constexpr uint16_t kDate[6] = {2000, 1, 1, 0, 0, 0};
    if (bytes.size() < kDateOffset + sizeof kDate) return;
    for (size_t i = 0; i < 6; ++i) {
        bytes[kDateOffset + 2 * i] = uint8_t(kDate[i] >> 8);
        bytes[kDateOffset + 2 * i + 1] = uint8_t(kDate[i] & 0xff);
    }
}

IccBytes SaveToMemory(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size)) throw RunError("LittleCMS: cannot make a profile");
    IccBytes bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) throw RunError("LittleCMS: cannot save a profile");
    bytes.resize(size);
    // The profile ID (an MD5 over the header with the date) stays zero: LittleCMS only
    // computes it on request, so changing the date leaves the profile valid.
    FixCreationDate(bytes);
    return bytes;
}

std::string Description(cmsHPROFILE profile) {
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    return text;
}

}  // namespace

IccBytes ReadProfileFile(const std::string& path) {
    InputFile file(path, "an ICC profile");
    const std::string bytes =
        file.ReadAll(kMaxProfileBytes, "the profile is larger than " + std::to_string(kMaxProfileBytes >> 20) + " MiB");
    return IccBytes(bytes.begin(), bytes.end());
}

ProfileFacts InspectProfile(const IccBytes& bytes, const std::string& culprit) {
    ProfileHandle profile(cmsOpenProfileFromMemTHR(QuietContext(), bytes.data(), cmsUInt32Number(bytes.size())));
    if (!profile) throw RunError(culprit + ": not an ICC profile LittleCMS can read");
    ProfileFacts facts;
    switch (cmsGetColorSpace(profile.get())) {
        case cmsSigCmykData: facts.space = ProfileSpace::Cmyk; break;
        case cmsSigRgbData: facts.space = ProfileSpace::Rgb; break;
        case cmsSigGrayData: facts.space = ProfileSpace::Gray; break;
        default: facts.space = ProfileSpace::Other; break;
    }
    const cmsProfileClassSignature deviceClass = cmsGetDeviceClass(profile.get());
    const bool convertsFromPcs = deviceClass != cmsSigLinkClass && deviceClass != cmsSigAbstractClass &&
                                 deviceClass != cmsSigNamedColorClass;
    // LittleCMS falls back to another intent's tables when the asked one is missing.
    for (cmsUInt32Number intent = 0; intent <= 3 && convertsFromPcs; ++intent)
        facts.outputCapable = facts.outputCapable || cmsIsIntentSupported(profile.get(), intent, LCMS_USED_AS_OUTPUT);
    facts.description = Description(profile.get());
    return facts;
}

IccBytes GrayGamma22Profile() {
    std::unique_ptr<cmsToneCurve, decltype(&cmsFreeToneCurve)> curve(cmsBuildGamma(QuietContext(), 2.2),
                                                                      cmsFreeToneCurve);
    if (!curve) throw RunError("LittleCMS: cannot make the gamma 2.2 curve");
    ProfileHandle profile(cmsCreateGrayProfileTHR(QuietContext(), cmsD50_xyY(), curve.get()));
    return SaveToMemory(profile.get());
}

IccBytes SrgbProfile() {
    ProfileHandle profile(cmsCreate_sRGBProfileTHR(QuietContext()));
    return SaveToMemory(profile.get());
}

}  // namespace tavproof
