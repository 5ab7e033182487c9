// Images through the built tool: every TIFF layout and separations give the same picture,
// views equal images without the dropped channels, and the work splits into bands cleanly.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "end_to_end.h"
#include "icc_profiles.h"
#include "test_tiff.h"

namespace tavprooftest {
namespace {

// Makes TIFFs from one formula per ink, runs the proof tool on them and compares the PNG pictures
// that come back. `Ink` gives the value of an ink at a pixel, `Image` puts chosen inks into a
// TIFF, and `ProofOf` writes that TIFF to the fixture's temporary directory and returns the proof.
// Several tests send the same ink values by two routes and ask for a distance of 0, so no
// reference pictures need storing. The progress bar test at the end uses neither the fixture nor
// `Ink`; it checks what the tool prints.
constexpr uint32_t kWidth = 61;
constexpr uint32_t kHeight = 45;
// `ProofOf` passes both definitions on every run, even when the TIFF has no Warm Red channel, so
// these tests also need the tool to accept a definition that no channel uses.
const std::vector<std::string> kInks = {"--ink", "Warm Red=lab:48,68,48", "--ink", "Deep Blue=lab:25,20,-60@0.4"};

// 8-bit ink of channel c (C, M, Y, K, Warm Red, Deep Blue) at a pixel: ramps and blocks
// that overlap in every combination.
uint16_t Ink(size_t c, uint32_t x, uint32_t y) {
    // Every formula stays within 0..255, which `255 - Ink` and the factor 257 further down rely
    // on. The last one falls from 255 at x = 0 to 108 at x = 49, where the `x < 50` condition ends
    // it.
    switch (c) {
        case 0: return uint16_t(x * 255 / (kWidth - 1));
        case 1: return uint16_t(y * 255 / (kHeight - 1));
        // A checkerboard of 8 by 8 blocks: at (8, 0) the block numbers add up to 1, which is odd,
        // so the value is 200; at (8, 8) they add up to 2 and it is 0.
        case 2: return (x / 8 + y / 8) % 2 ? 200 : 0;
        case 3: return x > 40 ? 128 : 0;
        // Within one 61 by 45 pattern x + y reaches at most 104, so the first `% 256` changes
        // nothing and the top left corner simply stays free of this ink.
        case 4: return (x + y) % 256 < 40 ? 0 : uint16_t(((x * 13 + y * 7) % 256));
        default: return y > 20 && x < 50 ? uint16_t(255 - x * 3) : 0;
    }
}

// `channels` holds ink numbers as `Ink` takes them and has to begin with 0, 1, 2, 3, because the
// four process names are entered whatever the list says. The plane's position and the ink number
// can differ: with {0, 1, 2, 3, 5} the plane at index 4 holds ink 5, Deep Blue.
TestTiff Image(uint16_t bits, bool planar, bool tiled, const std::vector<size_t>& channels) {
    TestTiff tiff;
    tiff.width = kWidth;
    tiff.height = kHeight;
    tiff.bits = bits;
    tiff.planar = planar;
    tiff.tiled = tiled;
    std::vector<std::string> names = {"Cyan", "Magenta", "Yellow", "Black"};
    for (const size_t c : channels) {
        tiff.channels.push_back(MakeChannel(kWidth, kHeight, [&](uint32_t x, uint32_t y) {
            // The factor 257 maps 8 bits onto 16 without changing the ink fraction: 255 becomes
            // 65535 and 128 becomes 32896.
            return bits == 8 ? Ink(c, x, y) : Ink(c, x, y) * 257;
        }));
        // Only channels beyond the four process inks count as extra samples in a TIFF, so the
        // extra sample entry and the spot name are added together, in plane order.
        if (c >= 4) {
            tiff.extraSamples.push_back(EXTRASAMPLE_UNSPECIFIED);
            names.push_back(c == 4 ? "Warm Red" : "Deep Blue");
        }
    }
    tiff.inkNames = names;
    return tiff;
}

const std::vector<size_t> kAllChannels = {0, 1, 2, 3, 4, 5};

class ImageInputsTest : public ::testing::Test {
protected:
    // Uses `name` for both the TIFF and the PNG, so names must differ within a test if both files
    // are to survive. The write is checked with EXPECT because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    PngPicture ProofOf(const TestTiff& tiff, std::vector<std::string> extra, const std::string& name) {
        const std::string tif = dir_.File(name + ".tif");
        EXPECT_TRUE(WriteTestTiff(tif, tiff));
        std::vector<std::string> arguments = kInks;
        arguments.insert(arguments.end(), {"--image", tif});
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return ProofToPng(arguments, dir_.File(name + ".png"));
    }
    TempDir dir_;
};

TEST_F(ImageInputsTest, EveryTiffLayoutGivesTheSamePicture) {
    const PngPicture reference = ProofOf(Image(8, false, false, kAllChannels), {}, "contig8");
    ASSERT_EQ(reference.width, kWidth);
    ASSERT_EQ(reference.channels, 3u);
    struct Layout {
        const char* name;
        uint16_t bits;
        bool planar, tiled;
        int tolerance;  // 16-bit samples go through the engine's 16-bit path
    };
    // The reference is contiguous, in strips and 8-bit; each layout here changes one or two of
    // those properties. The 8-bit layouts must match it exactly.
    for (const Layout& layout : {Layout{"planar8", 8, true, false, 0}, Layout{"tiled8", 8, false, true, 0},
                                 Layout{"planartiled8", 8, true, true, 0}, Layout{"contig16", 16, false, false, 1},
                                 Layout{"planar16", 16, true, false, 1}}) {
        const PngPicture picture = ProofOf(Image(layout.bits, layout.planar, layout.tiled, kAllChannels), {}, layout.name);
        EXPECT_LE(PictureDistance(picture, reference), layout.tolerance) << layout.name;
    }
}

TEST_F(ImageInputsTest, SeparationsGiveTheSamePictureAsTheCombinedTiff) {
    const PngPicture reference = ProofOf(Image(8, false, false, kAllChannels), {}, "combined");
    // The names mix a single letter, capitals and the usual spelling on purpose, so matching a
    // separation to its ink is tested along with the pixels.
    const char* names[] = {"c", "Magenta", "YELLOW", "Black", "Warm Red", "Deep Blue"};
    std::vector<std::string> arguments = kInks;
    for (size_t c = 0; c < 6; ++c) {
        TestTiff separation;
        separation.width = kWidth;
        separation.height = kHeight;
        // Magenta and the blue as gray pictures where black is ink, the others as ink values.
        const bool blackIsInk = c == 1 || c == 5;
        // With MINISBLACK sample 0 is black, so full ink of 255 is stored as 0. With MINISWHITE
        // sample 0 is white, and the ink value can be stored as it is.
        separation.photometric = blackIsInk ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
        separation.channels.push_back(MakeChannel(kWidth, kHeight, [&](uint32_t x, uint32_t y) {
            return blackIsInk ? 255 - Ink(c, x, y) : Ink(c, x, y);
        }));
        const std::string path = dir_.File("sep" + std::to_string(c) + ".tif");
        ASSERT_TRUE(WriteTestTiff(path, separation));
        arguments.insert(arguments.end(), {"--separation", std::string(names[c]) + "=" + path});
    }
    EXPECT_EQ(PictureDistance(ProofToPng(arguments, dir_.File("separations.png")), reference), 0);
}

TEST_F(ImageInputsTest, MissingProcessSeparationsPrintNoInk) {
    // The reference does have a black plane, but it is switched off; the separations below leave
    // black out altogether. Both lack Warm Red, so any difference comes from the treatment of
    // black.
    const PngPicture reference = ProofOf(Image(8, false, false, {0, 1, 2, 3, 5}), {"--ink-off", "Black"}, "no-black");
    TestTiff cyan;
    cyan.width = kWidth;
    cyan.height = kHeight;
    cyan.photometric = PHOTOMETRIC_MINISWHITE;
    std::vector<std::string> arguments = kInks;
    // One TIFF object is reused and its single channel replaced each time. The index into "CMY" is
    // valid only for 0 to 2, so 5 is caught first and named in full.
    for (size_t c : {0, 1, 2, 5}) {
        cyan.channels = {MakeChannel(kWidth, kHeight, [&](uint32_t x, uint32_t y) { return Ink(c, x, y); })};
        const std::string path = dir_.File("s" + std::to_string(c) + ".tif");
        ASSERT_TRUE(WriteTestTiff(path, cyan));
        arguments.insert(arguments.end(),
                         {"--separation", std::string(c == 5 ? "Deep Blue" : std::string(1, "CMY"[c])) + "=" + path});
    }
    EXPECT_EQ(PictureDistance(ProofToPng(arguments, dir_.File("three.png")), reference), 0);
}

TEST_F(ImageInputsTest, InkOffEqualsTheImageWithoutThatChannel) {
    const PngPicture withoutRed = ProofOf(Image(8, false, false, {0, 1, 2, 3, 5}), {}, "without-red");
    const PngPicture redOff = ProofOf(Image(8, false, false, kAllChannels), {"--ink-off", "Warm Red"}, "red-off");
    EXPECT_EQ(PictureDistance(redOff, withoutRed), 0);
    const PngPicture all = ProofOf(Image(8, false, false, kAllChannels), {}, "all");
    // Without this check the comparison above would also pass if Warm Red never had an effect on
    // the picture.
    EXPECT_GT(PictureDistance(all, withoutRed), 20);  // the red does show when it is on
}

TEST_F(ImageInputsTest, OnlyEqualsTheImageWithTheOtherInksEmpty) {
    TestTiff blackAndBlue = Image(8, false, false, {0, 1, 2, 3, 5});
    // The first three planes are cyan, magenta and yellow; clearing them leaves black and Deep
    // Blue, the two inks that `--only` names below, one by its letter and one by its full name.
    for (size_t c = 0; c < 3; ++c) std::fill(blackAndBlue.channels[c].begin(), blackAndBlue.channels[c].end(), 0);
    const PngPicture expected = ProofOf(blackAndBlue, {}, "black-and-blue");
    const PngPicture only = ProofOf(Image(8, false, false, kAllChannels), {"--only", "k,Deep Blue"}, "only");
    EXPECT_EQ(PictureDistance(only, expected), 0);
}

TEST_F(ImageInputsTest, BandsOnManyThreadsGiveTheSamePictureAsOne) {
    TestTiff tall = Image(8, false, false, kAllChannels);
    // Samples are stored row by row, so appending whole copies of a channel stacks the pattern
    // downwards. Height and data have to grow together: 9 × 45 gives 405 rows.
    tall.height = kHeight * 9;
    for (auto& channel : tall.channels) {
        std::vector<uint16_t> repeated;
        for (int i = 0; i < 9; ++i) repeated.insert(repeated.end(), channel.begin(), channel.end());
        channel = repeated;
    }
    const PngPicture one = ProofOf(tall, {"--threads", "1"}, "one");
    const PngPicture many = ProofOf(tall, {"--threads", "7"}, "many");
    ASSERT_EQ(one.height, kHeight * 9);
    EXPECT_EQ(PictureDistance(one, many), 0);
    // Every copy of the pattern came out alike, so no band was skipped or shifted.
    for (uint32_t y = 0; y < one.height; ++y)
        ASSERT_EQ(std::memcmp(one.At(0, y), one.At(0, y % kHeight), one.width * 3), 0) << "row " << y;
}

// Large enough for several bands and several deflate segments.
TEST_F(ImageInputsTest, TheFileIsTheSameByteForByteWhateverTheThreadCount) {
    TestTiff large = Image(8, false, false, kAllChannels);
    large.width = 400;
    large.height = 1400;
    for (size_t c = 0; c < large.channels.size(); ++c)
        large.channels[c] = MakeChannel(large.width, large.height, [&](uint32_t x, uint32_t y) {
            return Ink(kAllChannels[c], x % kWidth, y % kHeight) ^ ((x * y) & 0x0f);
        });
    const std::string tif = dir_.File("large.tif");
    ASSERT_TRUE(WriteTestTiff(tif, large));
    // One profile file for every run, so that only the encoding can make the bytes differ.
    const tavproof::IccBytes srgb = tavproof::SrgbProfile();
    const std::string profile = dir_.File("srgb.icc");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the tool opens it.
    std::ofstream(profile, std::ios::binary).write(reinterpret_cast<const char*>(srgb.data()), std::streamsize(srgb.size()));
    std::vector<std::string> files;
    for (const char* threads : {"1", "2", "7"}) {
        std::vector<std::string> arguments = kInks;
        arguments.insert(arguments.end(), {"--image", tif, "--output-profile", profile, "--threads", threads});
        files.push_back(dir_.File(std::string("threads") + threads + ".png"));
        const PngPicture picture = ProofToPng(arguments, files.back());
        ASSERT_EQ(picture.height, large.height);
    }
    const auto bytes = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string one = bytes(files[0]);
    // A file that cannot be opened reads as an empty string, and empty strings would compare
    // equal; the size check rules that out.
    EXPECT_GT(one.size(), 1000u);
    EXPECT_TRUE(bytes(files[1]) == one) << files[1] << " differs from " << files[0];
    EXPECT_TRUE(bytes(files[2]) == one) << files[2] << " differs from " << files[0];
}

TEST_F(ImageInputsTest, GrayOutputProfileGivesAGrayPngCarryingIt) {
    const tavproof::IccBytes gray = tavproof::GrayGamma22Profile();
    const std::string path = dir_.File("gray.icc");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(gray.data()), std::streamsize(gray.size()));
    const PngPicture picture = ProofOf(Image(8, false, false, kAllChannels), {"--output-profile", path}, "gray");
    EXPECT_EQ(picture.channels, 1u);
    EXPECT_EQ(picture.iccProfile, gray);
    // At (0, 0) every ink is 0. The opposite corner, (60, 44), has cyan 255, magenta 255, black
    // 128 and Warm Red 64.
    EXPECT_GT(*picture.At(0, 0), *picture.At(kWidth - 1, kHeight - 1));  // paper is lighter than the inked corner
}

TEST_F(ImageInputsTest, SampleSeparationsExampleRuns) {
    const std::string samples = dir_.File("samples");
    const ToolRun written = Proof({"--write-sample-separations", samples});
    // Stops here on failure, since the second run reads the files that this one writes.
    ASSERT_EQ(written.exitCode, 0) << written.err;
    const PngPicture picture = ProofToPng(
        {"--inks", samples + "/inks.txt", "--separation", "Cyan=" + samples + "/cyan.tif", "--separation",
         "Magenta=" + samples + "/magenta.tif", "--separation", "Yellow=" + samples + "/yellow.tif", "--separation",
         "Black=" + samples + "/black.tif", "--separation", "Warm Red=" + samples + "/warm-red.tif", "--separation",
         "Deep Blue=" + samples + "/deep-blue.tif"},
        dir_.File("samples.png"));
    EXPECT_EQ(picture.width, 320u);
    EXPECT_EQ(picture.height, 200u);
}

}  // namespace
}  // namespace tavprooftest

namespace tavprooftest {
namespace {

TEST(ProgressBarTest, ShownOnATerminalForLargeImagesOnly) {
    TempDir dir;
    TestTiff large;
    large.width = 2048;
    large.height = 2048;  // 4.2 million pixels
    large.photometric = PHOTOMETRIC_MINISWHITE;
    large.channels = {MakeChannel(2048, 2048, [](uint32_t x, uint32_t y) { return (x ^ y) & 0xff; })};
    ASSERT_TRUE(WriteTestTiff(dir.File("large.tif"), large));
    const std::vector<std::string> arguments = {"--separation", "K=" + dir.File("large.tif"), "--out", dir.File("large.png")};

    // The same arguments run three times, with only the terminal or `--quiet` changed, so a
    // difference in `err` comes from that alone. Each run writes to the same output path.
    const ToolRun watched = RunToolOnTerminal(TAV_PROOF_PATH, arguments);
    EXPECT_EQ(watched.exitCode, 0) << watched.err;
    EXPECT_NE(watched.err.find("] 100%"), std::string::npos) << watched.err;

    std::vector<std::string> quiet = arguments;
    quiet.push_back("--quiet");
    const ToolRun silenced = RunToolOnTerminal(TAV_PROOF_PATH, quiet);
    EXPECT_EQ(silenced.exitCode, 0);
    EXPECT_EQ(silenced.err, "");

    const ToolRun piped = Proof(arguments);
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err, "");

    TestTiff small = large;
    small.height = 16;
    // Keeps the first 16 rows, so the data matches the new height: 32768 samples instead of about
    // 4.2 million.
    small.channels[0].resize(2048 * 16);
    ASSERT_TRUE(WriteTestTiff(dir.File("small.tif"), small));
    const ToolRun smallRun = RunToolOnTerminal(TAV_PROOF_PATH, {"--separation", "K=" + dir.File("small.tif"), "--out", dir.File("small.png")});
    EXPECT_EQ(smallRun.exitCode, 0);
    EXPECT_EQ(smallRun.err, "");
}

}  // namespace
}  // namespace tavprooftest
