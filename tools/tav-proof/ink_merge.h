// The ink definitions a proof uses: the ones its input gives (a PDF's inks, the chart's
// built-in ones) with the command line's (--inks files, then --ink) laid over them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ink_definition.h"

namespace tavproof {

// First resolves the command line's @N names against `channelNames` (the process four,
// then the spot inks in proof order). Then a full command-line definition replaces the
// input's definition of that ink, and NAME=@S sets only the solidity of the ink's
// definition: the command line's full one if there is one, else the input's. The input's
// inks keep their order, new inks follow in command-line order; no solidity-only entry is
// left. `inputName` names the input in messages ("job.tif", "the chart").
// Throws a ToolError: @N beyond the input's spot inks, a solidity for an ink that has no
// colour anywhere and a solidity given twice (usage); an ink defined twice on the command
// line (usage when the second is an --ink, else a failed run: the file is at fault).
std::vector<InkDefinition> MergeInkDefinitions(const std::vector<InkDefinition>& inputInks,
                                               std::vector<InkDefinition> commandLineInks,
                                               const std::vector<std::string>& channelNames,
                                               std::string_view inputName);

}  // namespace tavproof
