// Two spot inks merged in either order, over paper and over process colours: the preview
// shows the model applied twice by hand in XYZ, first ink first, and the order matters.
#include <algorithm>
#include <array>
#include <string>

#include "accuracy/accuracy_fixture.h"

namespace tavaccuracy {
namespace {

// See overprint_model_test.cpp: what lcms2's tables for the press profile add up to.
constexpr double kTolerance = 0.5;

// A nearly opaque ink and a nearly transparent one, so that the order shows.
constexpr LabInk kRed = {"Warm Red", 52.0f, 68.0f, 48.0f, 0.9};
constexpr LabInk kBlue = {"Process Blue", 40.0f, -10.0f, -50.0f, 0.2};

struct TintPair {
    uint8_t first, second;
};
const TintPair kTints[] = {{0, 0}, {255, 0}, {0, 255}, {128, 128}, {255, 255}, {64, 200}, {230, 30}};

const std::array<uint8_t, 4> kProcessColours[] = {{0, 0, 0, 0}, {100, 0, 255, 0}, {20, 60, 0, 120}};

class TwoSpotsTest : public AccuracyTest {
protected:
    struct Preview {
        void* transform;
        XYZ firstSolid, secondSolid;
    };
    // CMYK on the press profile with `first` merged before `second`, into L*a*b*.
    Preview Make(const LabInk& first, const LabInk& second) {
        void* a = host_.LabSpot(first);
        void* b = host_.LabSpot(second);
        void* transform = host_.Preview(host_.SourceComposite(host_.PressProfile(), {a, b}), LabOutput());
        EXPECT_NE(transform, nullptr);
        return {transform, SolidOf(a), SolidOf(b)};
    }
};

TEST_F(TwoSpotsTest, EitherOrderShowsTheModelAppliedInThatOrder) {
    const Preview redFirst = Make(kRed, kBlue);
    const Preview blueFirst = Make(kBlue, kRed);
    ASSERT_NE(redFirst.transform, nullptr);
    ASSERT_NE(blueFirst.transform, nullptr);

    Pixels pixels;
    std::vector<uint8_t> cmyk;
    std::vector<double> tintLevels;
    for (const auto& process : kProcessColours)
        for (const TintPair& tints : kTints) {
            pixels.push_back({process[0], process[1], process[2], process[3], tints.first, tints.second});
            cmyk.insert(cmyk.end(), process.begin(), process.end());
        }
    for (const TintPair& tints : kTints) tintLevels.insert(tintLevels.end(), {tints.first / 255.0, tints.second / 255.0});
    const std::vector<double> coverage = TintCoverage(TintProfile(), tintLevels);
    ASSERT_EQ(coverage.size(), tintLevels.size());
    const std::vector<XYZ> background = LcmsPressToXYZ(cmyk, tav::kIntentRelative);

    const std::vector<Lab> shownRedFirst = ApplyLab(redFirst.transform, pixels);
    const std::vector<Lab> shownBlueFirst = ApplyLab(blueFirst.transform, pixels);
    double largestOrderEffect = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const size_t t = i % std::size(kTints);
        const double a1 = coverage[2 * t], a2 = coverage[2 * t + 1];
        const XYZ expectRedFirst = Overprint(Overprint(background[i], redFirst.firstSolid, kRed.solidity, a1),
                                             redFirst.secondSolid, kBlue.solidity, a2);
        const XYZ expectBlueFirst = Overprint(Overprint(background[i], blueFirst.firstSolid, kBlue.solidity, a1),
                                              blueFirst.secondSolid, kRed.solidity, a2);
        const std::string where = "process colour " + std::to_string(i / std::size(kTints)) + ", tints " +
                                  std::to_string(pixels[i][4]) + "/" + std::to_string(pixels[i][5]);
        EXPECT_LE(DeltaE(shownRedFirst[i], XYZToLab(expectRedFirst)), kTolerance) << "red first, " << where;
        EXPECT_LE(DeltaE(shownBlueFirst[i], XYZToLab(expectBlueFirst)), kTolerance) << "blue first, " << where;
        largestOrderEffect = std::max(largestOrderEffect, DeltaE(XYZToLab(expectRedFirst), XYZToLab(expectBlueFirst)));
    }
    // The inks differ enough for a preview that ignored the order to fail above.
    EXPECT_GT(largestOrderEffect, 20 * kTolerance);
}

}  // namespace
}  // namespace tavaccuracy
