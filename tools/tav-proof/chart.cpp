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
constexpr uint32_t kColumns = uint32_t(kChartTintSteps.size());

// Places patches left to right, kColumns to a row; a new group starts on a new row.
class PatchPlacer {
public:
    PatchPlacer(ChartLayout& layout, size_t inkCount) : layout_(layout), inkCount_(inkCount) {}

    ChartPatch& Add(std::string label) {
        if (column_ == kColumns) NewRow();
        ChartPatch patch;
        patch.left = kGutter + column_ * kCell;
        patch.top = kGutter + row_ * kCell;
        patch.size = kPatchSize;
        patch.label = std::move(label);
        patch.spots.assign(inkCount_, 0);
        ++column_;
        layout_.patches.push_back(std::move(patch));
        return layout_.patches.back();
    }
    void NewRow() {
        if (column_ == 0) return;
        ++row_;
        column_ = 0;
    }
    uint32_t RowsUsed() const { return row_ + (column_ > 0 ? 1 : 0); }

private:
    ChartLayout& layout_;
    size_t inkCount_;
    uint32_t row_ = 0;
    uint32_t column_ = 0;
};

std::string Percent(const std::string& name, int percent) { return name + " " + std::to_string(percent) + "%"; }

}  // namespace

uint8_t InkLevel(int percent) { return uint8_t((percent * 255 + 50) / 100); }

ChartLayout MakeChartLayout(const std::vector<std::string>& inkNames) {
    ChartLayout layout;
    layout.inkNames = inkNames;
    PatchPlacer placer(layout, inkNames.size());

    placer.Add("paper");
    for (const int percent : {100, 50})
        for (size_t p = 0; p < kProcessChannelCount; ++p)
            placer.Add(Percent(kProcessChannelNames[p], percent)).process[p] = InkLevel(percent);

    for (size_t ink = 0; ink < inkNames.size(); ++ink) {
        for (int background = -1; background < int(kProcessChannelCount); ++background) {
            placer.NewRow();
            for (const int percent : kChartTintSteps) {
                std::string label = Percent(inkNames[ink], percent);
                if (background >= 0) label += " over " + Percent(kProcessChannelNames[background], 100);
                ChartPatch& patch = placer.Add(label);
                patch.spots[ink] = InkLevel(percent);
                if (background >= 0) patch.process[size_t(background)] = InkLevel(100);
            }
        }
    }

    placer.NewRow();
    for (size_t a = 0; a < inkNames.size(); ++a)
        for (size_t b = a + 1; b < inkNames.size(); ++b)
            for (const int percent : {100, 50}) {
                ChartPatch& patch = placer.Add(Percent(inkNames[a], percent) + " + " + Percent(inkNames[b], percent));
                patch.spots[a] = patch.spots[b] = InkLevel(percent);
            }

    layout.width = kGutter + kColumns * kCell;
    layout.height = kGutter + placer.RowsUsed() * kCell;
    return layout;
}

ChannelImage RenderChart(const ChartLayout& layout) {
    ChannelImage image(layout.width, layout.height, 8);
    const size_t channelCount = kProcessChannelCount + layout.inkNames.size();
    std::vector<uint8_t*> planes;
    for (size_t c = 0; c < channelCount; ++c) {
        planes.push_back(image.AddPlane());
        image.AddChannel({c < kProcessChannelCount ? kProcessChannelNames[c] : layout.inkNames[c - kProcessChannelCount],
                          "chart", planes.back(), 1, layout.width});
    }
    for (const ChartPatch& patch : layout.patches)
        for (uint32_t y = patch.top; y < patch.top + patch.size; ++y)
            for (uint32_t x = patch.left; x < patch.left + patch.size; ++x) {
                const size_t at = size_t(y) * layout.width + x;
                for (size_t p = 0; p < kProcessChannelCount; ++p) planes[p][at] = patch.process[p];
                for (size_t s = 0; s < patch.spots.size(); ++s) planes[kProcessChannelCount + s][at] = patch.spots[s];
            }
    return image;
}

std::string ChartLegend(const ChartLayout& layout) {
    std::string legend = "Chart " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                         " pixels; patches (left,top size: contents):\n";
    char place[64];
    for (const ChartPatch& patch : layout.patches) {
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
    for (InkDefinition& ink : inks) ink.source = "the built-in inks";
    return inks;
}

std::vector<InkDefinition> ChartInks(const std::vector<InkDefinition>& commandLineInks) {
    for (const InkDefinition& ink : commandLineInks)
        if (ink.spotNumber)
            throw UsageError(ink.source + " " + ink.Label() + ": the chart shows the inks that are defined, so name them");
    const bool anyColour = std::any_of(commandLineInks.begin(), commandLineInks.end(),
                                       [](const InkDefinition& ink) { return !ink.solidityOnly; });
    const std::vector<std::string> processOnly(kProcessChannelNames, kProcessChannelNames + kProcessChannelCount);
    return MergeInkDefinitions(anyColour ? std::vector<InkDefinition>{} : BuiltInInks(), commandLineInks, processOnly,
                               "the chart");
}

}  // namespace tavproof
