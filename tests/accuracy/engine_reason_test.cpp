// The plug-in answers "engn" for every engine failure in a build; the engine keeps what it
// refused and why, so the host that made the call can still tell the user the reason.
#include <lcms2.h>

#include <string>
#include <vector>

#include "accuracy/accuracy_fixture.h"

namespace tavaccuracy {
namespace {

// A device link from the press's CMYK to sRGB: lcms2 opens it, but it cannot stand first in
// a conversion to the XYZ connection space, which is what the build asks of a process profile.
std::vector<uint8_t> PressToSrgbDeviceLink() {
    cmsHPROFILE press = cmsOpenProfileFromFile(kPressProfilePath, "r");
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(press, TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE link = transform ? cmsTransform2DeviceLink(transform, 4.3, 0) : nullptr;
    std::vector<uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (link && cmsSaveProfileToMem(link, nullptr, &size)) {
        bytes.resize(size);
        cmsSaveProfileToMem(link, bytes.data(), &size);
    }
    if (link) cmsCloseProfile(link);
    if (transform) cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(press);
    return bytes;
}

class EngineReasonTest : public AccuracyTest {};

TEST_F(EngineReasonTest, AFailedBuildLeavesTheEnginesReasonOnTheCallingThread) {
    const uint32_t link = host_.IccProfile(PressToSrgbDeviceLink());
    ASSERT_NE(link, 0u) << "lcms2 made no device link";
    void* source = host_.SourceComposite(link, {host_.LabSpot({"Warm Red", 52.0f, 68.0f, 48.0f, 0.9})});
    void* output = host_.ProcessComposite(host_.CodeProfile(tavhost::kLcmsProfileSRGB));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(output, nullptr);

    tavhost::LcmsEngine::ClearLastRefusal();
    void* transform = host_.NewTransform();
    EXPECT_EQ(host_.Api().TransformMake(transform, source, output, tav::kIntentRelative, 0, 0), tav::kResultEngn);

    const tavhost::EngineRefusal refused = tavhost::LcmsEngine::LastRefusal();
    ASSERT_NE(refused.method, nullptr) << "the engine kept no reason";
    EXPECT_EQ(std::string(refused.method), "MakeColorTransform");
    EXPECT_EQ(refused.code, tavhost::lcms_result::kBadProfile);
    EXPECT_NE(std::string(refused.reason).find("cannot link"), std::string::npos) << refused.reason;
}

}  // namespace
}  // namespace tavaccuracy
