// ApplyTransform's five packings and its refusals.
#include <lcms2.h>

#include <algorithm>
#include <cmath>

#include "engine_fixture.h"

namespace lcmstest {
namespace {

using namespace tavhost::lcms_result;

// Runs the same ink bytes through the engine and through lcms2 itself and demands equal output. A
// packing that swapped channels or read 0 as full ink would fail here.
TEST_F(LcmsEngineTest, CmykPackingMatchesLcmsInkConvention) {
    const uint32_t transform = ColorTransform(PressProfile(), Profile(tavhost::kLcmsProfileSRGB), 0);
    // Five pixels (20 bytes / 4): bare paper, full cyan, full black, a mixture and all four inks
    // at full.
    const uint8_t cmyk[] = {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 30, 60, 90, 120, 255, 255, 255, 255};
    const uint32_t count = sizeof cmyk / 4;
    uint8_t ours[count * 3] = {};
    ASSERT_EQ(tiz.applyTransform(transform, cmyk, ours, count, tav::kPackingCMYK, tav::kPackingRGB, 0), 0);

    const std::vector<uint8_t> icc = ReadFile(kPressProfilePath);
    cmsHPROFILE press = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Both 0 arguments are lcms2's own: perceptual intent and no flags.
    cmsHTRANSFORM reference = cmsCreateTransform(press, TYPE_CMYK_8, srgb, TYPE_RGB_8, 0, 0);
    uint8_t theirs[count * 3] = {};
    cmsDoTransform(reference, cmyk, theirs, count);
    cmsDeleteTransform(reference);
    cmsCloseProfile(srgb);
    cmsCloseProfile(press);
    // Equality is exact, with no rounding tolerance. The two range checks below don't depend on
    // the reference, so they would still catch a result that is wrong on both sides.
    for (uint32_t i = 0; i < count * 3; ++i) EXPECT_EQ(ours[i], theirs[i]) << "sample " << i;
    EXPECT_GT(ours[0], 240);  // no ink is paper
    EXPECT_LT(ours[3], 80);   // full cyan has little red
}

// Output has four words per pixel, so the Y values sit at indexes 1, 5 and 9. Y is 1.15 fixed
// point, where 32768 means 1.0: gray 128 through the linear curve gives 128 / 255 * 32768, about
// 16448.
TEST_F(LcmsEngineTest, GrayPackingIsBlackAtZero) {
    const uint32_t transform = ColorTransform(LinearGrayProfile(), Profile(tavhost::kLcmsProfileXYZ));
    const uint8_t gray[3] = {0, 128, 255};
    uint16_t xyz[12] = {};
    ASSERT_EQ(tiz.applyTransform(transform, gray, xyz, 3, tav::kPackingGray, tav::kPackingXYZ, 0), 0);
    EXPECT_NEAR(xyz[1], 0, 2);
    EXPECT_NEAR(xyz[5], 128 / 255.0 * 32768, 3);
    EXPECT_NEAR(xyz[9], 32768, 2);
}

// L* 0 to 100 spans bytes 0 to 255, and a* and b* are stored with 128 added, so neutral colours
// have 128 in both. White is therefore 255, 128, 128 and black 0, 128, 128.
TEST_F(LcmsEngineTest, LabPackingScalesLightnessAndOffsetsAB) {
    const uint32_t srgb = Profile(tavhost::kLcmsProfileSRGB);
    const uint32_t lab = Profile(tavhost::kLcmsProfileLab);
    const uint32_t toLab = ColorTransform(srgb, lab);
    const uint8_t rgb[6] = {255, 255, 255, 0, 0, 0};
    uint8_t out[6] = {};
    ASSERT_EQ(tiz.applyTransform(toLab, rgb, out, 2, tav::kPackingRGB, tav::kPackingLab, 0), 0);
    const uint8_t expected[6] = {255, 128, 128, 0, 128, 128};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[i], expected[i], 1) << i;

    const uint32_t fromLab = ColorTransform(lab, srgb);
    // 53.39 * 2.55 is 136.1, stored as 136, which reads back as L* 53.33. The tolerance of 2 below
    // leaves room for that loss.
    const uint8_t midGray[3] = {uint8_t(std::lround(53.39 * 2.55)), 128, 128};  // L* of sRGB 128
    uint8_t back[3] = {};
    ASSERT_EQ(tiz.applyTransform(fromLab, midGray, back, 1, tav::kPackingLab, tav::kPackingRGB, 0), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], 128, 2) << i;
}

TEST_F(LcmsEngineTest, XYZPackingWritesZeroIntoTheFourthWord) {
    const uint32_t transform = ColorTransform(Profile(tavhost::kLcmsProfileSRGB), Profile(tavhost::kLcmsProfileXYZ));
    const uint8_t rgb[6] = {255, 255, 255, 255, 0, 0};
    uint16_t xyz[8];
    // The nonzero filler makes the zeros expected at words 3 and 7 proof that the engine wrote
    // them, not leftovers.
    std::fill(std::begin(xyz), std::end(xyz), 0xBEEF);
    ASSERT_EQ(tiz.applyTransform(transform, rgb, xyz, 2, tav::kPackingRGB, tav::kPackingXYZ, 0), 0);
    EXPECT_EQ(xyz[3], 0);
    EXPECT_EQ(xyz[7], 0);
    EXPECT_NEAR(xyz[1], 32768, 8);
    EXPECT_NEAR(xyz[5], 0.2225 * 32768, 16);  // Y of the sRGB red primary, D50-adapted
}

TEST_F(LcmsEngineTest, PackingRefusalsWriteNothing) {
    const uint32_t cmykToRGB = ColorTransform(PressProfile(), Profile(tavhost::kLcmsProfileSRGB));
    const uint8_t source[16] = {10, 20, 30, 40, 50, 60, 70, 80};
    struct Case {
        const char* name;
        uint32_t sourcePacking, destPacking;
        int32_t expected;
    };
    // The transform takes four channels and gives three. Each row spoils just one side and keeps
    // the other valid, so the refusal can be pinned to that side.
    const Case cases[] = {
        {"unknown source packing", tav::FourCC("CMYK"), tav::kPackingRGB, kBadPacking},
        {"unknown destination packing", tav::kPackingCMYK, 0, kBadPacking},
        {"source has too few channels", tav::kPackingRGB, tav::kPackingRGB, kBadPacking},
        {"destination has too many channels", tav::kPackingCMYK, tav::kPackingCMYK, kBadPacking},
        {"destination has too few channels", tav::kPackingCMYK, tav::kPackingGray, kBadPacking},
    };
    for (const Case& c : cases) {
        // Filled afresh for each case, so a stray write is reported under the case that made it.
        uint8_t dest[16];
        std::fill(std::begin(dest), std::end(dest), 0xEE);
        EXPECT_EQ(tiz.applyTransform(cmykToRGB, source, dest, 2, c.sourcePacking, c.destPacking, 0), c.expected)
            << c.name;
        EXPECT_TRUE(std::all_of(std::begin(dest), std::end(dest), [](uint8_t b) { return b == 0xEE; })) << c.name;
    }
    uint8_t dest[8] = {};
    EXPECT_EQ(tiz.applyTransform(0, source, dest, 1, tav::kPackingCMYK, tav::kPackingRGB, 0), kBadReference);
    EXPECT_EQ(tiz.applyTransform(cmykToRGB, nullptr, dest, 1, tav::kPackingCMYK, tav::kPackingRGB, 0), kNullPointer);
    // With a count of zero, null pointers are accepted and the call succeeds, whereas the same
    // null source with one pixel is refused above.
    EXPECT_EQ(tiz.applyTransform(cmykToRGB, nullptr, nullptr, 0, tav::kPackingCMYK, tav::kPackingRGB, 0), 0);
}

}  // namespace
}  // namespace lcmstest
