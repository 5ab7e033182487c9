// The command line: defaults, both value spellings, and the usage errors.
#include "cli_options.h"

#include <gtest/gtest.h>

#include "tool_error.h"

namespace tavproof {
namespace {

// Hands argument lists, without a program name, to ParseCommandLine and checks what comes back.
// Accepted lists yield a CliOptions whose fields are compared one by one; refused lists must throw
// a ToolError carrying the usage exit code and a telling piece of text. ParseIntent is also tried
// by itself, since it reports an unknown name through an empty result and not by throwing.
CliOptions Parse(std::vector<std::string_view> arguments) { return ParseCommandLine(arguments); }

// The names as the user wrote them.
std::vector<std::string> Texts(const std::vector<InkNameRef>& names) {
    std::vector<std::string> texts;
    for (const InkNameRef& name : names) texts.push_back(name.text);
    return texts;
}

TEST(CliOptionsTest, DefaultsWithoutArguments) {
    const CliOptions options = Parse({});
    EXPECT_EQ(options.outputPath, "proof.png");
    EXPECT_EQ(options.intent, 1);
    // Zero stands for no count given; a user cannot ask for it, as the error table below has
    // "--threads 0" refused.
    EXPECT_EQ(options.threads, 0u);
    EXPECT_FALSE(options.imagePath || options.pluginPath || options.onlyInks || options.processProfilePath);
    EXPECT_TRUE(options.separations.empty());
    EXPECT_FALSE(options.quiet || options.help || options.version);
}

TEST(CliOptionsTest, ReadsEveryOptionInBothSpellings) {
    // Only the first equals sign after an option belongs to it, so "--ink=Blue=lab:25,20,-60" is
    // the option --ink with the value "Blue=lab:25,20,-60".
    const CliOptions options =
        Parse({"--ink", "Red=lab:48,68,48", "--ink=Blue=lab:25,20,-60", "--inks", "a.txt", "--process-profile=p.icc",
               "--output-profile", "o.icc", "--intent", "Absolute", "--separation", "Cyan=c.tif", "--separation",
               " Warm Red =a=b.tif", "--ink-off", "K", "--ink-off=Warm Red", "--only", "C, Warm Red", "--out",
               "x.png", "--threads=3", "--quiet", "--plugin", "lib.so"});
    EXPECT_EQ(options.inkDefinitions, (std::vector<std::string>{"Red=lab:48,68,48", "Blue=lab:25,20,-60"}));
    EXPECT_EQ(options.inkFiles, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(options.processProfilePath, "p.icc");
    EXPECT_EQ(options.outputProfilePath, "o.icc");
    EXPECT_EQ(options.intent, 3);
    ASSERT_EQ(options.separations.size(), 2u);
    // The separation value also splits at its first equals sign, and the name loses its outer
    // blanks: " Warm Red =a=b.tif" becomes "Warm Red" and "a=b.tif".
    EXPECT_EQ(options.separations[1].inkName, "Warm Red");
    EXPECT_EQ(options.separations[1].path, "a=b.tif");
    // --ink-off adds up over repeated uses, while --only takes one comma-separated list and is
    // refused a second time.
    EXPECT_EQ(Texts(options.inksOff), (std::vector<std::string>{"K", "Warm Red"}));
    ASSERT_TRUE(options.onlyInks);
    EXPECT_EQ(Texts(*options.onlyInks), (std::vector<std::string>{"C", "Warm Red"}));
    EXPECT_EQ(options.outputPath, "x.png");
    EXPECT_EQ(options.threads, 3u);
    EXPECT_TRUE(options.quiet);
    EXPECT_EQ(options.pluginPath, "lib.so");
}

TEST(CliOptionsTest, IntentsByName) {
    EXPECT_EQ(ParseIntent("perceptual"), 0);
    EXPECT_EQ(ParseIntent("relative"), 1);
    EXPECT_EQ(ParseIntent("saturation"), 2);
    EXPECT_EQ(ParseIntent("absolute"), 3);
    EXPECT_EQ(ParseIntent("colorimetric"), std::nullopt);
}

TEST(CliOptionsTest, UsageErrorsNameTheOption) {
    // Each pair is a list and a part of the message it must cause. "C" and "cyan" collide as two
    // names of one process ink, whereas the two "Red" entries collide by being spelled the same.
    const std::pair<std::vector<std::string_view>, const char*> cases[] = {
        {{"--ink"}, "--ink: missing value"},
        {{"--bogus"}, "--bogus: unknown option"},
        {{"picture.tif"}, "\"picture.tif\": unexpected argument"},
        {{"--quiet=yes"}, "--quiet: takes no value"},
        {{"--intent", "best"}, "--intent \"best\""},
        {{"--threads", "0"}, "--threads \"0\""},
        {{"--threads", "-2"}, "--threads \"-2\""},
        {{"--threads", "4x"}, "--threads \"4x\""},
        {{"--separation", "cyan.tif"}, "write NAME=FILE"},
        {{"--separation", "Cyan="}, "write NAME=FILE"},
        {{"--separation", "C=a.tif", "--separation", "cyan=b.tif"}, "a second separation"},
        {{"--separation", "Red=a.tif", "--separation", "Red=b.tif"}, "a second separation"},
        {{"--image", "a.tif", "--separation", "C=b.tif"}, "give one kind of input"},
        {{"--image", "a.tif", "--image", "b.tif"}, "--image: given twice"},
        {{"--only", "C,,K"}, "empty ink name"},
        {{"--only", "C", "--only", "K"}, "given twice"},
        {{"--ink-off", " "}, "empty ink name"},
        {{"--out", ""}, "empty file name"},
    };
    for (const auto& [arguments, messagePart] : cases) {
        SCOPED_TRACE(messagePart);
        try {
            Parse(arguments);
            // Reached only when nothing was thrown. It is not fatal, so the remaining cases still
            // run.
            ADD_FAILURE() << "accepted";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.ExitCode(), kExitUsage);
            EXPECT_NE(std::string(error.what()).find(messagePart), std::string::npos) << error.what();
        }
    }
}

TEST(CliOptionsTest, SeparationsOfDistinctInksAreFine) {
    const CliOptions options = Parse({"--separation", "C=a.tif", "--separation", "Magenta=b.tif", "--separation",
                                      "red=c.tif", "--separation", "Red=d.tif"});
    EXPECT_EQ(options.separations.size(), 4u);  // spot names are case-sensitive
}

}  // namespace
}  // namespace tavproof
