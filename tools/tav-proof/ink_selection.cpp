/*
 * Applies --only and --ink-off to an image's channels and pairs each spot left on with its
 * definition. SelectInks resolves the names to channel indexes and reports failures;
 * SelectedChannels then uses those indexes to line up the transform's inputs. Both must therefore
 * be given the same channels, with the process inks first.
 */
#include "ink_selection.h"

#include <algorithm>

#include "text_util.h"
#include "tool_error.h"

namespace tavproof {

namespace {

// Flags are set by index, so naming an ink twice, or once by name and once as @N, changes nothing.
std::vector<bool> ChannelsNamed(const std::vector<std::string>& channelNames, const std::vector<InkNameRef>& names,
                                const std::string& option) {
    std::vector<bool> named(channelNames.size(), false);
    for (const InkNameRef& name : names) named[ResolveInkChannel(name, channelNames, option)] = true;
    return named;
}

}  // namespace

std::vector<std::string> ChannelNames(const std::vector<ImageChannel>& channels) {
    std::vector<std::string> names;
    for (const ImageChannel& channel : channels) names.push_back(channel.name);
    return names;
}

InkSelection SelectInks(const std::vector<ImageChannel>& channels, const std::vector<InkDefinition>& inks,
                        const std::vector<InkNameRef>& inksOff, const std::optional<std::vector<InkNameRef>>& only) {
    const std::vector<std::string> channelNames = ChannelNames(channels);
    std::vector<bool> on(channelNames.size(), true);
    // An --only list that is given but empty turns every ink off; without the option all start on.
    if (only) on = ChannelsNamed(channelNames, *only, "--only");
    const std::vector<bool> off = ChannelsNamed(channelNames, inksOff, "--ink-off");
    // Being off wins: --only Cyan,Gold with --ink-off Gold leaves just cyan.
    for (size_t i = 0; i < on.size(); ++i) on[i] = on[i] && !off[i];

    InkSelection selection;
    for (size_t p = 0; p < kProcessChannelCount; ++p) selection.processOn[p] = on[p];
    for (size_t i = kProcessChannelCount; i < channelNames.size(); ++i) {
        // Skipped before the lookup, so a spot that does not print needs no definition.
        if (!on[i]) continue;
        // Names must match byte for byte, and the first matching definition is taken.
        const auto definition = std::find_if(inks.begin(), inks.end(),
                                             [&](const InkDefinition& ink) { return ink.name == channelNames[i]; });
        if (definition == inks.end()) {
            // A name that a plain spelling cannot reach gets the spelling that does.
            const std::string spelled = SpellSpotName(channelNames[i]);
            // The hint appears only when the plain name would not be read back as this spot. With
            // four process inks, channel 5 is @2: 5 - 4 + 1.
            const std::string how = spelled == channelNames[i]
                                        ? ""
                                        : "; name it " + spelled + " or @" + std::to_string(i - kProcessChannelCount + 1);
            throw RunError(channels[i].source + ": the ink " + QuotedSpotName(channelNames[i]) +
                           " has no definition (give it with --ink or --inks" + how + ")");
        }
        // Both lists grow together, so entry n of one always belongs to entry n of the other.
        selection.spotChannels.push_back(i);
        selection.spotInks.push_back(*definition);
    }
    return selection;
}

std::vector<ImageChannel> SelectedChannels(ChannelImage& image, const InkSelection& selection) {
    std::vector<ImageChannel> channels;
    // A process ink that is off keeps its slot with a no-ink channel; dropping it would shift the
    // later inks to the wrong inputs.
    for (size_t p = 0; p < kProcessChannelCount; ++p)
        channels.push_back(selection.processOn[p] ? image.Channels()[p] : image.NoInkChannel(kProcessChannelNames[p]));
    for (const size_t index : selection.spotChannels) channels.push_back(image.Channels()[index]);
    return channels;
}

}  // namespace tavproof
