// The plates a proof prints, as the preview's consumers name and find them: every process
// ink that is on and every spot ink that prints, in the transform's input order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ink_legend.h"
#include "ink_name.h"
#include "ink_selection.h"

namespace tavproof {

struct ProofPlate {
    size_t bandChannel = 0;  // index into InkBand::channels
    std::string name;        // the ink's exact name
    bool process = false;
    std::string definition;  // "process", or the spot ink's colour and solidity, "lab:48,68,48@0.9"
    std::string source;      // where the definition came from, when known
};

// `legend` is the ink legend of the same channels and selection.
std::vector<ProofPlate> PrintingPlates(const std::vector<std::string>& channelNames, const InkSelection& selection,
                                       const std::vector<InkLegendEntry>& legend);

// An ink's colour and solidity as the user writes them after the '=': "lab:48,68,48@0.9",
// "@0.9" for a solidity-only definition.
std::string ColourAndSolidity(const std::string& colour, double solidity);

// The band channel of the printing plate `ink` names; a name the channels lack, or an ink
// that does not print, is a usage error starting with `option`.
size_t FindPrintingPlate(const InkNameRef& ink, const std::vector<std::string>& channelNames,
                         const InkSelection& selection, const std::string& option);

}  // namespace tavproof
