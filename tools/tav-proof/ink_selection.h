// Which channels of an ink image the preview uses, and with which ink definitions: the
// views --ink-off and --only applied to the image's channels.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "channel_image.h"
#include "ink_definition.h"
#include "ink_name.h"

namespace tavproof {

struct InkSelection {
    // Process inks that print; one that is off is fed as no ink.
    std::array<bool, kProcessChannelCount> processOn{true, true, true, true};
    // Spot channels that print, as indexes into the image's channels, and their definitions,
    // in the same order: the order of the source profile's spot colours.
    std::vector<size_t> spotChannels;
    std::vector<InkDefinition> spotInks;
};

// Throws a ToolError: an --ink-off or --only name that is no ink of the image (usage), or a
// printing spot channel without a definition (naming the channel's source file).
InkSelection SelectInks(const std::vector<ImageChannel>& channels, const std::vector<InkDefinition>& inks,
                        const std::vector<InkNameRef>& inksOff, const std::optional<std::vector<InkNameRef>>& only);

// The channels' names, in channel order: what ink names are resolved against.
std::vector<std::string> ChannelNames(const std::vector<ImageChannel>& channels);

// The channels to feed the transform, in its input order: C, M, Y, K, then the selected spots.
std::vector<ImageChannel> SelectedChannels(ChannelImage& image, const InkSelection& selection);

}  // namespace tavproof
