// Laying the command line's ink definitions over the input's, and the ink list printed after
// a proof.
#include "ink_merge.h"

#include <gtest/gtest.h>

#include "chart.h"
#include "ink_legend.h"
#include "tool_error.h"

namespace tavproof {
namespace {

// Merges ink definitions from an input with those of the command line, and checks the colours,
// order, sources and error messages that result. The channel list fixes what `@` numbers mean: the
// process inks come first, so @1 is "Gold, metallic" at index 4, @2 is " Warm Red" and @3 is
// "Blue". `Define` attaches a source to a parsed ink, and `InputInks` plays the input with colours
// of its own. The last two tests go on to the chart's built-in inks and to the printed legend.
const std::vector<std::string> kChannels = {"Cyan", "Magenta", "Yellow", "Black", "Gold, metallic", " Warm Red", "Blue"};

// Sets the source by hand, as it shows up in the merged inks and at the start of the error
// messages.
InkDefinition Define(const std::string& text, const std::string& source) {
    InkDefinition ink = ParseInkDefinition(text);
    ink.source = source;
    return ink;
}

// What an input that carries colours gives: a definition of each of its spot inks.
std::vector<InkDefinition> InputInks() {
    return {Define("\"Gold, metallic\"=lab:70,5,60", "the PDF"), Define("\" Warm Red\"=cmyk:0,90,80,0", "the PDF"),
            Define("Blue=lab:25,20,-60", "the PDF")};
}

// Returns a reference into `inks`, so the list must outlive it. If the name is missing, the test
// is marked as failed and the first ink is returned, which requires a list that is not empty.
const InkDefinition& Named(const std::vector<InkDefinition>& inks, const std::string& name) {
    for (const InkDefinition& ink : inks)
        if (ink.name == name) return ink;
    ADD_FAILURE() << "no ink " << name;
    return inks.front();
}

TEST(InkMergeTest, FullDefinitionsReplaceAndSolidityAloneKeepsTheColour) {
    // One definition of each kind: @1 sets only the solidity of an input ink, " Warm Red" replaces
    // an input ink, and "New" matches none of the channels and is still kept.
    const std::vector<InkDefinition> merged = MergeInkDefinitions(
        InputInks(),
        {Define("@1=@0.8", "--ink"), Define("\" Warm Red\"=lab:48,68,48", "inks.txt:2"), Define("New=gray:50", "--ink")},
        kChannels, "job.pdf");
    ASSERT_EQ(merged.size(), 4u);
    // The input's order, then new inks.
    EXPECT_EQ(merged[0].name, "Gold, metallic");
    EXPECT_EQ(merged[1].name, " Warm Red");
    EXPECT_EQ(merged[2].name, "Blue");
    EXPECT_EQ(merged[3].name, "New");

    EXPECT_EQ(merged[0].space, InkSpace::Lab);
    EXPECT_EQ(merged[0].components, (std::vector<double>{70, 5, 60}));
    EXPECT_DOUBLE_EQ(merged[0].solidity, 0.8);
    // The input's colour has been filled in, so the merged ink counts as a full definition.
    EXPECT_FALSE(merged[0].solidityOnly);
    EXPECT_EQ(merged[0].source, "the PDF, solidity from --ink");

    EXPECT_EQ(merged[1].space, InkSpace::Lab);
    EXPECT_EQ(merged[1].components, (std::vector<double>{48, 68, 48}));
    EXPECT_EQ(merged[1].source, "inks.txt:2");
    EXPECT_EQ(merged[2].source, "the PDF");
}

TEST(InkMergeTest, SolidityGoesWithTheCommandLinesOwnColourWhateverTheOrder) {
    // The solidity comes first, the colour later; the colour is the file's, not the input's.
    const std::vector<InkDefinition> merged =
        MergeInkDefinitions(InputInks(), {Define("Blue=@1", "a.txt:1"), Define("Blue=rgb:0,0,100@0.1", "--ink")},
                            kChannels, "job.pdf");
    const InkDefinition& blue = Named(merged, "Blue");
    EXPECT_EQ(blue.space, InkSpace::Rgb);
    // The separate `@1` wins over the 0.1 that came with the colour, although it was given
    // earlier.
    EXPECT_DOUBLE_EQ(blue.solidity, 1);
    EXPECT_EQ(blue.source, "--ink, solidity from a.txt:1");
}

TEST(InkMergeTest, WithoutInputColoursEveryDefinitionIsTheCommandLines) {
    const std::vector<InkDefinition> merged =
        MergeInkDefinitions({}, {Define("@3=lab:25,20,-60", "--ink"), Define("@2=lab:48,68,48@0.5", "inks.txt:1")},
                            kChannels, "job.tif");
    ASSERT_EQ(merged.size(), 2u);
    // The inks keep the order in which they were given, @3 before @2, rather than the channel
    // order, and the numbers have been replaced by names.
    EXPECT_EQ(merged[0].name, "Blue");
    EXPECT_EQ(merged[1].name, " Warm Red");
}

TEST(InkMergeTest, ConflictsAndMissingColoursAreRefused) {
    struct Case {
        std::vector<InkDefinition> commandLine;
        std::vector<InkDefinition> input;
        int exitCode;
        std::string message;
    };
    // A number and a name can mean the same ink: @3 is "Blue", so the two collide. The same
    // mistake gives `kExitUsage` when it comes from `--ink` and `kExitFailure` when it comes from
    // an ink file, as the two rows with Blue defined twice show. A number beyond the last spot ink
    // is a usage error even from a file.
    const Case cases[] = {
        {{Define("@1=@0.5", "--ink")},
         {},
         kExitUsage,
         "--ink: \"Gold, metallic\"=@0.5 sets only the solidity, but the input gives its inks no colour (define it "
         "in full: \"Gold, metallic\"=SPACE:V1,V2,...@0.5)"},
        {{Define("Red=@0.5", "inks.txt:3")},
         InputInks(),
         kExitFailure,
         "inks.txt:3: Red=@0.5 sets only the solidity, but job.tif gives \"Red\" none (define it in full: "
         "Red=SPACE:V1,V2,...@0.5)"},
        {{Define("Blue=lab:1,2,3", "a.txt:4"), Define("@3=lab:4,5,6", "--ink")},
         {},
         kExitUsage,
         "--ink: the ink \"Blue\" is defined twice (first by a.txt:4)"},
        {{Define("Blue=lab:1,2,3", "a.txt:4"), Define("Blue=lab:4,5,6", "b.txt:1")},
         {},
         kExitFailure,
         "b.txt:1: the ink \"Blue\" is defined twice (first by a.txt:4)"},
        {{Define("Blue=@0.5", "--ink"), Define("@3=@0.6", "--ink")},
         InputInks(),
         kExitUsage,
         "--ink: the solidity of \"Blue\" is given twice"},
        {{Define("@4=lab:1,2,3", "inks.txt:7")}, {}, kExitUsage, "inks.txt:7 @4: the image has 3 spot inks (@1 to @3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            MergeInkDefinitions(c.input, c.commandLine, kChannels, "job.tif");
            ADD_FAILURE() << "merged";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.ExitCode(), c.exitCode);
            // The whole message is compared, so a change of wording in the merge has to be made in
            // the table too.
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(InkMergeTest, ChartUsesBuiltInInksUnlessAnInkIsDefinedInFull) {
    // A solidity alone adjusts one built-in ink and keeps all three.
    const std::vector<InkDefinition> builtIn = ChartInks({Define("Silver=@0.3", "--ink")});
    ASSERT_EQ(builtIn.size(), 3u);
    EXPECT_EQ(builtIn[2].name, "Silver");
    EXPECT_EQ(builtIn[2].components, (std::vector<double>{70, 0, 2}));
    EXPECT_DOUBLE_EQ(builtIn[2].solidity, 0.3);
    EXPECT_EQ(builtIn[0].source, "the built-in inks");
    EXPECT_EQ(builtIn[2].source, "the built-in inks, solidity from --ink");

    // One full definition is enough to drop the built-in inks, so only Red remains, with the
    // solidity given separately.
    const std::vector<InkDefinition> own = ChartInks({Define("Red=lab:48,68,48", "--ink"), Define("Red=@1", "--ink")});
    ASSERT_EQ(own.size(), 1u);
    EXPECT_DOUBLE_EQ(own[0].solidity, 1);

    EXPECT_THROW(ChartInks({Define("Gold=@0.3", "--ink")}), ToolError);  // no built-in ink of that name
    try {
        ChartInks({Define("@1=lab:48,68,48", "--ink")});
        ADD_FAILURE() << "accepted";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.ExitCode(), kExitUsage);
        EXPECT_EQ(std::string(error.what()), "--ink @1: the chart shows the inks that are defined, so name them");
    }
}

TEST(InkLegendTest, ListsEveryInkInProofOrderSpelledToCopyBack) {
    const std::vector<InkDefinition> inks =
        MergeInkDefinitions(InputInks(), {Define("@2=@0.9", "--ink")}, kChannels, "job.pdf");
    InkSelection selection;
    // The flags are in C, M, Y, K order, so yellow is off. `spotChannels` holds channel indices,
    // not `@` numbers: 5 and 6 are @2 and @3, and index 4, the gold, is left out.
    selection.processOn = {true, true, false, true};
    selection.spotChannels = {5, 6};  // the gold is off
    const std::vector<InkLegendEntry> entries = MakeInkLegend(kChannels, selection, inks, "press.icc");
    // There is one entry for each channel, printing or not, so the indices below are those of
    // `kChannels`.
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[2].name, "Yellow");
    EXPECT_FALSE(entries[2].printing);
    EXPECT_EQ(entries[2].source, "press.icc");
    EXPECT_EQ(entries[4].number, "@1");
    EXPECT_EQ(entries[4].name, "\"Gold, metallic\"");
    EXPECT_FALSE(entries[4].printing);
    EXPECT_EQ(entries[5].name, "\" Warm Red\"");
    EXPECT_EQ(entries[5].colour, "cmyk:0,90,80,0");
    EXPECT_DOUBLE_EQ(entries[5].solidity, 0.9);
    EXPECT_EQ(entries[6].number, "@3");

    const std::string text = FormatInkLegend(entries);
    // The blanks are part of the comparison. The longest name, "Gold, metallic" with its quotes,
    // takes 16 characters and two blanks follow it, so Yellow is followed by 12.
    EXPECT_NE(text.find("\n      Yellow            process         from press.icc  (off)\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  @1  \"Gold, metallic\"  lab:70,5,60     solidity 0       from the PDF  (off)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  @2  \" Warm Red\"       cmyk:0,90,80,0  solidity 0.9     from the PDF, solidity from --ink\n"),
              std::string::npos)
        << text;

    // A spot without a definition (it can only be off) says so.
    const std::vector<InkLegendEntry> bare = MakeInkLegend(kChannels, selection, {}, "press.icc");
    EXPECT_NE(FormatInkLegend(bare).find("@1  \"Gold, metallic\"  no definition  (off)"), std::string::npos);
}

}  // namespace
}  // namespace tavproof
