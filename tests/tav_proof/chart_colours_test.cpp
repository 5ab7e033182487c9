// The built-in chart through the built tool: its known patches have the colours that
// LittleCMS gives directly and that the overprint model promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "chart.h"
#include "end_to_end.h"

namespace tavprooftest {
namespace {

using tavproof::ChartLayout;
using tavproof::ChartPatch;
using tavproof::MakeChartLayout;

// An opaque ink, a transparent one and a half-opaque one.
const std::vector<std::string> kInkArguments = {"--ink", "Opaque=lab:60,-20,30@1", "--ink", "Clear=lab:55,50,-10",
                                                "--ink", "Half=lab:70,0,40@0.5"};

// The tool runs once for the whole suite, and every test reads the same picture through the static
// pointers. Pointers let the shared objects be made in SetUpTestSuite and destroyed in
// TearDownTestSuite rather than at program start and exit. Only direct_ is made anew for each
// test.
class ChartColoursTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        std::vector<std::string> arguments = kInkArguments;
        arguments.insert(arguments.end(), {"--out", dir_->File("chart.png")});
        run_ = new ToolRun(Proof(arguments));
        picture_ = new std::optional<PngPicture>(ReadPng(dir_->File("chart.png")));
        // The layout is computed here again, not read from the tool, so these names must match
        // those in kInkArguments, in the same order. Otherwise labels and places would not fit the
        // picture.
        layout_ = new ChartLayout(MakeChartLayout({"Opaque", "Clear", "Half"}));
    }
    static void TearDownTestSuite() {
        delete layout_;
        delete picture_;
        delete run_;
        delete dir_;
    }
    // A failed ASSERT here keeps the test body from running. The exit code comes first so that a
    // failed run shows the tool's own error text, and has_value() must come before the picture is
    // dereferenced.
    void SetUp() override {
        ASSERT_EQ(run_->exitCode, 0) << run_->err;
        ASSERT_TRUE(picture_->has_value());
        ASSERT_EQ((*picture_)->width, layout_->width);
        ASSERT_EQ((*picture_)->height, layout_->height);
        ASSERT_EQ((*picture_)->channels, 3u);
        ASSERT_TRUE(direct_.Ready());
    }

    // The colour at the centre of a patch, checked to be flat over the patch.
    Rgb Patch(const std::string& label) const {
        for (const ChartPatch& patch : layout_->patches)
            if (patch.label == label) {
                const PngPicture& picture = **picture_;
                const Rgb centre = PixelAt(picture, patch.left + patch.size / 2, patch.top + patch.size / 2);
                // The first and the last pixel of the patch must equal the centre exactly, with no
                // tolerance. The last one is at size - 1, since left + size is already outside the
                // patch.
                EXPECT_EQ(PixelAt(picture, patch.left, patch.top), centre) << label;
                EXPECT_EQ(PixelAt(picture, patch.left + patch.size - 1, patch.top + patch.size - 1), centre) << label;
                return centre;
            }
        // ASSERT macros cannot be used in a function that returns a value, so an unknown label
        // marks the test as failed and carries on with a zeroed colour.
        ADD_FAILURE() << "no patch " << label;
        return {};
    }

    static TempDir* dir_;
    static ToolRun* run_;
    static std::optional<PngPicture>* picture_;
    static ChartLayout* layout_;
    DirectColours direct_;
};

TempDir* ChartColoursTest::dir_ = nullptr;
ToolRun* ChartColoursTest::run_ = nullptr;
std::optional<PngPicture>* ChartColoursTest::picture_ = nullptr;
ChartLayout* ChartColoursTest::layout_ = nullptr;

// CIE76 difference allowed: the engine takes 8-bit solids from the tint ramp and runs its
// output stage through a 16-bit table, where LittleCMS directly computes in floating point.
constexpr double kTolerance = 1.5;  // measured up to 0.8

TEST_F(ChartColoursTest, PaperAndProcessPatchesMatchDirectConversion) {
    // The 50% cases use 128 / 2.55, about 50.2, because the chart holds 50% as byte 128 of 255. A
    // reference of exactly 50 would compare two slightly different tints.
    const std::pair<const char*, std::array<double, 4>> cases[] = {
        {"paper", {0, 0, 0, 0}},          {"Cyan 100%", {100, 0, 0, 0}}, {"Magenta 100%", {0, 100, 0, 0}},
        {"Yellow 100%", {0, 0, 100, 0}},  {"Black 100%", {0, 0, 0, 100}}, {"Cyan 50%", {128 / 2.55, 0, 0, 0}},
        {"Black 50%", {0, 0, 0, 128 / 2.55}},
    };
    for (const auto& [label, cmyk] : cases)
        EXPECT_LE(direct_.DeltaE(Patch(label), direct_.FromCmyk(cmyk)), kTolerance) << label;
    // The gutters between patches are paper too.
    EXPECT_EQ(PixelAt(**picture_, 1, 1), Patch("paper"));
}

// These comparisons are exact, unlike those with LittleCMS, because both patches come from the
// same run of the same transform. All three solidities are covered: even the opaque ink must not
// hide what lies below it when its tint is 0.
TEST_F(ChartColoursTest, TintZeroIsTheBackgroundItself) {
    EXPECT_EQ(Patch("Clear 0%"), Patch("paper"));
    EXPECT_EQ(Patch("Opaque 0% over Magenta 100%"), Patch("Magenta 100%"));
    EXPECT_EQ(Patch("Half 0% over Black 100%"), Patch("Black 100%"));
}

TEST_F(ChartColoursTest, OpaqueSolidIsItsOwnColourOverAnything) {
    // One expected colour serves every background, because an ink of solidity 1 lets nothing
    // through. Black is the most telling case, since any of it showing through would darken the
    // patch.
    const Rgb own = direct_.FromXyz(DirectColours::XyzOfLab(60, -20, 30));
    for (const char* label : {"Opaque 100%", "Opaque 100% over Cyan 100%", "Opaque 100% over Black 100%",
                              "Opaque 100% over Yellow 100%"})
        EXPECT_LE(direct_.DeltaE(Patch(label), own), kTolerance) << label;
}

TEST_F(ChartColoursTest, TransparentSolidMultipliesWithTheProcessSolidBelow) {
    const Xyz clear = DirectColours::XyzOfLab(55, 50, -10);
    // Over paper there is nothing to multiply with, so the ink's own Lab colour is expected.
    EXPECT_LE(direct_.DeltaE(Patch("Clear 100%"), direct_.FromXyz(clear)), kTolerance);
    const std::pair<const char*, std::array<double, 4>> backgrounds[] = {
        {"Cyan", {100, 0, 0, 0}}, {"Magenta", {0, 100, 0, 0}}, {"Yellow", {0, 0, 100, 0}}};
    for (const auto& [name, cmyk] : backgrounds) {
        // The product is taken in XYZ and only then converted to RGB. Multiplying the RGB values
        // instead would give another colour, as they are not linear in light.
        const Rgb expected = direct_.FromXyz(DirectColours::Multiply(direct_.XyzOfCmyk(cmyk), clear));
        const Rgb actual = Patch(std::string("Clear 100% over ") + name + " 100%");
        EXPECT_LE(direct_.DeltaE(actual, expected), kTolerance)
            << name << ": " << testing::PrintToString(actual) << " against " << testing::PrintToString(expected);
        // Guards against a pass for the wrong reason: if the ink vanished, the patch would equal
        // its background. The distance asked for, 10, is far above the tolerance of 1.5.
        EXPECT_GT(direct_.DeltaE(actual, Patch(std::string(name) + " 100%")), 10) << "the ink shows over " << name;
    }
}

TEST_F(ChartColoursTest, HalfOpaqueSolidLiesBetweenMixAndOwnColour) {
    const Xyz half = DirectColours::XyzOfLab(70, 0, 40);
    const Xyz cyan = direct_.XyzOfCmyk({100, 0, 0, 0});
    const Xyz mix = DirectColours::Multiply(cyan, half);
    // Solidity 0.5 weighs the transparent mix and the ink's own colour equally, for each XYZ
    // component. A mix of 0.2 and an own value of 0.4 give 0.3.
    const Xyz between = {(mix[0] + half[0]) / 2, (mix[1] + half[1]) / 2, (mix[2] + half[2]) / 2};
    EXPECT_LE(direct_.DeltaE(Patch("Half 100% over Cyan 100%"), direct_.FromXyz(between)), kTolerance);
}

// The pair shows the order because the two inks differ in solidity. With the opaque ink on top,
// the patch would have that ink's own colour and no trace of Clear.
TEST_F(ChartColoursTest, LaterInkLiesOnTopInAPair) {
    // Spots print in their order: Clear lies transparently over the opaque ink.
    const Xyz expected = DirectColours::Multiply(DirectColours::XyzOfLab(60, -20, 30), DirectColours::XyzOfLab(55, 50, -10));
    EXPECT_LE(direct_.DeltaE(Patch("Opaque 100% + Clear 100%"), direct_.FromXyz(expected)), kTolerance);
}

TEST_F(ChartColoursTest, RampsDarkenStepByStep) {
    for (const char* ink : {"Opaque", "Clear", "Half"}) {
        // Starts at 768, above the largest possible sum of three bytes, 765, so that even white
        // paper passes as the first step. From then on each sum must be strictly smaller; two
        // equal neighbours fail.
        int previous = 3 * 256;
        for (const int percent : tavproof::kChartTintSteps) {
            const Rgb rgb = Patch(std::string(ink) + " " + std::to_string(percent) + "%");
            const int sum = rgb[0] + rgb[1] + rgb[2];
            EXPECT_LT(sum, previous) << ink << " " << percent << "%";
            previous = sum;
        }
    }
}

TEST_F(ChartColoursTest, PngCarriesTheSrgbProfile) {
    const std::vector<uint8_t>& icc = (*picture_)->iccProfile;
    ASSERT_FALSE(icc.empty());
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    ASSERT_TRUE(profile);
    // An EXPECT and not an ASSERT, so that the profile is still closed when the colour space is
    // wrong.
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    cmsCloseProfile(profile);
}

TEST(ChartLegendTest, LegendPrintsWherePatchesAreAndBuiltInInksAreUsed) {
    TempDir dir;
    // No --ink is given, so the tool falls back on its built-in inks. The names in the layout
    // below have to be theirs, in their order.
    const ToolRun run = Proof({"--out", dir.File("chart.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const ChartLayout layout = MakeChartLayout({"Warm Red", "Deep Blue", "Silver"});
    for (const ChartPatch& patch : layout.patches) {
        const std::string line = std::to_string(patch.left) + "," + std::to_string(patch.top);
        // The newline at the end keeps a label from matching the start of a longer one, as \"Warm
        // Red 100%\" would in \"Warm Red 100% over Cyan 100%\".
        const size_t at = run.out.find(" " + patch.label + "\n");
        ASSERT_NE(at, std::string::npos) << patch.label;
        // Searches backwards from the label, so the place has to be printed ahead of it.
        EXPECT_NE(run.out.rfind(line, at), std::string::npos) << patch.label;
    }
    const auto picture = ReadPng(dir.File("chart.png"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, layout.width);

    const ToolRun quiet = Proof({"--quiet", "--out", dir.File("quiet.png")});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
    // An unreadable second file is replaced by an empty picture, so the comparison never
    // dereferences an empty optional.
    EXPECT_EQ(PictureDistance(*picture, ReadPng(dir.File("quiet.png")).value_or(PngPicture{})), 0);
}

}  // namespace
}  // namespace tavprooftest

namespace tavprooftest {
namespace {

// An ink of each alternate space, solid over paper, is the colour its definition names.
TEST(InkSpacesTest, EverySpaceGivesItsSolidColourOverPaper) {
    DirectColours direct;
    ASSERT_TRUE(direct.Ready());
    const double gray = std::pow(128 / 255.0, 2.2);  // 50% gray on the ramp's bytes, gamma 2.2
    const cmsCIEXYZ* white = cmsD50_XYZ();
    // Expected values follow the scale of each definition. XYZ is given in percent, so 30 becomes
    // 0.30. RGB percentages become bytes: 80% is 204, 50% is 127.5 and rounds to 128, 20% is 51.
    // The gray scales all three components of the D50 white by the same factor, about 0.22, which
    // keeps it neutral.
    const std::vector<std::pair<std::string, Rgb>> inks = {
        {"L=lab:48,68,48", direct.FromXyz(DirectColours::XyzOfLab(48, 68, 48))},
        {"X=xyz:30,20,10", direct.FromXyz({0.30, 0.20, 0.10})},
        {"R=rgb:80,50,20", {204, 128, 51}},  // inside the gamut, where the engine's output table is accurate
        {"C=cmyk:0,100,100,0", direct.FromCmyk({0, 100, 100, 0})},
        {"G=gray:50", direct.FromXyz({gray * white->X, gray * white->Y, gray * white->Z})},
    };
    TempDir dir;
    std::vector<std::string> arguments = {"--quiet"};
    std::vector<std::string> names;
    for (const auto& [definition, expected] : inks) {
        // One ink is passed to the tool as Cm instead of C. The next statement makes the same
        // swap, and the two must agree, or the patch would be looked up under a label the chart
        // does not have. Every other name is the first letter of its definition.
        arguments.insert(arguments.end(), {"--ink", definition == "C=cmyk:0,100,100,0" ? "Cm=cmyk:0,100,100,0" : definition});
        names.push_back(definition == "C=cmyk:0,100,100,0" ? "Cm" : definition.substr(0, 1));
    }
    const PngPicture picture = ProofToPng(arguments, dir.File("spaces.png"));
    const ChartLayout layout = MakeChartLayout(names);
    for (size_t i = 0; i < inks.size(); ++i) {
        const auto patch = std::find_if(layout.patches.begin(), layout.patches.end(),
                                        [&](const ChartPatch& p) { return p.label == names[i] + " 100%"; });
        // Must stop the test here, because the iterator is dereferenced next.
        ASSERT_NE(patch, layout.patches.end());
        const Rgb actual = PixelAt(picture, patch->left + 5, patch->top + 5);
        EXPECT_LE(direct.DeltaE(actual, inks[i].second), 2.0)
            << inks[i].first << ": " << testing::PrintToString(actual) << " against "
            << testing::PrintToString(inks[i].second);
    }
}

}  // namespace
}  // namespace tavprooftest
