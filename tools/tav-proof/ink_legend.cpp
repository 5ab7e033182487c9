/*
 * Builds a table of the input's inks and prints it in aligned columns. MakeInkLegend walks the
 * channels in order and joins each with the selection, which says whether it prints, and with the
 * merged definitions, which give a spot ink its colour. FormatInkLegend then needs two passes over
 * the entries: one to measure the columns, one to write the lines.
 */
#include "ink_legend.h"

#include <algorithm>
#include <cstdio>

#include "channel_image.h"
#include "ink_name.h"

namespace tavproof {

namespace {

// Columns line up by characters, not bytes, so UTF-8 names count their code points.
size_t DisplayWidth(const std::string& text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte "é" counts as
    // one.
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

// Longer text is returned whole; the test also keeps the unsigned subtraction from wrapping.
std::string Padded(const std::string& text, size_t width) {
    const size_t shown = DisplayWidth(text);
    return text + std::string(width > shown ? width - shown : 0, ' ');
}

std::string SolidityText(double solidity) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4g", solidity);
    return buffer;
}

}  // namespace

std::vector<InkLegendEntry> MakeInkLegend(const std::vector<std::string>& channelNames, const InkSelection& selection,
                                          const std::vector<InkDefinition>& inks, const std::string& processSource) {
    std::vector<InkLegendEntry> entries;
    for (size_t i = 0; i < channelNames.size(); ++i) {
        InkLegendEntry entry;
        if (i < kProcessChannelCount) {
            entry.name = kProcessChannelNames[i];
            entry.process = true;
            entry.printing = selection.processOn[i];
            entry.source = processSource;
            entries.push_back(std::move(entry));
            continue;
        }
        // The first channel after the process ones becomes @1, the same count FindInkChannel
        // undoes when the user types the number.
        entry.number = "@" + std::to_string(i - kProcessChannelCount + 1);
        entry.name = SpellSpotName(channelNames[i]);
        entry.printing =
            std::find(selection.spotChannels.begin(), selection.spotChannels.end(), i) != selection.spotChannels.end();
        // Compared with the raw channel name, not with the spelled one in entry.name, which may
        // carry quotes and escapes.
        const auto definition = std::find_if(inks.begin(), inks.end(),
                                             [&](const InkDefinition& ink) { return ink.name == channelNames[i]; });
        if (definition != inks.end()) {
            entry.colour = ColourText(*definition);
            entry.solidity = definition->solidity;
            entry.source = definition->source;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string FormatInkLegend(const std::vector<InkLegendEntry>& entries) {
    size_t numberWidth = 0, nameWidth = 0, colourWidth = 0;
    for (const InkLegendEntry& entry : entries) {
        numberWidth = std::max(numberWidth, DisplayWidth(entry.number));
        nameWidth = std::max(nameWidth, DisplayWidth(entry.name));
        // A spot ink without a definition adds no width: its "no definition" ends the line, so
        // nothing after it has to line up.
        colourWidth = std::max(colourWidth, DisplayWidth(entry.process ? "process" : entry.colour));
    }
    std::string text = "inks in proof order (name a spot ink as shown or by its @N):\n";
    for (const InkLegendEntry& entry : entries) {
        std::string line = "  " + Padded(entry.number, numberWidth) + "  " + Padded(entry.name, nameWidth) + "  ";
        if (entry.process) {
            line += Padded("process", colourWidth) + "  from " + entry.source;
        } else if (entry.colour.empty()) {
            line += "no definition";
        } else {
            // Six characters hold a value such as 0.1234, which keeps the sources below each
            // other.
            line += Padded(entry.colour, colourWidth) + "  solidity " + Padded(SolidityText(entry.solidity), 6) +
                    "  from " + entry.source;
        }
        // Added before trailing blanks are removed, so it follows whichever form the line took.
        if (!entry.printing) line += "  (off)";
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    return text;
}

}  // namespace tavproof
