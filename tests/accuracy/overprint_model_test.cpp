// The overprint model's boundary facts, seen through the plug-in in CIE L*a*b* (the engine's
// "fLab" output profile, 16-bit samples): no ink leaves the background, a solid opaque ink
// shows its own colour, a solid transparent ink multiplies the background, over paper the
// solidity plays no part, and the tint profile's dot gain sets the coverage.
#include <algorithm>
#include <array>
#include <cmath>

#include "accuracy/accuracy_fixture.h"

namespace tavaccuracy {
namespace {

// Tolerances in CIE76 units against colours computed apart from the engine. The preview runs
// the press profile through lcms2's 16-bit tables and XYZ through the engine's 16-bit
// connection encoding; the references are unoptimised double evaluations. Measured worst
// cases: 0.31 over the press profile's colours, 0.10 for the solid colours of the inks
// (converted from their 8-bit L*a*b* ramp entries). One step of an ink's L*a*b* entry is
// 0.39 or more.
constexpr double kBackgroundTolerance = 0.5;
constexpr double kSolidTolerance = 0.25;

constexpr LabInk kOrange = {"Orange", 65.0f, 45.0f, 70.0f, 1.0};
constexpr LabInk kNavy = {"Navy", 22.0f, 18.0f, -55.0f, 1.0};

LabInk WithSolidity(LabInk ink, double solidity) {
    ink.solidity = solidity;
    return ink;
}

// Process colours the inks are laid over: paper, the primaries, a rich black and mixes.
const std::vector<std::array<uint8_t, 4>> kBackgrounds = {
    {0, 0, 0, 0},    {255, 0, 0, 0},     {0, 255, 0, 0},    {0, 0, 255, 0},     {0, 0, 0, 255},
    {0, 160, 80, 0}, {40, 80, 120, 160}, {200, 30, 250, 10}, {255, 255, 255, 255}};

class OverprintModelTest : public AccuracyTest {
protected:
    // A press preview with one spot ink, into L*a*b*; the spot made for it in *spot.
    void* OneSpot(const LabInk& ink, void** spot) {
        *spot = host_.LabSpot(ink);
        return host_.Preview(host_.SourceComposite(host_.PressProfile(), {*spot}), LabOutput());
    }
    // The ink alone over paper (a source of spot inks only).
    void* OverPaper(const LabInk& ink, void** spot) {
        *spot = host_.LabSpot(ink);
        return host_.Preview(host_.SourceComposite(0, {*spot}), LabOutput());
    }
    static Pixels BackgroundsWithTint(uint16_t tint) {
        Pixels pixels;
        for (const auto& cmyk : kBackgrounds) pixels.push_back({cmyk[0], cmyk[1], cmyk[2], cmyk[3], tint});
        return pixels;
    }
    static std::vector<XYZ> BackgroundXYZ() {
        std::vector<uint8_t> cmyk;
        for (const auto& pixel : kBackgrounds) cmyk.insert(cmyk.end(), pixel.begin(), pixel.end());
        return LcmsPressToXYZ(cmyk, tav::kIntentRelative);
    }
};

TEST_F(OverprintModelTest, NoInkLeavesTheBackground) {
    const std::vector<XYZ> background = BackgroundXYZ();
    for (double solidity : {0.0, 0.5, 1.0}) {
        void* spot = nullptr;
        void* preview = OneSpot(WithSolidity(kOrange, solidity), &spot);
        ASSERT_NE(preview, nullptr);
        const std::vector<Lab> shown = ApplyLab(preview, BackgroundsWithTint(0));
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_LE(DeltaE(shown[i], XYZToLab(background[i])), kBackgroundTolerance)
                << "solidity " << solidity << ", background " << i;
    }
}

TEST_F(OverprintModelTest, SolidOpaqueInkShowsItsOwnColourOverAnyBackground) {
    void* spot = nullptr;
    void* preview = OneSpot(WithSolidity(kNavy, 1.0), &spot);
    ASSERT_NE(preview, nullptr);
    const Pixels shown = Apply(preview, BackgroundsWithTint(255), 3);
    const Lab solid = XYZToLab(SolidOf(spot));
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i], shown[0]) << "background " << i << " shows through";
        EXPECT_LE(DeltaE(DecodeLab16(shown[i].data()), solid), kSolidTolerance) << "background " << i;
    }
}

TEST_F(OverprintModelTest, SolidTransparentInkMultipliesTheBackground) {
    const std::vector<XYZ> background = BackgroundXYZ();
    for (const LabInk& ink : {kOrange, kNavy}) {
        void* spot = nullptr;
        void* preview = OneSpot(WithSolidity(ink, 0.0), &spot);
        ASSERT_NE(preview, nullptr);
        const XYZ solid = SolidOf(spot);
        const std::vector<Lab> shown = ApplyLab(preview, BackgroundsWithTint(255));
        for (size_t i = 0; i < shown.size(); ++i) {
            XYZ filtered;
            for (int c = 0; c < 3; ++c) filtered[c] = background[i][c] * solid[c] / kWhite[c];
            EXPECT_LE(DeltaE(shown[i], XYZToLab(filtered)), kBackgroundTolerance)
                << ink.name << ", background " << i;
        }
    }
}

TEST_F(OverprintModelTest, OverPaperTheSolidityPlaysNoPart) {
    std::vector<double> tints;
    Pixels pixels;
    for (uint16_t t = 0; t <= 255; t += 15) {
        tints.push_back(t / 255.0);
        pixels.push_back({t});
    }
    std::vector<std::vector<Lab>> shownBySolidity;
    XYZ solid{};
    for (double solidity : {0.0, 0.35, 1.0}) {
        void* spot = nullptr;
        void* preview = OverPaper(WithSolidity(kOrange, solidity), &spot);
        ASSERT_NE(preview, nullptr);
        solid = SolidOf(spot);
        shownBySolidity.push_back(ApplyLab(preview, pixels));
    }
    const std::vector<double> coverage = TintCoverage(TintProfile(), tints);
    ASSERT_EQ(coverage.size(), tints.size()) << "the tint profile did not reach the engine as a gray profile";
    for (size_t i = 0; i < tints.size(); ++i) {
        const Lab expected = XYZToLab(Overprint(kWhite, solid, 0.5, coverage[i]));
        for (size_t s = 0; s < shownBySolidity.size(); ++s) {
            EXPECT_LE(DeltaE(shownBySolidity[s][i], shownBySolidity[0][i]), 0.01) << "tint " << tints[i];
            EXPECT_LE(DeltaE(shownBySolidity[s][i], expected), kSolidTolerance) << "tint " << tints[i];
        }
    }
}

// Coverage a = (W - R) / (W - S) on Y, from the colour R shown for a tint over paper.
double MeasuredCoverage(const Lab& shown, const XYZ& solid) {
    return (kWhite[1] - LabToXYZ(shown)[1]) / (kWhite[1] - solid[1]);
}

TEST_F(OverprintModelTest, DotGainOfTheTintProfileCoversSeventyPercentAtHalfTint) {
    void* spot = nullptr;
    void* preview = OverPaper(kNavy, &spot);
    ASSERT_NE(preview, nullptr);
    const XYZ solid = SolidOf(spot);

    // 50% as an 8-bit and as a 16-bit tint.
    const Lab half8 = ApplyLab(preview, {{128}})[0];
    const Lab half16 = DecodeLab16(Apply(preview, {{32768}}, 3, 16)[0].data());
    EXPECT_NEAR(MeasuredCoverage(half8, solid), 0.70, 0.02);
    EXPECT_NEAR(MeasuredCoverage(half16, solid), 0.70, 0.02);

    // Across the ramp the coverage follows the tint profile's curve and only grows.
    std::vector<double> tints;
    Pixels pixels;
    for (uint16_t t = 0; t <= 255; t += 5) {
        tints.push_back(t / 255.0);
        pixels.push_back({t});
    }
    const std::vector<double> expected = TintCoverage(TintProfile(), tints);
    ASSERT_EQ(expected.size(), tints.size());
    const std::vector<Lab> shown = ApplyLab(preview, pixels);
    double previous = -1;
    for (size_t i = 0; i < tints.size(); ++i) {
        const double measured = MeasuredCoverage(shown[i], solid);
        EXPECT_NEAR(measured, expected[i], 0.001) << "tint " << tints[i];
        EXPECT_GT(measured, previous) << "tint " << tints[i];
        previous = measured;
    }
    EXPECT_NEAR(expected.front(), 0.0, 1e-9);
    EXPECT_NEAR(expected.back(), 1.0, 1e-9);
}

}  // namespace
}  // namespace tavaccuracy
