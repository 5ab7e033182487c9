// The views --ink-off and --only over an image's channels.
#include "ink_selection.h"

#include <gtest/gtest.h>

#include "tool_error.h"

namespace tavproof {
namespace {

const std::vector<std::string> kChannelNames = {"Cyan", "Magenta", "Yellow", "Black", "Red", "Blue", "Gold"};

// Blue alone comes from another file, so a test can tell whether a message names the file of the
// ink's own channel. The sample pointer is null: these channels serve to choose inks, not to read
// pixels.
std::vector<ImageChannel> Channels(const std::vector<std::string>& names) {
    std::vector<ImageChannel> channels;
    for (const std::string& name : names) channels.push_back({name, name == "Blue" ? "blue.tif" : "job.tif", nullptr, 1, 1});
    return channels;
}
// Must stay below kChannelNames, since globals in one file are initialised in the order they are
// written.
const std::vector<ImageChannel> kChannels = Channels(kChannelNames);

// The views as the command line gives them.
std::vector<InkNameRef> Names(const std::vector<std::string>& texts) {
    std::vector<InkNameRef> names;
    for (const std::string& text : texts) names.push_back(ParseInkName(text));
    return names;
}

// The order differs from the image's on purpose, and Unused has no channel, so the tests also
// cover sorting and a definition that nothing needs.
std::vector<InkDefinition> Inks() {
    return {ParseInkDefinition("Gold=lab:70,5,60@0.9"), ParseInkDefinition("Red=lab:48,68,48"),
            ParseInkDefinition("Blue=lab:25,20,-60"), ParseInkDefinition("Unused=lab:50,0,0")};
}

TEST(InkSelectionTest, AllChannelsPrintInImageOrderByDefault) {
    // nullopt means that no --only was given.
    const InkSelection selection = SelectInks(kChannels, Inks(), {}, std::nullopt);
    EXPECT_EQ(selection.processOn, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_EQ(selection.spotChannels, (std::vector<size_t>{4, 5, 6}));
    ASSERT_EQ(selection.spotInks.size(), 3u);
    EXPECT_EQ(selection.spotInks[0].name, "Red");  // the image's order, not the definitions'
    EXPECT_EQ(selection.spotInks[2].name, "Gold");
}

TEST(InkSelectionTest, InkOffDropsSpotsAndSilencesProcessInks) {
    // The two kinds of ink are switched off differently: m clears flag 1 of processOn, while Blue,
    // channel 5, leaves the spot list.
    const InkSelection selection = SelectInks(kChannels, Inks(), Names({"Blue", "m"}), std::nullopt);
    EXPECT_EQ(selection.processOn, (std::array<bool, 4>{true, false, true, true}));
    EXPECT_EQ(selection.spotChannels, (std::vector<size_t>{4, 6}));
}

TEST(InkSelectionTest, OnlyKeepsTheNamedInks) {
    // Gold is in both lists and --ink-off wins, so of the spots only Red, channel 4, is left.
    const InkSelection selection =
        SelectInks(kChannels, Inks(), Names({"Gold"}), Names({"Black", "Gold", "Red"}));
    EXPECT_EQ(selection.processOn, (std::array<bool, 4>{false, false, false, true}));
    EXPECT_EQ(selection.spotChannels, std::vector<size_t>{4});
}

TEST(InkSelectionTest, AnInkThatIsOffNeedsNoDefinition) {
    const std::vector<InkDefinition> withoutBlue = {ParseInkDefinition("Gold=lab:70,5,60"),
                                                    ParseInkDefinition("Red=lab:48,68,48")};
    // The same definitions pass here and fail below; the only difference is that Blue is off.
    EXPECT_NO_THROW(SelectInks(kChannels, withoutBlue, Names({"Blue"}), std::nullopt));
    try {
        SelectInks(kChannels, withoutBlue, {}, std::nullopt);
        ADD_FAILURE() << "accepted";
    } catch (const ToolError& error) {
        // A missing definition is an ordinary failure, unlike an unknown name, which is a usage
        // error.
        EXPECT_EQ(error.ExitCode(), kExitFailure);
        EXPECT_EQ(std::string(error.what()),
                  "blue.tif: the ink \"Blue\" has no definition (give it with --ink or --inks)");
    }
}

TEST(InkSelectionTest, NamesThatMatchNoChannelAreUsageErrors) {
    // Unused has a definition but no channel, and that does not make it a known name. In the
    // second case red fails beside Red, because spot names are matched with their case, unlike
    // process names such as m.
    for (const auto& [off, only] : {std::pair<std::vector<std::string>, std::optional<std::vector<std::string>>>{
                                        {"Unused"}, std::nullopt},
                                    {{}, std::vector<std::string>{"Red", "red"}}}) {
        try {
            SelectInks(kChannels, Inks(), Names(off), only ? std::optional(Names(*only)) : std::nullopt);
            ADD_FAILURE() << "accepted";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.ExitCode(), kExitUsage);
            EXPECT_NE(std::string(error.what()).find("the image has no such ink"), std::string::npos);
        }
    }
}

TEST(InkSelectionTest, ChannelsOfInksThatAreOffHoldNoInk) {
    ChannelImage image(2, 1, 8);
    for (const std::string& name : kChannelNames) {
        uint8_t* plane = image.AddPlane();
        // Every sample starts at 200, so a 0 found later can only come from an ink being off.
        plane[0] = plane[1] = 200;
        image.AddChannel({name, "job.tif", plane, 1, 2});
    }
    const InkSelection selection = SelectInks(kChannels, Inks(), Names({"Yellow", "Red"}), std::nullopt);
    const std::vector<ImageChannel> channels = SelectedChannels(image, selection);
    // Seven channels less the spot Red. Yellow is off too but keeps its place, so the four process
    // inks stay at 0 to 3 and Blue moves up from 5 to 4.
    ASSERT_EQ(channels.size(), 6u);
    EXPECT_EQ(channels[2].origin[1], 0);   // yellow off: no ink
    EXPECT_EQ(channels[3].origin[1], 200);  // black as read
    EXPECT_EQ(channels[4].name, "Blue");
    EXPECT_EQ(channels[5].name, "Gold");
}

}  // namespace
}  // namespace tavproof
