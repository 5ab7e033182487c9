// The ink definition parser: good definitions in every space, and each kind of bad one.
#include "ink_definition.h"

#include <gtest/gtest.h>

#include "tav/codes.h"

namespace tavproof {
namespace {

// Feeds definition texts to the parser and checks the ink that comes back or the error it throws.
// The first tests are tables of single definitions, good ones compared field by field and bad ones
// by a part of their message. Later tests cover quoted names, `@` numbers, writing a definition
// back as text, and whole lists, where line numbers and comments matter too. The last ones check
// duplicate names, the values and codes handed to the library, and the recognition of process ink
// names.
struct GoodCase {
    const char* text;
    const char* name;
    InkSpace space;
    std::vector<double> components;
    double solidity;
};

TEST(InkDefinitionTest, ParsesGoodDefinitions) {
    // The limits themselves are allowed: L* of 0 and 100, a* and b* of -128 and 127, and a
    // solidity of 1. Blanks around the text, the numbers and the `@` are dropped, the space name
    // may be in capitals, and a missing solidity reads as 0.
    const GoodCase cases[] = {
        {"Warm Red=lab:48,68,48", "Warm Red", InkSpace::Lab, {48, 68, 48}, 0},
        {"Silver=lab:70,0,2@0.9", "Silver", InkSpace::Lab, {70, 0, 2}, 0.9},
        {"  Edge=lab:100,-128,127  ", "Edge", InkSpace::Lab, {100, -128, 127}, 0},
        {"Low=LAB:0,-128,-128@1", "Low", InkSpace::Lab, {0, -128, -128}, 1},
        {"Green=cmyk:100,0,100,0", "Green", InkSpace::Cmyk, {100, 0, 100, 0}, 0},
        {"Tint=cmyk: 12.5 , 0 ,0, 99.75 @ 0.25", "Tint", InkSpace::Cmyk, {12.5, 0, 0, 99.75}, 0.25},
        {"Orange=rgb:100,50,0", "Orange", InkSpace::Rgb, {100, 50, 0}, 0},
        {"Varnish=gray:85@+0.5", "Varnish", InkSpace::Gray, {85}, 0.5},
        {"Neutral=xyz:96.42,100,82.49", "Neutral", InkSpace::Xyz, {96.42, 100, 82.49}, 0},
        {"PANTONE 185 C=lab:50,74,36", "PANTONE 185 C", InkSpace::Lab, {50, 74, 36}, 0},
        {"Caf\xc3\xa9=lab:50,0,0", "Caf\xc3\xa9", InkSpace::Lab, {50, 0, 0}, 0},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.text);
        const InkDefinition ink = ParseInkDefinition(c.text);
        EXPECT_EQ(ink.name, c.name);
        EXPECT_EQ(ink.space, c.space);
        // Compares the doubles exactly, so the parser must arrive at the same double as the
        // compiler does for literals such as 96.42.
        EXPECT_EQ(ink.components, c.components);
        EXPECT_DOUBLE_EQ(ink.solidity, c.solidity);
    }
}

// `messagePart` need only occur somewhere in the message. Where a text could be refused for more
// than one reason, it also fixes which one is reported.
struct BadCase {
    const char* text;
    const char* messagePart;
};

TEST(InkDefinitionTest, RefusesBadDefinitionsSayingWhy) {
    // Several rows come in pairs that fix a distinction. An empty component list counts as 0
    // components, but an empty place between commas is a component that is not a number. `inf` is
    // not a number, while 1e999 is a number out of range. 100.00000001 must appear in full,
    // because rounded to 100 it would seem to lie within the limits.
    const BadCase cases[] = {
        {"Red lab:48,68,48", "missing '='"},
        {"=lab:48,68,48", "no name"},
        {"   =lab:48,68,48", "no name"},
        {"Red=lab 48,68,48", "missing ':'"},
        {"Red=hsv:1,2,3", "unknown colour space \"hsv\""},
        {"Red=:1,2,3", "unknown colour space"},
        {"Red=lab:48,68", "lab takes 3 components, not 2"},
        {"Red=lab:48,68,48,1", "lab takes 3 components, not 4"},
        {"Red=cmyk:", "cmyk takes 4 components, not 0"},
        {"Red=gray:", "gray takes 1 component, not 0"},
        {"Red=lab:48,,48", "component 2 \"\" is not a number"},
        {"Red=lab:48,red,48", "component 2 \"red\" is not a number"},
        {"Red=lab:48,6 8,48", "is not a number"},
        {"Red=lab:nan,0,0", "component 1 \"nan\" is not a number"},
        {"Red=lab:inf,0,0", "is not a number"},
        {"Red=lab:1e999,0,0", "component 1 \"1e999\" is out of range"},
        {"Red=lab:50,-1e400,0", "component 2 \"-1e400\" is out of range"},
        {"Red=lab:50,0,0@1e400", "the solidity \"1e400\" is out of range"},
        {"Red=lab:100.0001,0,0", "component 1 is 100.0001; L* must lie in 0..100"},
        {"Red=cmyk:0,0,0,100.00000001", "component 4 is 100.00000001; a percentage must lie in 0..100"},
        {"Red=lab:0x10,0,0", "is not a number"},
        {"Red=lab:100.5,0,0", "L* must lie in 0..100"},
        {"Red=lab:-1,0,0", "L* must lie in 0..100"},
        {"Red=lab:50,-129,0", "a* must lie in -128..127"},
        {"Red=lab:50,0,128", "b* must lie in -128..127"},
        {"Red=cmyk:0,0,0,101", "component 4 is 101; a percentage must lie in 0..100"},
        {"Red=rgb:-0.1,0,0", "a percentage must lie in 0..100"},
        {"Red=xyz:0,100.01,0", "a percentage must lie in 0..100"},
        {"Red=lab:50,0,0@", "the solidity \"\" is not a number"},
        {"Red=lab:50,0,0@high", "the solidity \"high\" is not a number"},
        {"Red=lab:50,0,0@1.5", "the solidity \"1.5\" must lie in 0..1"},
        {"Red=lab:50,0,0@-0.1", "must lie in 0..1"},
        {"Red=lab:50,0,0@0.5@0.5", "is not a number"},
        {"Cyan=lab:50,0,0", "is the name of a process ink"},
        {"k=lab:50,0,0", "is the name of a process ink"},
        {"Red, Hot=lab:50,0,0", "contains a comma"},
        {"Red\tHot=lab:50,0,0", "control character"},
        {"Red=1=lab:50,0,0", "unknown colour space \"1=lab\""},
        {"\"Red=lab:50,0,0", "no closing quote"},
        {"\"\"=lab:50,0,0", "the quoted name is empty"},
        {"\"Red\" Hot=lab:50,0,0", "unexpected text after the quoted name"},
        {"\"Red\\q\"=lab:50,0,0", "is no escape"},
        {"\"Red=1\"", "missing '='"},
        {"@0=lab:50,0,0", "@ takes the number of a spot ink"},
        {"Red=@", "the solidity \"\" is not a number"},
        {"Red=@1.5", "the solidity \"1.5\" must lie in 0..1"},
        {"Red=@0.5,lab", "the solidity \"0.5,lab\" is not a number"},
        {"Cyan=@0.5", "is the name of a process ink"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseInkDefinition(c.text);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below, so it also fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const InkDefinitionError& error) {
            EXPECT_NE(std::string(error.what()).find(c.messagePart), std::string::npos) << error.what();
        }
    }
}

TEST(InkDefinitionTest, QuotedNamesAreExactAndMaySpellAnything) {
    // Quotes keep blanks and commas, allow '=' and '#', and let a spot ink bear a process name
    // such as "K", which is refused without quotes. The escape `\xE9` turns into a single byte, so
    // a name need not be valid UTF-8.
    const std::pair<const char*, std::string> cases[] = {
        {"\"Gold, metallic\"=lab:70,5,60", "Gold, metallic"},
        {"  \" Warm Red\" = lab:48,68,48", " Warm Red"},
        {"\"Red=1\"=lab:48,68,48", "Red=1"},
        {"\"K\"=lab:20,0,0", "K"},
        {"\"yellow\"=cmyk:0,0,100,0", "yellow"},
        {"\"Cyan \"=lab:60,-30,-40", "Cyan "},
        {"\"Spot #2\"=gray:50", "Spot #2"},
        {"\"Rot \\xE9\"=lab:48,68,48", "Rot \xe9"},
    };
    for (const auto& [text, name] : cases) {
        SCOPED_TRACE(text);
        const InkDefinition ink = ParseInkDefinition(text);
        EXPECT_EQ(ink.name, name);
        // A name in quotes stays a name: "Spot #2" must not be taken for the spot ink with number
        // 2.
        EXPECT_FALSE(ink.spotNumber);
        EXPECT_FALSE(ink.solidityOnly);
    }
}

TEST(InkDefinitionTest, SpotNumbersAndSolidityAlone) {
    // A definition by number leaves the name empty, and `Label` falls back to the number.
    // `MergeInkDefinitions` later finds the name from the image's channels.
    const InkDefinition numbered = ParseInkDefinition("@2=lab:50,10,10@0.25");
    EXPECT_EQ(numbered.spotNumber, 2u);
    EXPECT_EQ(numbered.name, "");
    EXPECT_EQ(numbered.Label(), "@2");
    EXPECT_EQ(numbered.components, (std::vector<double>{50, 10, 10}));
    EXPECT_DOUBLE_EQ(numbered.solidity, 0.25);

    // With nothing but a solidity after the '=', the components stay empty and `solidityOnly`
    // tells this apart from a full definition.
    const InkDefinition solidity = ParseInkDefinition("\"Gold, metallic\" = @ 0.75");
    EXPECT_TRUE(solidity.solidityOnly);
    EXPECT_EQ(solidity.name, "Gold, metallic");
    EXPECT_DOUBLE_EQ(solidity.solidity, 0.75);
    EXPECT_TRUE(solidity.components.empty());
    EXPECT_EQ(DefinitionText(solidity), "\"Gold, metallic\"=@0.75");
    // A solidity of 0 has to be written out here, because it is all that the definition sets.
    EXPECT_EQ(DefinitionText(ParseInkDefinition("@1=@0")), "@1=@0");
}

TEST(InkDefinitionTest, DefinitionTextReadsBackAsTheSameInk) {
    // The samples need quoting for a comma, a leading blank and a control character, and have
    // fractions and negative values. Since the components are compared exactly, the text must
    // carry enough digits to restore each double.
    for (const char* text : {"Warm Red=lab:48,68,48", "\"Red, warm\"=cmyk:0,100,80.5,0@0.9", "\" K\"=gray:12.25@1",
                             "\"Tab\\x09\"=xyz:30,20,10", "Neg=lab:0,-128,-0.5"}) {
        SCOPED_TRACE(text);
        const InkDefinition ink = ParseInkDefinition(text);
        const InkDefinition back = ParseInkDefinition(DefinitionText(ink));
        EXPECT_EQ(back.name, ink.name);
        EXPECT_EQ(back.space, ink.space);
        EXPECT_EQ(back.components, ink.components);
        EXPECT_DOUBLE_EQ(back.solidity, ink.solidity);
    }
    // `ColourText` gives the space and components only; both the name and the solidity of 0.5 are
    // left out.
    EXPECT_EQ(ColourText(ParseInkDefinition("A=cmyk:12.5,0,0,99.75@0.5")), "cmyk:12.5,0,0,99.75");
}

TEST(InkDefinitionTest, RefusesNamesTheLibraryWouldCut) {
    // The longest permitted length still passes and one more byte is refused. The letter n takes
    // one byte, so characters and bytes agree here.
    EXPECT_NO_THROW(ParseInkDefinition(std::string(kMaxInkNameLength, 'n') + "=lab:50,0,0"));
    EXPECT_THROW(ParseInkDefinition(std::string(kMaxInkNameLength + 1, 'n') + "=lab:50,0,0"), InkDefinitionError);
}

TEST(InkDefinitionTest, ListSkipsCommentsAndBlankLinesAndNamesTheBadLine) {
    // Covers a comment line, an empty line, a line of blanks, a comment after a definition and
    // both kinds of line ending; only two lines yield an ink.
    const std::vector<InkDefinition> inks = ParseInkList(
        "# the job's inks\n\nRed=lab:48,68,48   # warm\r\n  \t\nBlue=lab:25,20,-60@0.3\n", "inks.txt");
    ASSERT_EQ(inks.size(), 2u);
    EXPECT_EQ(inks[0].name, "Red");
    EXPECT_EQ(inks[1].name, "Blue");
    EXPECT_DOUBLE_EQ(inks[1].solidity, 0.3);

    try {
        ParseInkList("Red=lab:48,68,48\n# fine\nBlue=lab:25,20\n", "inks.txt");
        ADD_FAILURE() << "accepted";
    } catch (const InkDefinitionError& error) {
        EXPECT_EQ(std::string(error.what()), "inks.txt:3: lab takes 3 components, not 2");
    }
    EXPECT_TRUE(ParseInkList("", "empty.txt").empty());
}

TEST(InkDefinitionTest, ListLinesTakeQuotedNamesWithHashesAndSayWhereTheyCameFrom) {
    // A hex escape in C++ takes in every hex digit that follows it, so the letter after \xBF
    // matters: G ends the escape, whereas a name starting with A to F would need the literal to be
    // split.
    const std::vector<InkDefinition> inks = ParseInkList(
        "\xEF\xBB\xBFGold=lab:70,5,60  # first line after a byte-order mark\n"
        "\"Spot #2\"=gray:50 # the hash in quotes is part of the name\n"
        "  \" Warm Red\"=lab:48,68,48\r\n"
        "\"Red=1\"=lab:40,60,40@0.5#no blank before the comment\n"
        "@3=@0.2\n",
        "inks.txt");
    ASSERT_EQ(inks.size(), 5u);
    EXPECT_EQ(inks[0].name, "Gold");
    EXPECT_EQ(inks[1].name, "Spot #2");
    EXPECT_EQ(inks[1].components, std::vector<double>{50});
    EXPECT_EQ(inks[2].name, " Warm Red");
    EXPECT_EQ(inks[3].name, "Red=1");
    EXPECT_DOUBLE_EQ(inks[3].solidity, 0.5);
    EXPECT_EQ(inks[4].spotNumber, 3u);
    EXPECT_TRUE(inks[4].solidityOnly);
    // Every line of this text holds an ink, so ink i comes from line i + 1; a comment or blank
    // line added above would break that.
    for (size_t i = 0; i < inks.size(); ++i) EXPECT_EQ(inks[i].source, "inks.txt:" + std::to_string(i + 1));

    // A byte-order mark only counts at the very start; elsewhere it is a name's bytes.
    EXPECT_EQ(ParseInkList("\n\xEF\xBB\xBFGold=lab:70,5,60\n", "x")[0].name, "\xEF\xBB\xBFGold");
    // Outside quotes '#' starts a comment even in the middle of a name, so `Red#=lab:50,0,0` is
    // cut to `Red` and has no '='. In the second row the opening quote is never closed, so the '#'
    // does not end the line and the error is about the quoted name.
    const std::pair<const char*, const char*> bad[] = {
        {"Red#=lab:50,0,0\n", "x:1: missing '='"},
        {"ok=lab:1,2,3\n\"Gold #1=lab:70,5,60\n", "x:2: the quoted name"},
        {"\"Gold\" # comment\n", "x:1: missing '='"},
    };
    for (const auto& [text, message] : bad) {
        try {
            ParseInkList(text, "x");
            ADD_FAILURE() << text;
        } catch (const InkDefinitionError& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
}

TEST(InkDefinitionTest, DuplicateNamesAreRefused) {
    std::vector<InkDefinition> inks = {ParseInkDefinition("Red=lab:48,68,48"), ParseInkDefinition("Blue=lab:25,20,-60")};
    // The list passes while its names differ. The third ink has another colour but the same name
    // as the first, and the name alone decides.
    EXPECT_NO_THROW(CheckUniqueNames(inks));
    inks.push_back(ParseInkDefinition("Red=cmyk:0,100,100,0"));
    EXPECT_THROW(CheckUniqueNames(inks), InkDefinitionError);
}

TEST(InkDefinitionTest, PluginComponentsArePercentOverHundredExceptLab) {
    // Lab values go through unchanged, negative ones included; the other spaces are divided by
    // 100, so 25 percent becomes 0.25. The floats are compared exactly.
    EXPECT_EQ(PluginComponents(ParseInkDefinition("A=lab:48,-68,48")), (std::vector<float>{48.f, -68.f, 48.f}));
    EXPECT_EQ(PluginComponents(ParseInkDefinition("A=cmyk:100,50,0,25")), (std::vector<float>{1.f, .5f, 0.f, .25f}));
    EXPECT_EQ(PluginComponents(ParseInkDefinition("A=rgb:0,50,100")), (std::vector<float>{0.f, .5f, 1.f}));
    EXPECT_EQ(PluginComponents(ParseInkDefinition("A=gray:20")), (std::vector<float>{.2f}));
    EXPECT_EQ(PluginComponents(ParseInkDefinition("A=xyz:50,100,25")), (std::vector<float>{.5f, 1.f, .25f}));
    EXPECT_EQ(SpaceCode(InkSpace::Lab), tav::kSpaceLab);
    EXPECT_EQ(SpaceCode(InkSpace::Cmyk), tav::kSpaceCMYK);
    EXPECT_EQ(SpaceCode(InkSpace::Rgb), tav::kSpaceRGB);
    EXPECT_EQ(SpaceCode(InkSpace::Gray), tav::kSpaceGray);
    EXPECT_EQ(SpaceCode(InkSpace::Xyz), tav::kSpaceXYZ);
}

TEST(InkDefinitionTest, ProcessNamesInEitherSpellingAndAnyCase) {
    // The whole name has to match: "Cyan 2" and "Key" give -1, as does the empty name. The index
    // is the ink's place in C, M, Y, K order.
    const std::pair<const char*, int> cases[] = {{"Cyan", 0}, {"MAGENTA", 1}, {"y", 2},  {"Black", 3},
                                                 {"K", 3},    {"Key", -1},    {"", -1}, {"Cyan 2", -1}};
    for (const auto& [name, index] : cases) EXPECT_EQ(ProcessInkIndex(name), index) << name;
}

}  // namespace
}  // namespace tavproof
