// Spot inks whose names no plain name can spell, through the built tool: each is reachable
// by its quoted name and by @N in --ink, --inks, --ink-off, --only and --separation, and
// the colours that come out are the ones LittleCMS computes from the definitions.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <fstream>

#include "end_to_end.h"
#include "test_tiff.h"

namespace tavprooftest {
namespace {

struct Spot {
    std::string name;    // as the TIFF's InkNames holds it
    std::string quoted;  // as a user writes it
    std::array<double, 3> lab;
};

const std::vector<Spot> kSpots = {
    {"Gold, metallic", "\"Gold, metallic\"", {70, 5, 60}},
    {" Warm Red", "\" Warm Red\"", {48, 68, 48}},
    {"Red=1", "\"Red=1\"", {40, 60, 40}},
    {"Spot #2", "\"Spot #2\"", {60, -40, 10}},
    {"Cyan ", "\"Cyan \"", {80, -20, -30}},
    {"yellow", "\"yellow\"", {85, 5, 90}},  // a spot, though a plain yellow is the process ink
};

std::string Lab(const Spot& spot, const std::string& solidity = "") {
    char text[64];
    std::snprintf(text, sizeof text, "lab:%g,%g,%g", spot.lab[0], spot.lab[1], spot.lab[2]);
    return text + solidity;
}
std::string Number(size_t spot) { return "@" + std::to_string(spot + 1); }

// Column s holds spot s alone at full ink, the last column is bare; row 0 lies on paper,
// row 1 on a solid of process black.
const uint32_t kWidth = uint32_t(kSpots.size()) + 1;
constexpr uint32_t kHeight = 2;

uint16_t SpotInk(size_t spot, uint32_t x) { return x == spot ? 255 : 0; }

class InkNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(direct_.Ready());
        TestTiff tiff;
        tiff.width = kWidth;
        tiff.height = kHeight;
        std::vector<std::string> names = {"Cyan", "Magenta", "Yellow", "Black"};
        for (size_t c = 0; c < 4; ++c)
            tiff.channels.push_back(MakeChannel(kWidth, kHeight, [&](uint32_t, uint32_t y) { return c == 3 && y == 1 ? 255 : 0; }));
        for (size_t s = 0; s < kSpots.size(); ++s) {
            tiff.channels.push_back(MakeChannel(kWidth, kHeight, [&](uint32_t x, uint32_t) { return SpotInk(s, x); }));
            tiff.extraSamples.push_back(EXTRASAMPLE_UNSPECIFIED);
            names.push_back(kSpots[s].name);
        }
        tiff.inkNames = names;
        ASSERT_TRUE(WriteTestTiff(File("job.tif"), tiff));

        // The same inks as separations, one file each.
        for (size_t s = 0; s < kSpots.size(); ++s) {
            TestTiff separation;
            separation.width = kWidth;
            separation.height = kHeight;
            separation.photometric = PHOTOMETRIC_MINISWHITE;
            separation.channels = {MakeChannel(kWidth, kHeight, [&](uint32_t x, uint32_t) { return SpotInk(s, x); })};
            ASSERT_TRUE(WriteTestTiff(File("spot" + std::to_string(s) + ".tif"), separation));
        }
        TestTiff black;
        black.width = kWidth;
        black.height = kHeight;
        black.photometric = PHOTOMETRIC_MINISWHITE;
        black.channels = {MakeChannel(kWidth, kHeight, [](uint32_t, uint32_t y) { return y == 1 ? 255 : 0; })};
        ASSERT_TRUE(WriteTestTiff(File("black.tif"), black));

        // An ink file that starts with a byte-order mark, names every ink in quotes (one with
        // a '#' in its name) and carries comments.
        std::string inks = "\xEF\xBB\xBF# the job's inks\n";
        for (const Spot& spot : kSpots) inks += spot.quoted + "=" + Lab(spot) + "  # " + spot.name + "\n";
        std::ofstream(File("inks.txt"), std::ios::binary) << inks;
    }

    std::string File(const std::string& name) const { return dir_.File(name); }

    PngPicture Run(std::vector<std::string> arguments, const std::string& name) {
        return ProofToPng(arguments, File(name + ".png"));
    }

    // The colour of a transparent spot at full ink on paper, and on black with the solidity.
    Rgb OnPaper(const Spot& spot) const { return direct_.FromXyz(DirectColours::XyzOfLab(spot.lab[0], spot.lab[1], spot.lab[2])); }
    Rgb OnBlack(const Spot& spot, bool opaque) const {
        const Xyz solid = DirectColours::XyzOfLab(spot.lab[0], spot.lab[1], spot.lab[2]);
        return direct_.FromXyz(opaque ? solid : DirectColours::Multiply(direct_.XyzOfCmyk({0, 0, 0, 100}), solid));
    }

    // Every spot's column shows that spot's own colour, except the ones in `off`, which show paper.
    void ExpectColumns(const PngPicture& picture, const std::vector<size_t>& off) {
        ASSERT_EQ(picture.width, kWidth);
        const Rgb paper = PixelAt(picture, kWidth - 1, 0);
        EXPECT_LE(direct_.DeltaE(paper, direct_.FromCmyk({0, 0, 0, 0})), 1.5);
        for (size_t s = 0; s < kSpots.size(); ++s) {
            SCOPED_TRACE(kSpots[s].name);
            const Rgb actual = PixelAt(picture, uint32_t(s), 0);
            if (std::find(off.begin(), off.end(), s) != off.end())
                EXPECT_EQ(actual, paper);
            else
                EXPECT_LE(direct_.DeltaE(actual, OnPaper(kSpots[s])), 1.5)
                    << testing::PrintToString(actual) << " against " << testing::PrintToString(OnPaper(kSpots[s]));
        }
    }

    TempDir dir_;
    DirectColours direct_;
};

TEST_F(InkNamesTest, TheMissingDefinitionSaysHowToNameTheInk) {
    const ToolRun run = Proof({"--image", File("job.tif"), "--out", File("none.png")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tav-proof: " + File("job.tif") +
                           ": the ink \"Gold, metallic\" has no definition (give it with --ink or --inks; name it "
                           "\"Gold, metallic\" or @1)\n");
}

TEST_F(InkNamesTest, AnInkFileWithQuotedNamesDefinesEveryInkAndTheListShowsThem) {
    const std::vector<std::string> arguments = {"--image", File("job.tif"), "--inks", File("inks.txt"), "--out",
                                                File("file.png")};
    const ToolRun run = Proof(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectColumns(ReadPng(File("file.png")).value_or(PngPicture{}), {});
    for (size_t s = 0; s < kSpots.size(); ++s) {
        SCOPED_TRACE(kSpots[s].name);
        // "@1  "Gold, metallic"  lab:70,5,60 ... from FILE:2": number, spelling, colour, source.
        const size_t line = run.out.find("  " + Number(s) + "  " + kSpots[s].quoted + " ");
        ASSERT_NE(line, std::string::npos) << run.out;
        const std::string text = run.out.substr(line, run.out.find('\n', line) - line);
        EXPECT_NE(text.find(" " + Lab(kSpots[s]) + " "), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with("from " + File("inks.txt") + ":" + std::to_string(s + 2))) << text;
    }
}

TEST_F(InkNamesTest, InkTakesQuotedNamesAndNumbersAlike) {
    // Half the inks by quoted name, half by number, then the other way round.
    for (const bool quotedFirst : {true, false}) {
        std::vector<std::string> arguments = {"--image", File("job.tif")};
        for (size_t s = 0; s < kSpots.size(); ++s) {
            const bool quoted = (s % 2 == 0) == quotedFirst;
            arguments.insert(arguments.end(), {"--ink", (quoted ? kSpots[s].quoted : Number(s)) + "=" + Lab(kSpots[s])});
        }
        ExpectColumns(Run(arguments, quotedFirst ? "quoted-first" : "numbered-first"), {});
    }
}

TEST_F(InkNamesTest, InkOffAndOnlyReachEveryInkBothWays) {
    const std::vector<std::string> base = {"--image", File("job.tif"), "--inks", File("inks.txt")};
    for (size_t s = 0; s < kSpots.size(); ++s)
        for (const std::string& name : {kSpots[s].quoted, Number(s)}) {
            SCOPED_TRACE("--ink-off " + name);
            std::vector<std::string> arguments = base;
            arguments.insert(arguments.end(), {"--ink-off", name});
            ExpectColumns(Run(arguments, "off" + std::to_string(s)), {s});
        }
    // --only keeps the named ones; a quoted name in the list holds its comma.
    for (const char* list : {"\"Gold, metallic\",K,\"Red=1\"", "@1, Black ,@3"}) {
        SCOPED_TRACE(std::string("--only ") + list);
        std::vector<std::string> arguments = base;
        arguments.insert(arguments.end(), {"--only", list});
        const PngPicture picture = Run(arguments, "only");
        ExpectColumns(picture, {1, 3, 4, 5});
        EXPECT_LE(direct_.DeltaE(PixelAt(picture, kWidth - 1, 1), direct_.FromCmyk({0, 0, 0, 100})), 1.5);
    }
}

TEST_F(InkNamesTest, SolidityAloneKeepsTheFilesColour) {
    // Transparent on black, the gold darkens; with @1=@1 (solidity 1, colour from the file)
    // it covers the black.
    const std::vector<std::string> base = {"--image", File("job.tif"), "--inks", File("inks.txt")};
    const PngPicture clear = Run(base, "clear");
    std::vector<std::string> arguments = base;
    arguments.insert(arguments.end(), {"--ink", "@1=@1", "--ink", kSpots[1].quoted + "=@1"});
    const PngPicture opaque = Run(arguments, "opaque");
    for (size_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(kSpots[s].name);
        EXPECT_LE(direct_.DeltaE(PixelAt(clear, uint32_t(s), 1), OnBlack(kSpots[s], false)), 1.5);
        EXPECT_LE(direct_.DeltaE(PixelAt(opaque, uint32_t(s), 1), OnBlack(kSpots[s], s < 2)), 1.5);
    }
    ExpectColumns(opaque, {});

    // A TIFF gives no colours: a solidity alone cannot define an ink.
    const ToolRun alone = Proof({"--image", File("job.tif"), "--ink", "@1=@0.5", "--out", File("alone.png")});
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_NE(alone.err.find("--ink: \"Gold, metallic\"=@0.5 sets only the solidity, but the input gives its inks no colour"),
              std::string::npos)
        << alone.err;
}

TEST_F(InkNamesTest, SeparationsTakeQuotedNamesAndAQuotedProcessNameIsASpot) {
    std::vector<std::string> arguments = {"--inks", File("inks.txt"), "--separation", "K=" + File("black.tif")};
    for (size_t s = 0; s < kSpots.size(); ++s)
        arguments.insert(arguments.end(), {"--separation", kSpots[s].quoted + "=" + File("spot" + std::to_string(s) + ".tif")});
    const PngPicture separations = Run(arguments, "separations");
    const PngPicture image = Run({"--image", File("job.tif"), "--inks", File("inks.txt")}, "image");
    EXPECT_EQ(PictureDistance(separations, image), 0);

    // A spot ink called "K": its own separation, and K without quotes still means black.
    const Spot k{"K", "\"K\"", {50, 70, -20}};
    const std::vector<std::string> spotK = {"--separation", "\"K\"=" + File("spot0.tif"), "--separation",
                                            "k=" + File("black.tif"), "--ink", "\"K\"=" + Lab(k)};
    const PngPicture withK = Run(spotK, "spot-k");
    EXPECT_LE(direct_.DeltaE(PixelAt(withK, 0, 0), OnPaper(k)), 1.5);
    EXPECT_LE(direct_.DeltaE(PixelAt(withK, 1, 1), direct_.FromCmyk({0, 0, 0, 100})), 1.5);
    std::vector<std::string> blackOff = spotK;
    blackOff.insert(blackOff.end(), {"--ink-off", "K"});
    const PngPicture noBlack = Run(blackOff, "no-black");
    EXPECT_LE(direct_.DeltaE(PixelAt(noBlack, 0, 0), OnPaper(k)), 1.5);  // the spot K still prints
    EXPECT_EQ(PixelAt(noBlack, 1, 1), PixelAt(noBlack, kWidth - 1, 0));  // process black is off
}

TEST_F(InkNamesTest, NamesTheImageLacksAreUsageErrors) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--ink-off", "@7"}, "--ink-off @7: the image has 6 spot inks (@1 to @6)"},
        {{"--only", "K,Warm Red"}, "--only \"Warm Red\": the image has no such ink (it has \" Warm Red\", @2)"},
        {{"--ink", "@9=lab:50,0,0"}, "--ink @9: the image has 6 spot inks (@1 to @6)"},
        {{"--ink-off", "Red=1"}, "--ink-off \"Red=1\": the ink name \"Red=1\" contains '=' (write it in quotes: \"Red=1\")"},
    };
    for (const auto& [extra, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<std::string> arguments = {"--image", File("job.tif"), "--inks", File("inks.txt"), "--out", File("x.png")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const ToolRun run = Proof(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "tav-proof: " + message + "\n");
        EXPECT_FALSE(std::filesystem::exists(File("x.png")));
    }
}

}  // namespace
}  // namespace tavprooftest
