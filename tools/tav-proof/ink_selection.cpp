#include "ink_selection.h"

#include <algorithm>

#include "text_util.h"
#include "tool_error.h"

namespace tavproof {

namespace {

// The channel a view names: process inks by any of their spellings, spots by exact name.
std::optional<size_t> FindChannel(const std::vector<std::string>& channelNames, const std::string& name) {
    const int process = ProcessInkIndex(name);
    if (process >= 0) return size_t(process);
    for (size_t i = kProcessChannelCount; i < channelNames.size(); ++i)
        if (channelNames[i] == name) return i;
    return std::nullopt;
}

std::vector<bool> ChannelsNamed(const std::vector<std::string>& channelNames, const std::vector<std::string>& names,
                                const std::string& option) {
    std::vector<bool> named(channelNames.size(), false);
    for (const std::string& name : names) {
        const auto channel = FindChannel(channelNames, name);
        if (!channel) throw UsageError(option + " " + Quoted(name) + ": the image has no such ink");
        named[*channel] = true;
    }
    return named;
}

}  // namespace

InkSelection SelectInks(const std::vector<ImageChannel>& channels, const std::vector<InkDefinition>& inks,
                        const std::vector<std::string>& inksOff, const std::optional<std::vector<std::string>>& only) {
    std::vector<std::string> channelNames;
    for (const ImageChannel& channel : channels) channelNames.push_back(channel.name);
    std::vector<bool> on(channelNames.size(), true);
    if (only) on = ChannelsNamed(channelNames, *only, "--only");
    const std::vector<bool> off = ChannelsNamed(channelNames, inksOff, "--ink-off");
    for (size_t i = 0; i < on.size(); ++i) on[i] = on[i] && !off[i];

    InkSelection selection;
    for (size_t p = 0; p < kProcessChannelCount; ++p) selection.processOn[p] = on[p];
    for (size_t i = kProcessChannelCount; i < channelNames.size(); ++i) {
        if (!on[i]) continue;
        const auto definition = std::find_if(inks.begin(), inks.end(),
                                             [&](const InkDefinition& ink) { return ink.name == channelNames[i]; });
        if (definition == inks.end())
            throw RunError(channels[i].source + ": the ink " + Quoted(channelNames[i]) +
                           " has no definition (give it with --ink or --inks)");
        selection.spotChannels.push_back(i);
        selection.spotInks.push_back(*definition);
    }
    return selection;
}

std::vector<ImageChannel> SelectedChannels(ChannelImage& image, const InkSelection& selection) {
    std::vector<ImageChannel> channels;
    for (size_t p = 0; p < kProcessChannelCount; ++p)
        channels.push_back(selection.processOn[p] ? image.Channels()[p] : image.NoInkChannel(kProcessChannelNames[p]));
    for (const size_t index : selection.spotChannels) channels.push_back(image.Channels()[index]);
    return channels;
}

}  // namespace tavproof
