/*
 * Lists the inks that print and finds one of them by the user's reference, both in terms of the
 * band channel the sinks see. Process inks keep their own index, while a spot ink's index is its
 * position in the selection after the four process inks. That order must match the one in which
 * the pipeline fills an ink band.
 */
#include "proof_plates.h"

#include <algorithm>
#include <cstdio>

#include "text_util.h"
#include "tool_error.h"

namespace tavproof {

std::string ColourAndSolidity(const std::string& colour, double solidity) {
    // A solidity of 0 or less adds no suffix.
    if (solidity <= 0) return colour;
    char text[32];
    std::snprintf(text, sizeof text, "@%g", solidity);
    return colour + text;
}

std::vector<ProofPlate> PrintingPlates(const std::vector<std::string>& channelNames, const InkSelection& selection,
                                       const std::vector<InkLegendEntry>& legend) {
    std::vector<ProofPlate> plates;
    for (size_t p = 0; p < kProcessChannelCount; ++p)
        if (selection.processOn[p])
            plates.push_back({p, kProcessChannelNames[p], true, "process", p < legend.size() ? legend[p].source : ""});
    for (size_t s = 0; s < selection.spotChannels.size(); ++s) {
        const size_t channel = selection.spotChannels[s];
        // The band index counts selected spots, but name and legend go by the input's channel: for
        // spots {5, 7}, the second plate is band channel 5 with the name of channel 7.
        ProofPlate plate{kProcessChannelCount + s, channelNames[channel], false, "", ""};
        if (channel < legend.size()) {
            plate.definition = ColourAndSolidity(legend[channel].colour, legend[channel].solidity);
            plate.source = legend[channel].source;
        }
        plates.push_back(std::move(plate));
    }
    return plates;
}

size_t FindPrintingPlate(const InkNameRef& ink, const std::vector<std::string>& channelNames,
                         const InkSelection& selection, const std::string& option) {
    const size_t channel = ResolveInkChannel(ink, channelNames, option);
    if (channel < kProcessChannelCount) {
        if (selection.processOn[channel]) return channel;
    } else if (const auto found = std::find(selection.spotChannels.begin(), selection.spotChannels.end(), channel);
               found != selection.spotChannels.end()) {
        return kProcessChannelCount + size_t(found - selection.spotChannels.begin());
    }
    // Text that already starts with a quote, or is a spot number, is shown as typed instead of
    // being quoted again.
    throw UsageError(option + " " + (ink.text.starts_with('"') || ink.IsSpotNumber() ? ink.text : Quoted(ink.text)) +
                     ": the ink does not print (--ink-off or --only leave it out)");
}

}  // namespace tavproof
