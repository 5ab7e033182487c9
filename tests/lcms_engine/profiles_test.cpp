// Engine profiles: built-in codes, ICC data (copied, version 2 and 4), and the plug-in's
// kind of gray output profile evaluated as its curve says.
#include <lcms2.h>

#include <cmath>

#include "engine_fixture.h"
#include "test_image.h"

namespace lcmstest {
namespace {

using namespace tavhost::lcms_result;

constexpr uint16_t kWhiteX = 31595, kWhiteY = 32768, kWhiteZ = 27030;  // D50 in 1.15

TEST_F(LcmsEngineTest, ProfileCodesNameTheirSpaces) {
    const uint32_t xyz = Profile(tavhost::kLcmsProfileXYZ);
    // Each built-in profile's white, converted to XYZ, is the D50 white.
    struct Case {
        uint32_t code;
        uint32_t packing;
        uint8_t white[4];
    };
    for (const Case& c : {Case{tavhost::kLcmsProfileSRGB, tav::kPackingRGB, {255, 255, 255}},
                          Case{tavhost::kLcmsProfileLab, tav::kPackingLab, {255, 128, 128}}}) {
        const uint32_t transform = ColorTransform(Profile(c.code), xyz);
        uint16_t out[4] = {1, 1, 1, 1};
        ASSERT_EQ(tiz.applyTransform(transform, c.white, out, 1, c.packing, tav::kPackingXYZ, 0), 0);
        EXPECT_NEAR(out[0], kWhiteX, 8);
        EXPECT_NEAR(out[1], kWhiteY, 8);
        EXPECT_NEAR(out[2], kWhiteZ, 8);
        EXPECT_EQ(out[3], 0);
    }
    // XYZ to XYZ through the connection-space profile changes nothing.
    const uint32_t identity = ColorTransform(xyz, xyz);
    const uint16_t in[4] = {12345, 23456, 34567, 999};
    uint16_t out[4] = {};
    ASSERT_EQ(tiz.applyTransform(identity, in, out, 1, tav::kPackingXYZ, tav::kPackingXYZ, 0), 0);
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[1], in[1]);
    EXPECT_EQ(out[2], in[2]);
    EXPECT_EQ(out[3], 0);
}

TEST_F(LcmsEngineTest, BufferProfileKeepsItsOwnCopyOfTheBytes) {
    std::vector<uint8_t> icc = ReadFile(kPressProfilePath);
    ASSERT_FALSE(icc.empty());
    uint32_t press = 0;
    ASSERT_EQ(tiz.makeBufferProfile(&press, icc.data(), uint32_t(icc.size())), 0);
    Own(press, true);
    std::fill(icc.begin(), icc.end(), 0);  // the caller's bytes go away

    const uint32_t transform = ColorTransform(press, Profile(tavhost::kLcmsProfileSRGB));
    const uint8_t paperAndBlack[8] = {0, 0, 0, 0, 0, 0, 0, 255};
    uint8_t rgb[6] = {};
    ASSERT_EQ(tiz.applyTransform(transform, paperAndBlack, rgb, 2, tav::kPackingCMYK, tav::kPackingRGB, 0), 0);
    EXPECT_GT(rgb[0] + rgb[1] + rgb[2], 3 * 230);  // paper is light
    EXPECT_LT(rgb[3] + rgb[4] + rgb[5], 3 * 80);   // full black is dark
}

TEST_F(LcmsEngineTest, OpensVersion4Profiles) {
    const cmsHPROFILE v4 = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(v4, 4.3);
    cmsUInt32Number size = 0;
    ASSERT_TRUE(cmsSaveProfileToMem(v4, nullptr, &size));
    std::vector<uint8_t> icc(size);
    ASSERT_TRUE(cmsSaveProfileToMem(v4, icc.data(), &size));
    cmsCloseProfile(v4);
    ASSERT_EQ(icc[8], 4);

    const uint32_t transform = ColorTransform(BufferProfile(icc), Profile(tavhost::kLcmsProfileLab));
    const uint8_t white[3] = {255, 255, 255};
    uint8_t lab[3] = {};
    ASSERT_EQ(tiz.applyTransform(transform, white, lab, 1, tav::kPackingRGB, tav::kPackingLab, 0), 0);
    EXPECT_NEAR(lab[0], 255, 1);
    EXPECT_NEAR(lab[1], 128, 1);
    EXPECT_NEAR(lab[2], 128, 1);
}

TEST(GrayProfileBuilder, WritesTheDotGainProfileLayout) {
    const std::array<uint16_t, 256> curve = DotGainCurve();
    // The curve's telling rows.
    const std::pair<int, int> rows[] = {{5, 80}, {6, 97}, {7, 127}, {64, 5938}, {128, 19795}, {192, 40032}, {255, 65535}};
    for (auto [i, value] : rows) EXPECT_NEAR(curve[i], value, 1) << i;
    const std::vector<uint8_t> icc = GrayOutputProfile(curve);
    ASSERT_EQ(icc.size(), 912u);
    EXPECT_EQ(std::string(icc.begin() + 256, icc.begin() + 268), "Dot Gain 20%");
}

// Over paper, an opaque black ink leaves Y = Y(1 - t): the engine's reading of the gray
// curve is visible in the mixer's output, one tint level per pixel.
TEST_F(LcmsEngineTest, GrayOutputProfileEvaluatesAsItsCurve) {
    const std::array<uint16_t, 256> curve = DotGainCurve();
    const uint32_t tinted = Merge(NullWhite(), Mixer(SolidXYZ{{0, 0, 0, 0}}, 1.0, DotGainProfile()));

    TestImage tints(Layout::Interleaved, 1, 8, 256, 1);
    for (uint32_t i = 0; i < 256; ++i) tints.Set(i, 0, 0, uint16_t(i));
    TestImage xyz(Layout::Interleaved, 3, 16, 256, 1);
    const EngineBufferDescriptor in = tints.Descriptor();
    const EngineBufferDescriptor out = xyz.Descriptor();
    ASSERT_EQ(tiz.applyGeneral(tinted, &in, &out, 0, 0, 0), 0);
    for (uint32_t i = 0; i < 256; ++i) {
        const double expectedY = curve[255 - i] / 65535.0;
        EXPECT_NEAR(xyz.Get(i, 0, 1) / 32768.0, expectedY, 1.5 / 32768) << "tint " << i;
        EXPECT_NEAR(xyz.Get(i, 0, 0) / 32768.0, expectedY * 0.9642, 1.5 / 32768) << "tint " << i;
    }
    // The 20% dot gain: half tint covers about 70%.
    const double coverageAtHalf = 1.0 - xyz.Get(128, 0, 1) / 32768.0;
    EXPECT_NEAR(coverageAtHalf, 0.70, 0.01);
}

}  // namespace
}  // namespace lcmstest
