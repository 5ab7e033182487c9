// The tint ramp builder on the plug-in's sources linked statically, byte for byte against an
// exact emulation of its float rules, and the codes and string helper it sits beside.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "exact_ramp.h"
#include "model/color_space.h"
#include "model/spot_color.h"
#include "model/tint_ramp.h"
#include "tav/codes.h"

namespace {

using modeltest::ExactByteRamp;
using modeltest::ExactLabRamp;
using tav::FourCC;

struct RampCase {
    const char* name;
    uint32_t space;
    std::vector<float> components;
};

std::vector<uint8_t> Built(uint32_t space, const std::vector<float>& components, uint32_t* channels) {
    uint8_t ramp[tav::kTintRampBytes];
    *channels = tav::BuildTintRamp(space, components.data(), ramp);
    return std::vector<uint8_t>(ramp, ramp + *channels * 256);
}

std::vector<uint8_t> Expected(const RampCase& c) {
    if (c.space == tav::kSpaceLab) return ExactLabRamp(c.components);
    return ExactByteRamp(c.space == tav::kSpaceCMYK ? 0 : 1, c.components);
}

// Components that float steps cannot represent exactly, out-of-range ones that wrap, and the
// documented cases; each one over all 256 entries.
const RampCase kRampCases[] = {
    {"GrayZero", tav::kSpaceGray, {0.0f}},
    {"GrayThird", tav::kSpaceGray, {1.0f / 3.0f}},
    {"GrayMinusOne", tav::kSpaceGray, {-1.0f}},
    {"GrayFarOutOfRange", tav::kSpaceGray, {1234.5678f}},
    {"CmykDocumented", tav::kSpaceCMYK, {1.0f, 0.5f, 0.0f, 0.25f}},
    {"CmykInexact", tav::kSpaceCMYK, {0.1f, 0.3f, 0.7f, 0.9f}},
    {"CmykWrapping", tav::kSpaceCMYK, {1.5f, -0.2f, 3.7f, -2.0f}},
    {"RgbDocumented", tav::kSpaceRGB, {0.0f, 0.5f, 1.0f}},
    {"RgbInexact", tav::kSpaceRGB, {0.123f, 0.456f, 0.789f}},
    {"XyzInexact", tav::kSpaceXYZ, {0.9642f, 1.0f, 0.8249f}},
    {"LabBlack", tav::kSpaceLab, {0.0f, 0.0f, 0.0f}},
    {"LabWhite", tav::kSpaceLab, {100.0f, 0.0f, 0.0f}},
    {"LabDocumented", tav::kSpaceLab, {50.0f, -128.0f, 127.0f}},
    {"LabInexact", tav::kSpaceLab, {53.24f, 80.09f, -67.2f}},
    {"LabSmall", tav::kSpaceLab, {99.9f, 0.01f, -0.01f}},
    {"LabWrapping", tav::kSpaceLab, {150.0f, 200.0f, -300.0f}},
    // Components where one rounding done otherwise changes at least one byte: steps kept in
    // double, ramps computed as start + k x step, Lab steps as (c - start) / 255 in float or in
    // double, the Lab byte expression in float, or 2.55 taken as a double.
    {"CmykFloatRunningValues", tav::kSpaceCMYK, {0x1.a2cd36p-7f, 0x1.caed2cp-1f, 0x1.f3118ap-2f, 0x1.a7013ep-1f}},
    {"CmykAccumulatedNotMultiplied", tav::kSpaceCMYK, {0x1.53b06ep-6f, 0x1.47c908p-2f, 0x1.8a8546p-1f, 0x1.93fa08p-1f}},
    {"RgbFloatRunningValues", tav::kSpaceRGB, {0x1.e2347cp-1f, 0x1.7c28f2p-4f, 0x1.b39b6ap-1f}},
    {"XyzAccumulatedNotMultiplied", tav::kSpaceXYZ, {0x1.78265ep-1f, 0x1.56c62cp-2f, 0x1.dda5acp-1f}},
    {"GrayAccumulatedNotMultiplied", tav::kSpaceGray, {0x1.00e856p-1f}},
    {"LabStepTimesNearestReciprocal", tav::kSpaceLab, {0x1.b2c258p+5f, -0x1.af8b1p+3f, 0x1.f21574p+6f}},
    {"LabFloatRunningValues", tav::kSpaceLab, {0x1.947206p+5f, -0x1.9a2064p+5f, -0x1.78e4ep+4f}},
    {"LabByteExpressionInDouble", tav::kSpaceLab, {0x1.965f8ep+4f, -0x1.983dep+6f, 0x1.366f2p+3f}},
    {"LabScaleIsTheFloatNearest", tav::kSpaceLab, {0x1.e83e2ap+4f, -0x1.0d1c78p+6f, 0x1.15e9dp+4f}},
    {"LabStepRoundedOnceToFloat", tav::kSpaceLab, {0x1.481fbap+5f, 0x1.d20128p+5f, -0x1.b8eaa8p+4f}},
};

void PrintTo(const RampCase& c, std::ostream* os) { *os << c.name; }

class TintRamp : public ::testing::TestWithParam<RampCase> {};

TEST_P(TintRamp, MatchesTheExactFloatRulesAtEveryEntry) {
    const RampCase& c = GetParam();
    uint32_t channels = 0;
    const auto ramp = Built(c.space, c.components, &channels);
    ASSERT_EQ(channels, c.components.size());
    const auto expected = Expected(c);
    ASSERT_EQ(ramp.size(), expected.size());
    for (size_t byte = 0; byte < ramp.size(); ++byte) {
        ASSERT_EQ(int(ramp[byte]), int(expected[byte])) << "entry " << byte / channels << " channel " << byte % channels;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TintRamp, ::testing::ValuesIn(kRampCases),
                         [](const ::testing::TestParamInfo<RampCase>& info) { return std::string(info.param.name); });

// The documented float cases: the oracle and the builder agree with them.
TEST(TintRampDocumented, LabSolidEndIsDecidedByFloatRounding) {
    uint32_t channels = 0;
    const auto ramp = Built(tav::kSpaceLab, {50.0f, -128.0f, 127.0f}, &channels);
    // The exact value of L x 2.55 + 0.5 at entry 255 lies just below 128; the float rules give 128.
    EXPECT_EQ(int(ramp[255 * 3 + 0]), 128);
    EXPECT_EQ(int(ramp[255 * 3 + 1]), 0);
    EXPECT_EQ(int(ramp[255 * 3 + 2]), 255);
    const auto oracle = ExactLabRamp({50.0f, -128.0f, 127.0f});
    EXPECT_EQ(int(oracle[255 * 3]), 128);
}

// A value without a 64-bit truncation gives the byte 0; the first entry is still the start.
TEST(TintRampDocumented, ValuesWithoutAnIntegerTruncationGiveZero) {
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t channels = 0;
    const auto ramp = Built(tav::kSpaceRGB, {nan, infinity, 1e30f}, &channels);
    ASSERT_EQ(channels, 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(int(ramp[i]), 255) << "channel " << i;
    for (int k = 1; k < 256; ++k) {
        for (int i = 0; i < 3; ++i) ASSERT_EQ(int(ramp[k * 3 + i]), 0) << "entry " << k << " channel " << i;
    }
}

TEST(TintRampDocumented, UnsupportedSpacesWriteNothing) {
    const float components[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    for (uint32_t space : {0u, FourCC("cmyk"), FourCC("lab "), FourCC("gray"), FourCC("HSV ")}) {
        uint8_t ramp[tav::kTintRampBytes];
        std::fill(std::begin(ramp), std::end(ramp), uint8_t{0xa5});
        EXPECT_EQ(tav::BuildTintRamp(space, components, ramp), 0u) << std::hex << space;
        EXPECT_TRUE(std::all_of(std::begin(ramp), std::end(ramp), [](uint8_t b) { return b == 0xa5; }));
    }
}

// ---- codes ----

struct SpaceCase {
    uint32_t space;
    uint32_t channels;
    uint32_t canonical;
    uint32_t packing;
};

TEST(ColorSpaceCodes, EachFunctionAnswersItsTableAndTheFallbacks) {
    const SpaceCase cases[] = {
        {FourCC("CMYK"), 4, FourCC("CMYK"), FourCC("cmyw")},
        {FourCC("GRAY"), 1, FourCC("GRAY"), FourCC("g8k0")},
        {FourCC("Lab "), 3, FourCC("Lab "), FourCC("lab ")},
        {FourCC("RGB "), 3, FourCC("RGB "), FourCC("rgb ")},
        {FourCC("XYZ "), 3, FourCC("XYZ "), FourCC("PXYZ")},
        // Unknown spaces: no channels, described as Lab, packed as "lab ".
        {0, 0, FourCC("Lab "), FourCC("lab ")},
        {FourCC("lab "), 0, FourCC("Lab "), FourCC("lab ")},
        {FourCC("cmyk"), 0, FourCC("Lab "), FourCC("lab ")},
        {FourCC("XYZ\0"), 0, FourCC("Lab "), FourCC("lab ")},
        {FourCC("PXYZ"), 0, FourCC("Lab "), FourCC("lab ")},
        {0xffffffffu, 0, FourCC("Lab "), FourCC("lab ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "space 0x" << c.space);
        EXPECT_EQ(tav::ChannelCount(c.space), c.channels);
        EXPECT_EQ(tav::CanonicalSpace(c.space), c.canonical);
        EXPECT_EQ(tav::PackingCode(c.space), c.packing);
    }
}

TEST(ColorSpaceCodes, OnlyIntentsOneToThreePass) {
    const std::pair<int32_t, int32_t> cases[] = {{0, 0},  {1, 1},  {2, 2},         {3, 3},
                                                 {4, 0},  {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
    for (const auto& [intent, mapped] : cases) EXPECT_EQ(tav::MapRenderingIntent(intent), mapped) << intent;
}

// ---- CopyWideString ----

TEST(CopyWideString, CopiesUpToTheMaximumAndTerminates) {
    struct Case {
        std::u16string source;
        uint32_t maximum;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"", 511, u""},
        {u"abc", 511, u"abc"},
        {u"abcdef", 3, u"abc"},
        {u"abc", 3, u"abc"},
        {u"abc", 0, u""},
        {std::u16string(600, u'\xffe9'), 511, std::u16string(511, u'\xffe9')},
    };
    for (const auto& c : cases) {
        std::vector<char16_t> destination(c.maximum + 4, u'\x7777');
        tav::CopyWideString(destination.data(), c.source.c_str(), c.maximum);
        const size_t length = c.expected.size();
        EXPECT_EQ(std::u16string(destination.data(), length), c.expected);
        EXPECT_EQ(destination[length], 0) << "terminator after " << length;
        // Nothing is written after the terminator.
        for (size_t i = length + 1; i < destination.size(); ++i) ASSERT_EQ(destination[i], u'\x7777') << i;
    }
}

}  // namespace
