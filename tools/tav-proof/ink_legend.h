// The ink list the tool prints after a proof: every ink of the input in proof order, the
// process four first, then the spot inks numbered @1, @2, ... as they can be named; each
// with its name spelled so that it can be copied back onto the command line, its colour,
// solidity and where its definition came from.
#pragma once

#include <string>
#include <vector>

#include "ink_definition.h"
#include "ink_selection.h"

namespace tavproof {

struct InkLegendEntry {
    std::string number;    // "@1" for a spot ink, empty for a process ink
    std::string name;      // in the grammar the options read
    bool printing = true;  // false for an ink that --ink-off or --only leaves out
    bool process = false;
    std::string colour;    // "lab:48,68,48"; empty for a process ink or a spot without a definition
    double solidity = 0;
    std::string source;    // where the definition came from; for process inks, the profile
};

// `channelNames` are the input's channels (process four first); `inks` the merged
// definitions; `processSource` says where the process inks' colour comes from.
std::vector<InkLegendEntry> MakeInkLegend(const std::vector<std::string>& channelNames, const InkSelection& selection,
                                          const std::vector<InkDefinition>& inks, const std::string& processSource);

// The entries as aligned plain text, one ink a line under a heading.
std::string FormatInkLegend(const std::vector<InkLegendEntry>& entries);

}  // namespace tavproof
