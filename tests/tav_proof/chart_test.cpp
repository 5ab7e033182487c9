// The chart's layout: every patch the legend promises is where it says, with the inks it says.
#include "chart.h"

#include <gtest/gtest.h>

#include <set>

namespace tavproof {
namespace {

// Compares the whole label and returns the first match, or null when there is none, which callers
// must check before use. The pointer leads into layout.patches, so it is valid only while that
// layout lives unchanged.
const ChartPatch* Find(const ChartLayout& layout, const std::string& label) {
    for (const ChartPatch& patch : layout.patches)
        if (patch.label == label) return &patch;
    return nullptr;
}

TEST(ChartTest, HoldsEveryPromisedPatchWithItsInks) {
    const ChartLayout layout = MakeChartLayout({"Red", "Blue", "Silver"});
    // paper + 8 process patches, 3 inks x 5 backgrounds x 11 tints, 3 pairs x 2.
    EXPECT_EQ(layout.patches.size(), 9u + 3 * 5 * 11 + 3 * 2);

    const ChartPatch* paper = Find(layout, "paper");
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->process, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(paper->spots, (std::vector<uint8_t>{0, 0, 0}));

    const ChartPatch* magenta = Find(layout, "Magenta 50%");
    ASSERT_TRUE(magenta);
    // 50% of 255 is 127.5, which is rounded up to 128.
    EXPECT_EQ(magenta->process, (std::array<uint8_t, 4>{0, 128, 0, 0}));

    const ChartPatch* over = Find(layout, "Blue 40% over Black 100%");
    ASSERT_TRUE(over);
    EXPECT_EQ(over->process, (std::array<uint8_t, 4>{0, 0, 0, 255}));
    // Spot levels stand in the order in which the inks were given, so Blue is the second of three.
    // Its 40% is 102 of 255, and inks that a patch does not use are 0.
    EXPECT_EQ(over->spots, (std::vector<uint8_t>{0, 102, 0}));

    const ChartPatch* pair = Find(layout, "Red 100% + Silver 100%");
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->spots, (std::vector<uint8_t>{255, 0, 255}));
    EXPECT_TRUE(Find(layout, "Blue 50% + Silver 50%"));
    EXPECT_FALSE(Find(layout, "Silver 100% + Red 100%"));  // each pair once
}

TEST(ChartTest, PatchesAreDistinctInsideTheImageAndApart) {
    const ChartLayout layout = MakeChartLayout({"A", "B"});
    std::set<std::string> labels;
    for (size_t i = 0; i < layout.patches.size(); ++i) {
        const ChartPatch& a = layout.patches[i];
        // The second member is false when the label was already in the set. Labels must be unique
        // because Find returns only the first match.
        EXPECT_TRUE(labels.insert(a.label).second) << a.label;
        EXPECT_LE(a.left + a.size, layout.width);
        EXPECT_LE(a.top + a.size, layout.height);
        // Starting after i compares each pair once and never a patch with itself.
        for (size_t j = i + 1; j < layout.patches.size(); ++j) {
            const ChartPatch& b = layout.patches[j];
            // Right and bottom edges are exclusive, so patches that touch count as apart: left 10
            // and size 20 next to left 30 passes. One separating direction is enough.
            const bool apart = a.left + a.size <= b.left || b.left + b.size <= a.left || a.top + a.size <= b.top ||
                               b.top + b.size <= a.top;
            EXPECT_TRUE(apart) << a.label << " overlaps " << b.label;
        }
    }
}

// The same rule as for two patches, but with width and height given separately, since a text box
// need not be square.
bool Apart(uint32_t aLeft, uint32_t aTop, uint32_t aWidth, uint32_t aHeight, uint32_t bLeft, uint32_t bTop,
           uint32_t bWidth, uint32_t bHeight) {
    return aLeft + aWidth <= bLeft || bLeft + bWidth <= aLeft || aTop + aHeight <= bTop || bTop + bHeight <= aTop;
}

// Matches the whole text, spaces included, and returns only the first hit. That suits texts that
// occur once, but not row or column labels, which are repeated in several blocks.
const ChartText* FindText(const ChartLayout& layout, const std::string& text) {
    for (const ChartText& t : layout.texts)
        if (t.text == text) return &t;
    return nullptr;
}

TEST(ChartTest, WordsLieInMarginsInsideTheImageAndNeverOnAPatch) {
    const ChartLayout layout = MakeChartLayout({"Red", "Blue", "Silver"});
    ASSERT_FALSE(layout.texts.empty());
    for (const ChartText& text : layout.texts) {
        EXPECT_LE(text.left + text.width, layout.width) << text.text;
        EXPECT_LE(text.top + text.height, layout.height) << text.text;
        EXPECT_GT(text.height, 12u) << text.text << ": too low for its letters";
        // Every text is checked against every patch, so a label that has slid onto a patch far
        // from its own is found as well.
        for (const ChartPatch& patch : layout.patches)
            EXPECT_TRUE(Apart(text.left, text.top, text.width, text.height, patch.left, patch.top, patch.size, patch.size))
                << text.text << " covers " << patch.label;
    }
    // The ink key numbers the inks as the block of pairs names them.
    EXPECT_TRUE(FindText(layout, "1  Red"));
    EXPECT_TRUE(FindText(layout, "2  Blue"));
    EXPECT_TRUE(FindText(layout, "3  Silver"));
}

TEST(ChartTest, RowsNameTheirInkAndColumnsTheirTint) {
    const ChartLayout layout = MakeChartLayout({"Red", "Blue"});
    // A ramp's rows: the ink on paper, labelled with its name, then the ink over each process solid.
    const std::pair<const char*, const char*> rows[] = {
        {"Blue", "Blue 0%"}, {"over Cyan", "Red 0% over Cyan 100%"}, {"over Black", "Blue 30% over Black 100%"},
        {"1  Red", "Red 100% + Blue 100%"}, {"2  Blue", "Red 50% + Blue 50%"}};
    for (const auto& [label, patchLabel] : rows) {
        const ChartPatch* patch = Find(layout, patchLabel);
        ASSERT_TRUE(patch) << patchLabel;
        // A label such as \"over Cyan\" appears in the block of each ink, so the first text with
        // these words may belong to another row. All texts are searched for one that has the
        // patch's top and ends at or before its left edge.
        bool found = false;
        for (const ChartText& text : layout.texts)
            found = found || (text.text == label && text.top == patch->top && text.left + text.width <= patch->left);
        EXPECT_TRUE(found) << "no row label " << label << " before " << patchLabel;
    }
    // Every tint step's label stands over its column in the block of each ink.
    for (const char* ink : {"Red", "Blue"})
        for (const int percent : kChartTintSteps) {
            const ChartPatch* patch = Find(layout, std::string(ink) + " " + std::to_string(percent) + "%");
            ASSERT_TRUE(patch);
            // The label must end at most 4 pixels above the patch and span its full width. For a
            // patch at left 50, top 100 and size 20, its bottom lies between 96 and 100, its left
            // is at most 50 and its right at least 70. The 4 is added on the label's side because
            // subtracting it from an unsigned top could wrap.
            bool found = false;
            for (const ChartText& text : layout.texts)
                found = found || (text.text == std::to_string(percent) + "%" && text.top + text.height <= patch->top &&
                                  text.top + text.height + 4 >= patch->top && text.left <= patch->left &&
                                  text.left + text.width >= patch->left + patch->size);
            EXPECT_TRUE(found) << ink << " " << percent << "%";
        }
    const ChartText* heading = FindText(layout, "2  Blue: tints on paper and over the process solids");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->style, ChartText::Style::Heading);
    // The heading must lie between the two blocks: above Blue's first row and below the last row
    // of Red, the one over black.
    EXPECT_LT(heading->top, Find(layout, "Blue 0%")->top);
    EXPECT_GT(heading->top, Find(layout, "Red 100% over Black 100%")->top);
    EXPECT_TRUE(FindText(layout, "Paper and process inks"));
    EXPECT_TRUE(FindText(layout, "Ink pairs: both at 100% above the diagonal, both at 50% below it"));
    EXPECT_FALSE(MakeChartLayout({"Alone"}).texts.empty());
    // The loop runs over a member of a temporary layout, which stays alive until the loop ends.
    for (const ChartText& text : MakeChartLayout({"Alone"}).texts)
        EXPECT_EQ(text.text.find("pairs"), std::string::npos) << "one ink makes no pair";
}

TEST(ChartTest, RenderedImageCarriesEachPatchAndPaperBetween) {
    const ChartLayout layout = MakeChartLayout({"Red", "Blue"});
    const ChannelImage image = RenderChart(layout);
    // Four process channels come first, then one for each ink, so Red is channel 4 and Blue
    // channel 5. The sample checks below rely on this order.
    ASSERT_EQ(image.Channels().size(), 6u);
    EXPECT_EQ(image.Channels()[4].name, "Red");
    EXPECT_EQ(image.Width(), layout.width);
    EXPECT_EQ(image.Height(), layout.height);
    // Finds a sample through the channel's own strides, so the test holds whether the channels are
    // stored interleaved or as separate planes. The coordinates are widened before the
    // multiplication so that it cannot overflow 32 bits.
    const auto sample = [&](size_t channel, uint32_t x, uint32_t y) {
        const ImageChannel& c = image.Channels()[channel];
        return c.origin[size_t(y) * c.rowStride + size_t(x) * c.pixelStride];
    };
    for (const ChartPatch& patch : layout.patches) {
        // Checks the first and the last pixel of the patch, so a patch drawn too small or shifted
        // is noticed.
        for (const auto& [x, y] : {std::pair{patch.left, patch.top},
                                   std::pair{patch.left + patch.size - 1, patch.top + patch.size - 1}}) {
            for (size_t p = 0; p < 4; ++p) ASSERT_EQ(sample(p, x, y), patch.process[p]) << patch.label;
            for (size_t s = 0; s < 2; ++s) ASSERT_EQ(sample(4 + s, x, y), patch.spots[s]) << patch.label;
        }
        // The pixel just left of a patch must be bare paper in all six channels. At left 0 there
        // is no such pixel, and the unsigned subtraction would wrap to a huge column.
        if (patch.left > 0) {
            for (size_t c = 0; c < 6; ++c) EXPECT_EQ(sample(c, patch.left - 1, patch.top), 0) << patch.label;
        }
    }
}

TEST(ChartTest, LegendListsEveryPatchWithItsPlace) {
    const ChartLayout layout = MakeChartLayout({"Red"});
    const std::string legend = ChartLegend(layout);
    const ChartPatch* patch = Find(layout, "Red 30% over Cyan 100%");
    ASSERT_TRUE(patch);
    const std::string place = std::to_string(patch->left) + "," + std::to_string(patch->top);
    const size_t line = legend.find("Red 30% over Cyan 100%");
    ASSERT_NE(line, std::string::npos);
    // Searches backwards from the label, as the place is printed before it.
    EXPECT_NE(legend.rfind(place, line), std::string::npos);
    // One line for each patch and one more. Counting newlines also shows that no label breaks its
    // line.
    EXPECT_EQ(size_t(std::count(legend.begin(), legend.end(), '\n')), layout.patches.size() + 1);
}

TEST(ChartTest, BuiltInInksAreARedABlueAndAnOpaqueMetallic) {
    const std::vector<InkDefinition> inks = BuiltInInks();
    ASSERT_EQ(inks.size(), 3u);
    EXPECT_GT(inks[0].components[1], 40);   // red: a* well above 0
    EXPECT_LT(inks[1].components[2], -40);  // blue: b* well below 0
    EXPECT_GE(inks[2].solidity, 0.8);       // nearly opaque
    // Both ends must be exact: 0% has to leave a channel empty and 100% has to reach the full
    // byte, or solids would print as tints.
    EXPECT_EQ(InkLevel(0), 0);
    EXPECT_EQ(InkLevel(50), 128);
    EXPECT_EQ(InkLevel(100), 255);
}

}  // namespace
}  // namespace tavproof
