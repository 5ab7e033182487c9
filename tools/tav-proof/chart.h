// The built-in chart: patches of paper, the process solids and 50% tints, a tint ramp of
// every ink over paper and over each process solid, and every pair of inks overprinted.
// The layout is a plain list of patches so that the legend and the tests read the same facts,
// and a list of the words drawn in the margins around them (headings, row and column labels,
// the ink key), which are drawn on the output, never as ink.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "channel_image.h"
#include "ink_definition.h"

namespace tavproof {

struct ChartPatch {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t size = 0;  // square, in pixels
    std::string label;
    std::array<uint8_t, kProcessChannelCount> process{};  // ink 0..255 of C, M, Y, K
    std::vector<uint8_t> spots;                           // ink 0..255 of each chart ink, in order
};

// A piece of text in the chart's margins, drawn within its box.
struct ChartText {
    enum class Style { Title, Heading, Label };
    enum class Align { Left, Centre, Right };
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string text;
    Style style = Style::Label;
    Align align = Align::Left;
};

struct ChartLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<std::string> inkNames;
    std::vector<ChartPatch> patches;
    std::vector<ChartText> texts;
};

// Tint steps of the ramps, in percent.
constexpr std::array<int, 11> kChartTintSteps = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};

ChartLayout MakeChartLayout(const std::vector<std::string>& inkNames);
// The chart as an 8-bit ink image: the process channels, then one channel per chart ink.
ChannelImage RenderChart(const ChartLayout& layout);
// One line per patch: where it is and what it shows.
std::string ChartLegend(const ChartLayout& layout);
// Ink level 0..255 of a percentage.
uint8_t InkLevel(int percent);

// The inks the chart shows when none are defined: a warm red, a deep blue, an opaque metallic.
std::vector<InkDefinition> BuiltInInks();
// The chart's inks: the command line's, or the built-in ones when no ink is defined in full
// (a solidity alone, NAME=@S, then changes a built-in ink). @N names are refused: the
// chart's spot inks are the ones defined. Throws a usage ToolError.
std::vector<InkDefinition> ChartInks(const std::vector<InkDefinition>& commandLineInks);

}  // namespace tavproof
