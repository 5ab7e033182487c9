// The overprint model as the mixers compute it, observed in XYZ (16-bit "PXYZ" encoding).
#include <array>
#include <cmath>
#include <limits>

#include "engine_fixture.h"
#include "test_image.h"

namespace lcmstest {
namespace {

using XYZ = std::array<double, 3>;
// White in the units of FromWords: times 32768 and rounded it is the words 31595, 32768 and 27030
// that the null white test expects.
constexpr XYZ kWhite = {0.9642, 1.0, 0.8249};
constexpr double kStep = 1.0 / 32768;  // one 1.15 unit

// The fourth word is not used. A word of 16000 becomes about 0.488.
XYZ FromWords(const SolidXYZ& s) { return {s.words[0] * kStep, s.words[1] * kStep, s.words[2] * kStep}; }

// Tests build a chain by merging mixers onto a base transform, run a row of pixels through it and
// compare XYZ words. The base is either the press profile, with four process channels ahead of the
// tints, or the null white, with tints alone. Checks are exact where the model reduces to one
// stored colour and allow a word or two where rounding enters.
class OverprintTest : public LcmsEngineTest {
protected:
    // Each pixel's 16-bit inputs through the transform into XYZ words.
    std::vector<std::array<uint16_t, 3>> ApplyXYZ(uint32_t transform, const std::vector<std::vector<uint16_t>>& pixels,
                                                  uint32_t bits = 16) {
        // The first pixel sets the channel count for all, so the list must not be empty and every
        // pixel needs the same length. With bits at 8 the samples must lie in 0 to 255.
        const uint32_t channels = uint32_t(pixels.front().size());
        const uint32_t width = uint32_t(pixels.size());
        TestImage in(Layout::Interleaved, channels, bits, width, 1);
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < channels; ++c) in.Set(x, 0, c, pixels[x][c]);
        // Output stays at 16 bits whatever the input depth, so results of 8-bit and 16-bit tints
        // compare in the same units.
        TestImage out(Layout::Interleaved, 3, 16, width, 1);
        const EngineBufferDescriptor source = in.Descriptor();
        const EngineBufferDescriptor destination = out.Descriptor();
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions only work in functions
        // returning void.
        EXPECT_EQ(tiz.applyGeneral(transform, &source, &destination, 0, 0, 0), 0);
        std::vector<std::array<uint16_t, 3>> result(width);
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < 3; ++c) result[x][c] = out.Get(x, 0, c);
        return result;
    }
    uint32_t PressToXYZ() { return ColorTransform(PressProfile(), Profile(tavhost::kLcmsProfileXYZ)); }

    // Paper, one solid ink, a mix of two, a mix of all four, and solid black. The colours other
    // than paper matter: over paper alone, solidity has no effect.
    const std::vector<std::vector<uint16_t>> backgrounds_ = {
        {0, 0, 0, 0}, {65535, 0, 0, 0}, {0, 40000, 20000, 0}, {10000, 20000, 30000, 40000}, {0, 0, 0, 65535}};
    const SolidXYZ orange_{{16000, 12000, 2500, 0}};
};

// Works on its own copy, so the fixture's backgrounds stay as they are. Tints go after the process
// channels, in the order in which the mixers were merged.
std::vector<std::vector<uint16_t>> WithTints(std::vector<std::vector<uint16_t>> pixels,
                                             std::initializer_list<uint16_t> tints) {
    for (auto& pixel : pixels) pixel.insert(pixel.end(), tints);
    return pixels;
}

// Coverage 0 must return the background word for word at any solidity, so a rounding error of even
// one word fails here.
TEST_F(OverprintTest, NoInkLeavesTheBackgroundExactly) {
    const uint32_t base = PressToXYZ();
    const uint32_t gray = DotGainProfile();
    for (double solidity : {0.0, 0.5, 1.0}) {
        const uint32_t merged = Merge(base, Mixer(orange_, solidity, gray));
        EXPECT_EQ(ApplyXYZ(merged, WithTints(backgrounds_, {0})), ApplyXYZ(base, backgrounds_)) << solidity;
    }
}

// At full coverage and solidity 1 the background drops out of the formula, so all five backgrounds
// must give the same stored words.
TEST_F(OverprintTest, SolidOpaqueInkGivesItsSolidColour) {
    const uint32_t merged = Merge(PressToXYZ(), Mixer(orange_, 1.0, DotGainProfile()));
    for (const auto& xyz : ApplyXYZ(merged, WithTints(backgrounds_, {65535})))
        for (int c = 0; c < 3; ++c) EXPECT_EQ(xyz[c], orange_.words[c]) << c;
}

// A transparent solid multiplies the background by S / W. Over paper, where B equals W, this gives
// the solid itself; over a background with Y 0.5 it gives half the solid's Y. One word of
// tolerance covers rounding.
TEST_F(OverprintTest, SolidTransparentInkFiltersTheBackground) {
    const uint32_t base = PressToXYZ();
    const uint32_t merged = Merge(base, Mixer(orange_, 0.0, DotGainProfile()));
    const auto background = ApplyXYZ(base, backgrounds_);
    const auto mixed = ApplyXYZ(merged, WithTints(backgrounds_, {65535}));
    const XYZ solid = FromWords(orange_);
    for (size_t i = 0; i < mixed.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(mixed[i][c] * kStep, background[i][c] * kStep * solid[c] / kWhite[c], kStep) << i << "," << c;
}

// Over paper B equals W, so the filtered colour B * S / W is S, the same as the opaque one, and
// solidity cancels out.
TEST_F(OverprintTest, OverPaperSolidityDoesNotMatter) {
    const uint32_t white = NullWhite();
    const uint32_t gray = DotGainProfile();
    std::vector<std::vector<uint16_t>> tints;
    // Steps of 65535 / 15 give 16 tints including none and solid. The counter is 32 bits wide
    // because a 16-bit one would wrap and never pass 65535.
    for (uint32_t t = 0; t <= 65535; t += 4369) tints.push_back({uint16_t(t)});
    const auto transparent = ApplyXYZ(Merge(white, Mixer(orange_, 0.0, gray)), tints);
    const auto half = ApplyXYZ(Merge(white, Mixer(orange_, 0.5, gray)), tints);
    const auto opaque = ApplyXYZ(Merge(white, Mixer(orange_, 1.0, gray)), tints);
    const XYZ solid = FromWords(orange_);
    for (size_t i = 0; i < tints.size(); ++i) {
        // Coverage from Y, then X and Z must follow (1 - a) W + a S.
        const double a = (1.0 - opaque[i][1] * kStep) / (1.0 - solid[1]);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(transparent[i][c], opaque[i][c], 1) << i;
            EXPECT_NEAR(half[i][c], opaque[i][c], 1) << i;
            EXPECT_NEAR(opaque[i][c] * kStep, (1 - a) * kWhite[c] + a * solid[c], 2 * kStep) << i << "," << c;
        }
    }
}

// With a straight-line tint profile the coverage is the tint itself, so any pixel can be
// checked against the model's formula.
TEST_F(OverprintTest, IntermediateTintsFollowTheModel) {
    const uint32_t base = PressToXYZ();
    const double solidity = 0.6;
    const uint32_t merged = Merge(base, Mixer(orange_, solidity, LinearGrayProfile()));
    const auto background = ApplyXYZ(base, backgrounds_);
    const XYZ S = FromWords(orange_);
    for (uint16_t tint : {uint16_t(6554), uint16_t(16384), uint16_t(32768), uint16_t(50000)}) {
        const double a = tint / 65535.0;
        const auto mixed = ApplyXYZ(merged, WithTints(backgrounds_, {tint}));
        for (size_t i = 0; i < mixed.size(); ++i) {
            for (int c = 0; c < 3; ++c) {
                const double B = background[i][c] * kStep;
                // The colour under full ink: the transparent share filters the background and the
                // opaque share hides it. For Y with B 0.5 and S 0.366, F is 0.4 * 0.183 + 0.6 *
                // 0.366, about 0.293; a tint of one half then gives about 0.396.
                const double F = (1 - solidity) * B * S[c] / kWhite[c] + solidity * S[c];
                EXPECT_NEAR(mixed[i][c] * kStep, (1 - a) * B + a * F, 2 * kStep) << tint << "," << i << "," << c;
            }
        }
    }
}

// Solidity 1 makes each expected colour a stored solid, so order can be checked exactly. The same
// two mixer handles serve both chains.
TEST_F(OverprintTest, TintsFollowMergeOrderAndTheLastInkLiesOnTop) {
    const uint32_t gray = DotGainProfile();
    const SolidXYZ blue{{5000, 4000, 20000, 0}};
    const uint32_t orangeMixer = Mixer(orange_, 1.0, gray);
    const uint32_t blueMixer = Mixer(blue, 1.0, gray);
    const uint32_t base = PressToXYZ();
    const uint32_t orangeThenBlue = Merge(Merge(base, orangeMixer), blueMixer);
    const uint32_t blueThenOrange = Merge(Merge(base, blueMixer), orangeMixer);
    const std::vector<std::vector<uint16_t>> pixels = {
        {0, 0, 0, 0, 65535, 0}, {0, 0, 0, 0, 0, 65535}, {0, 0, 0, 0, 65535, 65535}};
    const auto a = ApplyXYZ(orangeThenBlue, pixels);
    const auto b = ApplyXYZ(blueThenOrange, pixels);
    for (int c = 0; c < 3; ++c) {
        // The first tint input drives the ink merged first.
        EXPECT_EQ(a[0][c], orange_.words[c]);
        EXPECT_EQ(a[1][c], blue.words[c]);
        EXPECT_EQ(b[0][c], blue.words[c]);
        EXPECT_EQ(b[1][c], orange_.words[c]);
        // Both solid and opaque: the one merged last covers the other.
        EXPECT_EQ(a[2][c], blue.words[c]);
        EXPECT_EQ(b[2][c], orange_.words[c]);
    }
}

TEST_F(OverprintTest, EightAndSixteenBitTintsAgree) {
    const uint32_t merged = Merge(NullWhite(), Mixer(orange_, 0.7, DotGainProfile()));
    std::vector<std::vector<uint16_t>> tints8, tints16;
    for (uint32_t t = 0; t < 256; ++t) {
        tints8.push_back({uint16_t(t)});
        // 255 * 257 is 65535, so both depths carry exactly the same fraction of full ink.
        tints16.push_back({uint16_t(t * 257)});
    }
    const auto a = ApplyXYZ(merged, tints8, 8);
    const auto b = ApplyXYZ(merged, tints16, 16);
    for (size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[i][c], b[i][c], 2) << "tint " << i;
}

TEST_F(OverprintTest, SolidityIsClampedToZeroToOne) {
    const uint32_t base = PressToXYZ();
    const uint32_t gray = DotGainProfile();
    const auto pixels = WithTints(backgrounds_, {40000});
    auto mixedWith = [&](double solidity) { return ApplyXYZ(Merge(base, Mixer(orange_, solidity, gray)), pixels); };
    EXPECT_EQ(mixedWith(1.7), mixedWith(1.0));
    EXPECT_EQ(mixedWith(-0.3), mixedWith(0.0));
    // NaN fails every comparison, so a clamp made of plain comparisons could let it through; it
    // has to count as fully transparent.
    EXPECT_EQ(mixedWith(std::numeric_limits<double>::quiet_NaN()), mixedWith(0.0));
    // Shows that solidity does change these pixels, without which the equalities above would prove
    // nothing.
    EXPECT_NE(mixedWith(0.0), mixedWith(1.0));
}

TEST_F(OverprintTest, NullWhiteGivesTheD50MediaWhite) {
    // A source without channels holds no samples; its width alone says how many pixels to fill.
    TestImage none(Layout::Interleaved, 0, 16, 3, 1);
    TestImage out(Layout::Interleaved, 3, 16, 3, 1);
    const EngineBufferDescriptor source = none.Descriptor();
    const EngineBufferDescriptor destination = out.Descriptor();
    ASSERT_EQ(tiz.applyGeneral(NullWhite(), &source, &destination, 0, 0, 0), 0);
    for (uint32_t x = 0; x < 3; ++x) {
        EXPECT_EQ(out.Get(x, 0, 0), 31595);
        EXPECT_EQ(out.Get(x, 0, 1), 32768);
        EXPECT_EQ(out.Get(x, 0, 2), 27030);
    }
    // Out through sRGB, as for a source of spot inks only, paper is exactly white.
    const uint32_t xyz = Profile(tavhost::kLcmsProfileXYZ);
    // The null white takes the place of the process-to-XYZ step, so the XYZ-to-output transform
    // can follow it directly.
    const uint32_t paper = Concat(NullWhite(), ColorTransform(xyz, Profile(tavhost::kLcmsProfileSRGB)));
    TestImage rgb(Layout::Interleaved, 3, 8, 3, 1);
    const EngineBufferDescriptor rgbDestination = rgb.Descriptor();
    ASSERT_EQ(tiz.applyGeneral(paper, &source, &rgbDestination, 0, 0, 0), 0);
    for (uint16_t sample : rgb.Samples()) EXPECT_EQ(sample, 255);
}

}  // namespace
}  // namespace lcmstest
