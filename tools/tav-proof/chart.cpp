/*
 * Plans an ink test chart as plain data, patches and texts in pixel coordinates, and then paints
 * it into 8-bit channel planes. MakeChartLayout drives a ChartBuilder whose cursor moves down the
 * page; RenderChart and ChartLegend both read the finished layout, so picture and legend agree.
 * RenderChart paints the patches only and leaves the texts in the layout. The order of inkNames
 * ties everything together: ink i is spots[i] in a patch and channel 4 + i in the image.
 */
#include "chart.h"

#include <algorithm>
#include <cstdio>

#include "ink_merge.h"
#include "tool_error.h"

namespace tavproof {

namespace {

constexpr uint32_t kPatchSize = 40;
constexpr uint32_t kGutter = 4;  // paper between patches
constexpr uint32_t kCell = kPatchSize + kGutter;
constexpr uint32_t kMargin = 10;             // paper around everything
constexpr uint32_t kLabelWidth = 150;        // row labels, right-aligned before the patches
// Patches start at x = 10 + 150 + 10 = 170; the last 10 separates the row labels from the first
// patch.
constexpr uint32_t kPatchesLeft = kMargin + kLabelWidth + 10;
constexpr uint32_t kTitleHeight = 26;
constexpr uint32_t kHeadingHeight = 22;
constexpr uint32_t kColumnLabelHeight = 17;
constexpr uint32_t kKeyLineHeight = 17;
constexpr uint32_t kBlockGap = 12;
constexpr uint32_t kRampColumns = uint32_t(kChartTintSteps.size());

std::string Percent(const std::string& name, int percent) { return name + " " + std::to_string(percent) + "%"; }

// Builds the chart top to bottom: a block is a heading, a row of column labels and rows of
// patches with a label before each row.
class ChartBuilder {
public:
    // The last column has no gutter after it, hence the subtraction: 10 columns give 170 + 440 - 4
    // + 10 = 616 pixels.
    ChartBuilder(ChartLayout& layout, uint32_t columns) : layout_(layout) {
        layout_.width = kPatchesLeft + columns * kCell - kGutter + kMargin;
    }

    uint32_t InnerWidth() const { return layout_.width - 2 * kMargin; }

    void Text(uint32_t left, uint32_t top, uint32_t width, uint32_t height, std::string text, ChartText::Style style,
              ChartText::Align align) {
        layout_.texts.push_back({left, top, width, height, std::move(text), style, align});
    }
    void Title(const std::string& text) {
        Text(kMargin, y_, InnerWidth(), kTitleHeight, text, ChartText::Style::Title, ChartText::Align::Left);
        y_ += kTitleHeight;
    }
    void Heading(const std::string& text) {
        Text(kMargin, y_, InnerWidth(), kHeadingHeight, text, ChartText::Style::Heading, ChartText::Align::Left);
        y_ += kHeadingHeight;
    }
    // The 12 pixels of indent also come off the width, so the right edge stays in line with the
    // title and headings.
    void KeyLine(const std::string& text) {
        Text(kMargin + 12, y_, InnerWidth() - 12, kKeyLineHeight, text, ChartText::Style::Label, ChartText::Align::Left);
        y_ += kKeyLineHeight;
    }
    // Labels over columns `first`.. of the coming rows; a label may span several columns.
    void ColumnLabels(const std::vector<std::pair<std::string, uint32_t>>& labels, uint32_t first = 0) {
        uint32_t column = first;
        for (const auto& [text, span] : labels) {
            // The box reaches half a gutter past the patches on both sides, which centres the text
            // over them. A label spanning 4 columns from column 1 starts at 170 + 44 - 2 = 212 and
            // is 176 wide, centred at 300 like its patches (214 to 386).
            Text(ColumnLeft(column) - kGutter / 2, y_, span * kCell, kColumnLabelHeight, text, ChartText::Style::Label,
                 ChartText::Align::Centre);
            column += span;
        }
        y_ += kColumnLabelHeight;
    }
    // Leaves the cursor where it is, so that the row's patches get the same top as the label;
    // EndRow moves on.
    void StartRow(const std::string& label) {
        Text(kMargin, y_, kLabelWidth, kPatchSize, label, ChartText::Style::Label, ChartText::Align::Right);
    }
    // The caller sets the inks through the returned reference, which the next Patch call may
    // invalidate when the vector grows. The spots are sized to the ink count and start without
    // ink, so only the inks that print need setting.
    ChartPatch& Patch(uint32_t column, std::string label, size_t inkCount) {
        ChartPatch patch;
        patch.left = ColumnLeft(column);
        patch.top = y_;
        patch.size = kPatchSize;
        patch.label = std::move(label);
        patch.spots.assign(inkCount, 0);
        layout_.patches.push_back(std::move(patch));
        return layout_.patches.back();
    }
    void EndRow() { y_ += kCell; }
    void Gap() { y_ += kBlockGap; }
    // Expects EndRow to have been the last move: it takes back the gutter below the final row and
    // puts the margin there instead.
    void Close() { layout_.height = y_ - kGutter + kMargin; }

    static uint32_t ColumnLeft(uint32_t column) { return kPatchesLeft + column * kCell; }

private:
    ChartLayout& layout_;
    uint32_t y_ = kMargin;
};

// The key gives each ink its number, by which the block of pairs names it; the definitions
// are in the legend, since a view may change them without changing the chart.
std::string InkKey(size_t index, const std::string& name) { return std::to_string(index + 1) + "  " + name; }

}  // namespace

// Rounds to the nearest level for percentages from 0 to 100: 50 gives (12750 + 50) / 100 = 128,
// and 100 gives exactly 255.
uint8_t InkLevel(int percent) { return uint8_t((percent * 255 + 50) / 100); }

ChartLayout MakeChartLayout(const std::vector<std::string>& inkNames) {
    ChartLayout layout;
    layout.inkNames = inkNames;
    const size_t inks = inkNames.size();
    // The process row takes columns 0 to 8 but is not counted here, so it fits only while the
    // larger of these two is at least 9.
    const uint32_t columns = std::max<uint32_t>(kRampColumns, uint32_t(inks));
    ChartBuilder chart(layout, columns);

    chart.Title("Overprint chart");
    if (inks > 0) {
        chart.Heading("Inks, in the order they print (a later ink prints over an earlier one)");
        for (size_t ink = 0; ink < inks; ++ink) chart.KeyLine(InkKey(ink, inkNames[ink]));
    }
    chart.Gap();

    chart.Heading("Paper and process inks");
    // The spans must add up to the columns labelled one by one in the next line: 1 + 4 + 4 = 9.
    chart.ColumnLabels({{"paper", 1}, {"100%", 4}, {"50%", 4}});
    chart.ColumnLabels({{"", 1}, {"C", 1}, {"M", 1}, {"Y", 1}, {"K", 1}, {"C", 1}, {"M", 1}, {"Y", 1}, {"K", 1}});
    chart.StartRow("Process inks");
    chart.Patch(0, "paper", inks);
    uint32_t column = 1;
    // Fills columns 1 to 4 with the solids and 5 to 8 with the half tints, in channel order, which
    // the C, M, Y, K labels above have to match.
    for (const int percent : {100, 50})
        for (size_t p = 0; p < kProcessChannelCount; ++p)
            chart.Patch(column++, Percent(kProcessChannelNames[p], percent), inks).process[p] = InkLevel(percent);
    chart.EndRow();

    std::vector<std::pair<std::string, uint32_t>> tintLabels;
    for (const int percent : kChartTintSteps) tintLabels.push_back({std::to_string(percent) + "%", 1});
    for (size_t ink = 0; ink < inks; ++ink) {
        chart.Gap();
        chart.Heading(std::to_string(ink + 1) + "  " + inkNames[ink] + ": tints on paper and over the process solids");
        chart.ColumnLabels(tintLabels);
        // Background -1 is bare paper, giving five rows an ink. The count is cast to int because
        // comparing -1 with an unsigned size_t would turn it into a huge value and skip the loop.
        for (int background = -1; background < int(kProcessChannelCount); ++background) {
            chart.StartRow(background < 0 ? inkNames[ink] : std::string("over ") + kProcessChannelNames[background]);
            for (uint32_t step = 0; step < kRampColumns; ++step) {
                const int percent = kChartTintSteps[step];
                std::string label = Percent(inkNames[ink], percent);
                if (background >= 0) label += " over " + Percent(kProcessChannelNames[background], 100);
                ChartPatch& patch = chart.Patch(step, label, inks);
                patch.spots[ink] = InkLevel(percent);
                if (background >= 0) patch.process[size_t(background)] = InkLevel(100);
            }
            chart.EndRow();
        }
    }

    if (inks >= 2) {
        // Every pair once at 100 % (above the diagonal) and once at 50 % (below it).
        chart.Gap();
        chart.Heading("Ink pairs: both at 100% above the diagonal, both at 50% below it");
        std::vector<std::pair<std::string, uint32_t>> numbers;
        for (size_t ink = 0; ink < inks; ++ink) numbers.push_back({std::to_string(ink + 1), 1});
        chart.ColumnLabels(numbers);
        for (size_t row = 0; row < inks; ++row) {
            chart.StartRow(std::to_string(row + 1) + "  " + inkNames[row]);
            for (size_t col = 0; col < inks; ++col) {
                // The diagonal stays blank paper. Columns are placed by number, so skipping one
                // does not shift the patches after it.
                if (col == row) continue;
                // Sorting the two indices names the earlier ink first in both halves: row 2,
                // column 0 gives a = 0, b = 2 at 50%, the partner of row 0, column 2 at 100%.
                const size_t a = std::min(row, col), b = std::max(row, col);
                const int percent = row < col ? 100 : 50;
                ChartPatch& patch =
                    chart.Patch(uint32_t(col), Percent(inkNames[a], percent) + " + " + Percent(inkNames[b], percent), inks);
                patch.spots[a] = patch.spots[b] = InkLevel(percent);
            }
            chart.EndRow();
        }
    }
    chart.Close();
    return layout;
}

// Planes start zeroed, so whatever no patch covers, gutters and margins included, stays paper.
// Patches must lie within the layout's width and height, since the loops write without a bounds
// check.
ChannelImage RenderChart(const ChartLayout& layout) {
    ChannelImage image(layout.width, layout.height, 8);
    const size_t channelCount = kProcessChannelCount + layout.inkNames.size();
    std::vector<uint8_t*> planes;
    for (size_t c = 0; c < channelCount; ++c) {
        planes.push_back(image.AddPlane());
        // One byte a sample and one plane a channel make the pixel stride 1 and the row stride the
        // chart's width.
        image.AddChannel({c < kProcessChannelCount ? kProcessChannelNames[c] : layout.inkNames[c - kProcessChannelCount],
                          "chart", planes.back(), 1, layout.width});
    }
    for (const ChartPatch& patch : layout.patches)
        for (uint32_t y = patch.top; y < patch.top + patch.size; ++y)
            for (uint32_t x = patch.left; x < patch.left + patch.size; ++x) {
                const size_t at = size_t(y) * layout.width + x;
                for (size_t p = 0; p < kProcessChannelCount; ++p) planes[p][at] = patch.process[p];
                // Spot planes follow the four process planes, so spots[0] goes to planes[4]; a
                // patch must not hold more spots than the layout has ink names.
                for (size_t s = 0; s < patch.spots.size(); ++s) planes[kProcessChannelCount + s][at] = patch.spots[s];
            }
    return image;
}

std::string ChartLegend(const ChartLayout& layout) {
    std::string legend = "Chart " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                         " pixels; patches (left,top size: contents):\n";
    char place[64];
    for (const ChartPatch& patch : layout.patches) {
        // Only the numbers go through the fixed buffer; the label is appended as a string, so a
        // long ink name is not cut off.
        std::snprintf(place, sizeof place, "  %4u,%-5u %ux%u  ", patch.left, patch.top, patch.size, patch.size);
        legend += place + patch.label + "\n";
    }
    return legend;
}

std::vector<InkDefinition> BuiltInInks() {
    std::vector<InkDefinition> inks = {
        ParseInkDefinition("Warm Red=lab:48,68,48"),
        ParseInkDefinition("Deep Blue=lab:25,20,-60"),
        ParseInkDefinition("Silver=lab:70,0,2@0.9"),
    };
    // Replaces the source so that later messages about these inks say where they came from.
    for (InkDefinition& ink : inks) ink.source = "the built-in inks";
    return inks;
}

// Chooses the chart's inks. One command-line ink that defines a colour is enough to drop the
// built-in set; with no inks given, or only solidity settings, the built-in inks are the base of
// the merge. Inks given by spot number are refused first.
std::vector<InkDefinition> ChartInks(const std::vector<InkDefinition>& commandLineInks) {
    for (const InkDefinition& ink : commandLineInks)
        if (ink.spotNumber)
            throw UsageError(ink.source + " " + ink.Label() + ": the chart shows the inks that are defined, so name them");
    const bool anyColour = std::any_of(commandLineInks.begin(), commandLineInks.end(),
                                       [](const InkDefinition& ink) { return !ink.solidityOnly; });
    // The merge takes the process names as a list, built here from the array's first and end
    // pointers.
    const std::vector<std::string> processOnly(kProcessChannelNames, kProcessChannelNames + kProcessChannelCount);
    return MergeInkDefinitions(anyColour ? std::vector<InkDefinition>{} : BuiltInInks(), commandLineInks, processOnly,
                               "the chart");
}

}  // namespace tavproof
