// The embedded "Dot Gain 20%" gray profile, as the engine receives it from a build: its
// layout byte for byte, its tone curve, and LittleCMS 2 reading it as a gray output profile.
#include <lcms2.h>

#include <cmath>
#include <memory>
#include <string>

#include "transform_fixture.h"

namespace tavtest {
namespace {

using tav::FourCC;

// ICC files store numbers with the high byte first. Each byte is widened before the shift, since a
// byte of 0x80 or more shifted by 24 would overflow a signed int.
uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 | uint32_t(bytes[offset + 2]) << 8 |
           uint32_t(bytes[offset + 3]);
}
uint16_t BigEndian16(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint16_t(bytes[offset] << 8 | bytes[offset + 1]);
}
// Takes exactly `size` bytes, NULs included, so that callers can check terminators and embedded
// zeros.
std::string Text(const std::vector<uint8_t>& bytes, size_t offset, size_t size) {
    return std::string(bytes.begin() + long(offset), bytes.begin() + long(offset + size));
}
bool AllZero(const std::vector<uint8_t>& bytes, size_t offset, size_t size) {
    for (size_t i = offset; i < offset + size; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

// The entries start at 400, and 256 entries of 2 bytes end at 912, the size of the whole profile.
constexpr size_t kCurveOffset = 388 + 12;  // kTRC data: type, reserved, count, then the entries

// Obtains the profile the way the engine does: it makes a transform and copies the bytes passed to
// MakeBufferProfile. The tests then read profile_ by fixed offsets.
class GrayProfileTest : public TransformFixture {
protected:
    void SetUp() override {
        TransformFixture::SetUp();
        void* source = Profile(tav::kProfileSpot, 0);
        void* output = Profile(tav::kProfileProcess, HostProfile(FourCC("outp")));
        // Drops the calls made while setting up the two profiles, so the loop below sees only
        // those of TransformMake.
        Engine().ClearCalls();
        ASSERT_EQ(Api().TransformMake(Transform(), source, output, 0, 0, 0), 0u);
        for (const EngineCall& call : Engine().Calls())
            if (call.method == "MakeBufferProfile") profile_ = call.bytes;
        // The helpers index without bounds checks, so this guards every read in the tests; a fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_EQ(profile_.size(), 912u);
    }

    uint16_t Curve(size_t i) const { return BigEndian16(profile_, kCurveOffset + 2 * i); }

    std::vector<uint8_t> profile_;
};

TEST_F(GrayProfileTest, HeaderAndTagTableAreLaidOutAsAnICC21GrayOutputProfile) {
    struct Word {
        size_t offset;
        uint32_t value;
    };
    // The tag data follow one another without gaps except for padding to a multiple of 4. The
    // header takes 128 bytes, the count 4 and five entries of 12 bytes 60, so data start at 192.
    // There, 192 + 50 = 242 is padded to 244, 244 + 103 = 347 to 348, and the last tag ends at 388
    // + 524 = 912.
    const Word words[] = {
        {0, 912},           {4, FourCC("YRVA")},  {8, 0x02100000},      {12, FourCC("prtr")},
        {16, FourCC("GRAY")}, {20, FourCC("XYZ ")}, {24, 1999u << 16 | 6}, {28, 3u << 16},
        {32, 0},            {36, FourCC("acsp")}, {40, FourCC("MSFT")}, {44, 0},
        {48, FourCC("none")}, {52, 0},            {56, 0},              {60, 0},
        {64, 0},            {68, 0x0000F6D6},     {72, 0x00010000},     {76, 0x0000D32D},
        {80, FourCC("YRVA")}, {128, 5},
        // tag table: signature, offset, size
        {132, FourCC("cprt")}, {136, 192}, {140, 50},
        {144, FourCC("desc")}, {148, 244}, {152, 103},
        {156, FourCC("wtpt")}, {160, 348}, {164, 20},
        {168, FourCC("bkpt")}, {172, 368}, {176, 20},
        {180, FourCC("kTRC")}, {184, 388}, {188, 524},
    };
    for (const Word& w : words) EXPECT_EQ(BigEndian32(profile_, w.offset), w.value) << "offset " << w.offset;
    // Bytes 84 to 127, the rest of the header up to the tag count at 128.
    EXPECT_TRUE(AllZero(profile_, 84, 44)) << "reserved header bytes";
}

TEST_F(GrayProfileTest, TagContentsAndPaddingFollowTheirTypes) {
    // cprt: "text", 4 zero bytes, 41 characters and their zero.
    EXPECT_EQ(BigEndian32(profile_, 192), FourCC("text"));
    EXPECT_TRUE(AllZero(profile_, 196, 4));
    // The size of 50 is made up of 8 bytes before the text, 41 characters and the final zero.
    const std::string copyright = Text(profile_, 200, 41);
    EXPECT_EQ(copyright.find('\0'), std::string::npos);
    EXPECT_EQ(copyright.rfind("Copyright", 0), 0u) << copyright;
    EXPECT_EQ(profile_[241], 0);
    EXPECT_TRUE(AllZero(profile_, 242, 2)) << "padding after cprt";

    // desc: ASCII count 13 and "Dot Gain 20%", then empty Unicode and ScriptCode parts and zeros.
    EXPECT_EQ(BigEndian32(profile_, 244), FourCC("desc"));
    EXPECT_TRUE(AllZero(profile_, 248, 4));
    // The count includes the final zero: 12 characters and one more.
    EXPECT_EQ(BigEndian32(profile_, 252), 13u);
    EXPECT_EQ(Text(profile_, 256, 13), std::string("Dot Gain 20%") + '\0');
    EXPECT_TRUE(AllZero(profile_, 269, 347 - 269 + 1)) << "Unicode, ScriptCode, filler and padding";

    EXPECT_EQ(BigEndian32(profile_, 348), FourCC("XYZ "));
    EXPECT_TRUE(AllZero(profile_, 352, 4));
    // Fixed-point numbers with 16 fractional bits: 0xF6D6 is 63190 / 65536 = 0.9642, 0x10000 is
    // 1.0 and 0xD32D is 0.8249. The header repeats the same three values at 68.
    EXPECT_EQ(BigEndian32(profile_, 356), 0x0000F6D6u);
    EXPECT_EQ(BigEndian32(profile_, 360), 0x00010000u);
    EXPECT_EQ(BigEndian32(profile_, 364), 0x0000D32Du);

    EXPECT_EQ(BigEndian32(profile_, 368), FourCC("XYZ "));
    // Four reserved bytes and three zero coordinates, so the black point is 0, 0, 0.
    EXPECT_TRUE(AllZero(profile_, 372, 16));

    EXPECT_EQ(BigEndian32(profile_, 388), FourCC("curv"));
    EXPECT_TRUE(AllZero(profile_, 392, 4));
    // 12 bytes before the entries and 256 * 2 bytes of entries give the tag size of 524.
    EXPECT_EQ(BigEndian32(profile_, 396), 256u);
}

TEST_F(GrayProfileTest, ToneCurveMeetsItsRuleAndItsFixedRows) {
    // Entries 1 and 5 lie on a straight line of 16 per step. At 5 the power law would give only
    // about 71 instead of 80, while at 6 it gives 97.3 and the table has 97.
    const std::pair<size_t, uint16_t> rows[] = {{0, 0},      {1, 16},       {5, 80},       {6, 97},    {7, 127},
                                                {64, 5938}, {128, 19795}, {192, 40032}, {255, 65535}};
    for (const auto& [i, value] : rows) EXPECT_EQ(Curve(i), value) << "entry " << i;
    // Starts where the power law takes over. The tolerance of less than one unit allows rounding
    // either way, and the second check demands a strict rise, including the step from entry 5.
    for (size_t i = 6; i < 256; ++i) {
        const double exact = 65535.0 * std::pow(double(i) / 255.0, 1.737);
        EXPECT_LT(std::abs(Curve(i) - exact), 1.0) << "entry " << i;
        EXPECT_GT(Curve(i), Curve(i - 1)) << "entry " << i;
    }
}

TEST_F(GrayProfileTest, LittleCMSReadsAGrayOutputProfileWithTwentyPercentDotGain) {
    using ProfileHandle = std::unique_ptr<void, decltype(&cmsCloseProfile)>;
    // The smart pointer closes the profile even when an ASSERT leaves the test early.
    ProfileHandle gray(cmsOpenProfileFromMem(profile_.data(), cmsUInt32Number(profile_.size())), cmsCloseProfile);
    ASSERT_NE(gray.get(), nullptr);
    EXPECT_EQ(cmsGetDeviceClass(gray.get()), cmsSigOutputClass);
    EXPECT_EQ(cmsGetColorSpace(gray.get()), cmsSigGrayData);
    EXPECT_EQ(cmsGetPCS(gray.get()), cmsSigXYZData);
    EXPECT_NEAR(cmsGetProfileVersion(gray.get()), 2.1, 1e-9);

    char description[64] = {};
    cmsGetProfileInfoASCII(gray.get(), cmsInfoDescription, "en", "US", description, sizeof description);
    EXPECT_STREQ(description, "Dot Gain 20%");
    char copyright[64] = {};
    // The returned size counts the final zero: 41 characters and one.
    EXPECT_EQ(cmsGetProfileInfoASCII(gray.get(), cmsInfoCopyright, "en", "US", copyright, sizeof copyright), 42u);

    // The tag belongs to the profile, so it is not freed and is valid only while `gray` is open.
    const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(gray.get(), cmsSigMediaWhitePointTag));
    ASSERT_NE(white, nullptr);
    EXPECT_NEAR(white->Y, 1.0, 1e-4);
    EXPECT_NEAR(white->X, 0.9642, 1e-4);

    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(gray.get(), cmsSigGrayTRCTag));
    ASSERT_NE(curve, nullptr);
    // A 50% tint that prints like 70% coverage leaves about 30% of the light, which is the 20% dot
    // gain in the profile's name.
    EXPECT_NEAR(cmsEvalToneCurveFloat(curve, 0.5f), 0.302, 0.002);
    EXPECT_TRUE(cmsIsToneCurveMonotonic(curve));

    // Usable as the output of a transform from the XYZ connection space.
    ProfileHandle xyz(cmsCreateXYZProfile(), cmsCloseProfile);
    cmsHTRANSFORM transform =
        cmsCreateTransform(xyz.get(), TYPE_XYZ_DBL, gray.get(), TYPE_GRAY_DBL, INTENT_PERCEPTUAL, 0);
    ASSERT_NE(transform, nullptr);
    // Full white gives full device gray; a 30.2% luminance comes from the 50% tint.
    const cmsCIEXYZ colours[2] = {{0.9642, 1.0, 0.8249}, {0.9642 * 0.302, 0.302, 0.8249 * 0.302}};
    // Starting from -1, outside the valid range, a value the transform did not write cannot pass.
    double out[2] = {-1, -1};
    cmsDoTransform(transform, colours, out, 2);
    cmsDeleteTransform(transform);
    EXPECT_NEAR(out[0], 1.0, 0.005);
    EXPECT_NEAR(out[1], 0.5, 0.005);
}

}  // namespace
}  // namespace tavtest
