// The ink-name grammar: plain, quoted and @N names, lists of them, spelling a name so that it
// reads back, and resolving names against a proof's channels.
#include "ink_name.h"

#include <gtest/gtest.h>

#include "tool_error.h"

namespace tavproof {
namespace {

using Kind = InkNameRef::Kind;

// One input and what ParseInkName must make of it. The test reads number only when kind is
// SpotNumber and name only for the other kinds, so the unused one of the two is filled with 0 or
// an empty string.
struct NameCase {
    const char* text;
    Kind kind;
    std::string name;  // the spot's exact bytes, or the process ink's channel name
    size_t number;
};

TEST(InkNameTest, ReadsPlainQuotedAndNumberedNames) {
    // The case with \x00 builds its expected name with an explicit length of 5 (A, comma, comma,
    // NUL, z), because a string made from the bare literal would end at the NUL and the z would go
    // unchecked.
    const NameCase cases[] = {
        {"Warm Red", Kind::Spot, "Warm Red", 0},
        {"  Warm Red\t", Kind::Spot, "Warm Red", 0},  // plain names are trimmed
        {"k", Kind::Process, "Black", 0},
        {" MAGENTA ", Kind::Process, "Magenta", 0},
        {"Cyan 2", Kind::Spot, "Cyan 2", 0},
        {"Red#1", Kind::Spot, "Red#1", 0},  // on the command line '#' is no comment
        {"12\" Red", Kind::Spot, "12\" Red", 0},  // a quote begins a quoted name only at the start
        {"Caf\xc3\xa9", Kind::Spot, "Caf\xc3\xa9", 0},
        {"\"Gold, metallic\"", Kind::Spot, "Gold, metallic", 0},
        {"\" Warm Red\"", Kind::Spot, " Warm Red", 0},
        {"\"Cyan \"", Kind::Spot, "Cyan ", 0},
        {"\"Red=1\"", Kind::Spot, "Red=1", 0},
        {"\"K\"", Kind::Spot, "K", 0},  // a quoted name is a spot ink even when it spells a process ink
        {"\"yellow\"", Kind::Spot, "yellow", 0},
        {"\"@1\"", Kind::Spot, "@1", 0},
        {"\"Say \\\"hi\\\" \\\\ now\"", Kind::Spot, "Say \"hi\" \\ now", 0},
        {"\"\\x41\\x2c\\x2C\\x00z\"", Kind::Spot, std::string("A,,\0z", 5), 0},
        {"\"Rot \xe9\"", Kind::Spot, "Rot \xe9", 0},  // raw bytes, even when not UTF-8
        {"  \"Tab\\x09Ink\"  ", Kind::Spot, "Tab\tInk", 0},
        {"@1", Kind::SpotNumber, "", 1},
        {" @12 ", Kind::SpotNumber, "", 12},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.text);
        const InkNameRef ref = ParseInkName(c.text);
        EXPECT_EQ(ref.kind, c.kind);
        if (c.kind == Kind::SpotNumber) {
            EXPECT_EQ(ref.number, c.number);
        } else {
            EXPECT_EQ(ref.name, c.name);
        }
    }
}

TEST(InkNameTest, RefusesBadNamesSayingWhy) {
    // The second half is a part of the message, not all of it. In "Gold\" the backslash escapes
    // the last quote, so the name is still open when the text ends. The inputs are std::string
    // because two of them are built by repeating a byte 512 times.
    const std::pair<std::string, const char*> cases[] = {
        {"", "empty ink name"},
        {"   ", "empty ink name"},
        {"Red, warm", "contains a comma (write it in quotes: \"Red, warm\")"},
        {"Red=1", "contains '=' (write it in quotes: \"Red=1\")"},
        {"Red\x01", "contains a control character (write it in quotes: \"Red\\x01\")"},
        {"\"Gold", "has no closing quote"},
        {"\"Gold\\\"", "has no closing quote"},
        {"\"\"", "the quoted name is empty"},
        {"\"Go\\ld\"", "\\l is no escape"},
        {"\"Go\\x4\"", "\\x takes two hexadecimal digits"},
        {"\"Go\\xg0\"", "\\x takes two hexadecimal digits"},
        {"\"Gold\" metallic", "unexpected text after the quoted name \"Gold\": \"metallic\""},
        {"@0", "@ takes the number of a spot ink"},
        {"@", "@ takes the number of a spot ink"},
        {"@-1", "@ takes the number of a spot ink"},
        {"@1x", "@ takes the number of a spot ink"},
        {"@home", "write a name that begins with @ in quotes"},
        {"@99999999999999999999999", "@ takes the number"},
        {std::string(512, 'n'), "longer than 511 bytes"},
        {"\"" + std::string(512, 'n') + "\"", "longer than 511 bytes"},
    };
    for (const auto& [text, messagePart] : cases) {
        SCOPED_TRACE(text);
        try {
            // The call has to throw: the next line is reached only when a bad name was accepted.
            // An exception of another type is not caught here and fails the test as well.
            ParseInkName(text);
            ADD_FAILURE() << "accepted";
        } catch (const InkNameError& error) {
            EXPECT_NE(std::string(error.what()).find(messagePart), std::string::npos) << error.what();
        }
    }
    // 511 bytes is the longest name accepted; the table above refuses 512 in both forms.
    EXPECT_NO_THROW(ParseInkName(std::string(511, 'n')));
    // The limit counts the bytes of the name and not its quotes: this text is 513 bytes long and
    // still passes. It also shows that a raw control byte is allowed inside quotes, while the
    // plain Red\x01 is refused.
    EXPECT_NO_THROW(ParseInkName("\"" + std::string(511, '\x01') + "\""));
}

TEST(InkNameTest, ListsSplitAtCommasOutsideQuotes) {
    // The fourth entry holds both an escaped quote and a comma. If the escaped quote ended the
    // quoted part, the comma after b would split the entry and the list would have more than five
    // names.
    const std::vector<InkNameRef> names = ParseInkNameList(" K, \"Gold, metallic\" ,@2,\"a\\\"b,\" ,Warm Red");
    ASSERT_EQ(names.size(), 5u);
    EXPECT_TRUE(names[0].IsProcess());
    // Process inks count from 0 in the order Cyan, Magenta, Yellow, Black, so K is 3.
    EXPECT_EQ(names[0].process, 3);
    EXPECT_EQ(names[1].name, "Gold, metallic");
    EXPECT_EQ(names[2].number, 2u);
    EXPECT_EQ(names[3].name, "a\"b,");
    EXPECT_EQ(names[4].name, "Warm Red");
    EXPECT_EQ(names[4].text, "Warm Red");

    // An empty entry is refused in the middle, at the end and at the start. The last two are text
    // after a closing quote, and an open quote that swallows the comma.
    for (const char* bad : {"C,,K", "C,", ",C", "\"Gold\" x,K", "\"Gold,K"})
        EXPECT_THROW(ParseInkNameList(bad), InkNameError) << bad;
}

TEST(InkNameTest, LeadingNameStopsWhereTheContextSays) {
    // The second argument lists the characters that end a name outside quotes. The rest starts
    // with the stopping character itself, and the blank before it is dropped; the '=' inside the
    // quotes does not stop the name.
    const LeadingName definition = ParseLeadingInkName("\"Red=1\" =lab:1,2,3", "=");
    EXPECT_EQ(definition.ref.name, "Red=1");
    EXPECT_EQ(definition.rest, "=lab:1,2,3");
    // With two stop characters the first one met decides: the name ends at '#', and the '=' after
    // it stays in the rest as part of the comment.
    const LeadingName fileLine = ParseLeadingInkName("Red # note = x", "=#");
    EXPECT_EQ(fileLine.ref.name, "Red");
    EXPECT_EQ(fileLine.rest, "# note = x");
    const LeadingName quotedHash = ParseLeadingInkName("\"Spot #2\"=gray:5 # note", "=#");
    EXPECT_EQ(quotedHash.ref.name, "Spot #2");
    EXPECT_EQ(quotedHash.rest, "=gray:5 # note");
    // The number ends at '=', so the second @, which begins the solidity, is not taken as part of
    // the name.
    EXPECT_EQ(ParseLeadingInkName("@3=@0.5", "=").ref.number, 3u);
}

TEST(InkNameTest, SpelledNamesReadBackAsTheSameSpot) {
    // Quotes appear only where the plain form would not read back as the same spot. A backslash
    // needs none by itself, since it escapes only inside quotes. Bytes that are not valid UTF-8
    // come out as \x with two uppercase digits, which keeps the spelling printable.
    const std::pair<std::string, const char*> cases[] = {
        {"Warm Red", "Warm Red"},
        {"Caf\xc3\xa9", "Caf\xc3\xa9"},
        {"Gold, metallic", "\"Gold, metallic\""},
        {" Warm Red", "\" Warm Red\""},
        {"Cyan ", "\"Cyan \""},
        {"Red=1", "\"Red=1\""},
        {"Spot #2", "\"Spot #2\""},  // '#' would start a comment in an ink file
        {"K", "\"K\""},
        {"yellow", "\"yellow\""},
        {"@1", "\"@1\""},
        {"\"Quoted\"", "\"\\\"Quoted\\\"\""},
        {"back\\slash", "back\\slash"},
        {"a\\\"b", "a\\\"b"},
        {"Tab\tInk", "\"Tab\\x09Ink\""},
        {"Rot \xe9", "\"Rot \\xE9\""},                    // Latin-1, not UTF-8
        {"\xc0\xaf", "\"\\xC0\\xAF\""},                   // an overlong form
        {"\xed\xa0\x80", "\"\\xED\\xA0\\x80\""},          // a surrogate
        {"\xf0\x9f\x8e\xa8 Art", "\xf0\x9f\x8e\xa8 Art"},  // four-byte UTF-8 stays as it is
    };
    for (const auto& [name, spelled] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SpellSpotName(name), spelled);
        const InkNameRef back = ParseInkName(SpellSpotName(name));
        EXPECT_EQ(back.kind, Kind::Spot);
        EXPECT_EQ(back.name, name);
        // A spelled name must also survive in a list: for "Gold, metallic" the size stays 2 only
        // if its own comma is kept inside the quotes and the appended one splits.
        const std::vector<InkNameRef> listed = ParseInkNameList(SpellSpotName(name) + ",K");
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].name, name);
    }
}

// The process inks take indexes 0 to 3, so @N is index N + 3: @1 is 4 and @3 is 6. The spot called
// K stands beside Black to tell the quoted name from the plain one.
const std::vector<std::string> kChannels = {"Cyan", "Magenta", "Yellow", "Black", " Warm Red", "Gold, metallic", "K"};

TEST(InkNameTest, FindsChannelsProcessFourFirstThenSpotsInOrder) {
    // @4 would be index 7, one past the last channel, so nothing is found. Warm Red finds nothing
    // either, because the channel's name begins with a space and the match is exact.
    const std::pair<const char*, std::optional<size_t>> cases[] = {
        {"y", 2},           {"Black", 3},          {"\"K\"", 6},   {"K", 3},
        {"\" Warm Red\"", 4}, {"Warm Red", std::nullopt}, {"@1", 4},      {"@3", 6},
        {"@4", std::nullopt}, {"\"Gold, metallic\"", 5}, {"\"Cyan\"", std::nullopt},
    };
    for (const auto& [text, channel] : cases) EXPECT_EQ(FindInkChannel(ParseInkName(text), kChannels), channel) << text;
}

TEST(InkNameTest, NamesTheChannelsLackAreUsageErrorsThatHelp) {
    // These are whole messages, compared for equality; an empty one marks a text that ParseInkName
    // itself must refuse. The hint depends on the near miss: a name differing only in blanks, a
    // quoted process ink, or none for Silver.
    const std::pair<const char*, std::string> cases[] = {
        {"@7", "--ink-off @7: the image has 3 spot inks (@1 to @3)"},
        {"Warm Red", "--ink-off \"Warm Red\": the image has no such ink (it has \" Warm Red\", @1)"},
        {"gold, METALLIC", ""},  // not even a name: refused before resolving
        {"\"Cyan\"",
         "--ink-off \"Cyan\": the image has no such ink (a quoted name is a spot ink; write Cyan without quotes "
         "for the process ink)"},
        {"Silver", "--ink-off \"Silver\": the image has no such ink"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        if (message.empty()) {
            EXPECT_THROW(ParseInkName(text), InkNameError);
            continue;
        }
        try {
            // The last argument is the option's name, which opens the message.
            ResolveInkChannel(ParseInkName(text), kChannels, "--ink-off");
            ADD_FAILURE() << "resolved";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.ExitCode(), kExitUsage);
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
    // @2 is out of range for both lists, four channels with no spot and five with one, which
    // checks the wording for none and for the singular.
    const std::vector<std::string> processOnly(kChannels.begin(), kChannels.begin() + 4);
    const std::vector<std::string> oneSpot(kChannels.begin(), kChannels.begin() + 5);
    // Returns "resolved" when nothing is thrown, so a wrongly accepted name shows up as a mismatch
    // in the comparisons below.
    const auto messageOf = [](const std::vector<std::string>& channels) {
        try {
            ResolveInkChannel(ParseInkName("@2"), channels, "--only");
        } catch (const ToolError& error) {
            return std::string(error.what());
        }
        return std::string("resolved");
    };
    EXPECT_EQ(messageOf(processOnly), "--only @2: the image has no spot inks");
    EXPECT_EQ(messageOf(oneSpot), "--only @2: the image has 1 spot ink (@1)");
}

}  // namespace
}  // namespace tavproof
