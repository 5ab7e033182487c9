// Every kind of failure through the built tool: one line on stderr naming the culprit, the
// exit code (2 usage, 1 the rest), and no output file, not even a temporary one.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <fstream>

#include "end_to_end.h"
#include "icc_profiles.h"
#include "test_tiff.h"

namespace tavprooftest {
namespace {

// Gives each test a fresh dir_ with ten input files, some good and some bad in one particular way.
// Most tests go through ExpectFailure; those that need their own --out, or accept more than one
// outcome, call Proof themselves.
class ToolErrorsTest : public ::testing::Test {
protected:
    // OutputThatCannotBeWrittenIsNamed counts the directory entries, so a file added or removed
    // here changes the number it expects.
    void SetUp() override {
        WriteText("good-inks.txt", "Warm Red=lab:48,68,48\n");
        WriteText("bad-inks.txt", "# inks\nWarm Red=lab:48,68\n");
        WriteText("not.tif", "just text");
        WriteBytes("srgb.icc", tavproof::SrgbProfile());
        // 200 bytes is longer than the 128-byte ICC header, so the profile is refused for its
        // content and not for being short.
        WriteText("broken.icc", std::string(200, 'x'));
        ASSERT_TRUE(WriteTestTiff(File("job.tif"), Job({"Cyan", "Magenta", "Yellow", "Black", "Warm Red"})));
        ASSERT_TRUE(WriteTestTiff(File("mystery.tif"), Job({"Cyan", "Magenta", "Yellow", "Black", "Mystery"})));
        TestTiff rgb = Job({});
        rgb.photometric = PHOTOMETRIC_RGB;
        // Job makes five channels. Keeping three and dropping the extra sample leaves a plain RGB
        // file, so only the colour space is wrong for --image.
        rgb.channels.resize(3);
        rgb.extraSamples.clear();
        ASSERT_TRUE(WriteTestTiff(File("rgb.tif"), rgb));
        TestTiff gray = Job({});
        gray.photometric = PHOTOMETRIC_MINISWHITE;
        gray.channels.resize(1);
        gray.extraSamples.clear();
        ASSERT_TRUE(WriteTestTiff(File("gray.tif"), gray));
        gray.width = 3;
        // Keeps 3 * 6 = 18 of the 48 samples so that the channel matches the new width. The rows
        // are no longer the original ones, but only the size matters to the test.
        gray.channels[0].resize(3 * gray.height);
        ASSERT_TRUE(WriteTestTiff(File("narrow.tif"), gray));
    }

    // Builds an 8 x 6 job of CMYK plus one extra channel. With an empty list inkNames is left
    // untouched, which the RGB and gray variants rely on because their channel count differs.
    static TestTiff Job(const std::vector<std::string>& names) {
        TestTiff tiff;
        tiff.width = 8;
        tiff.height = 6;
        // The largest sample is 7 * 30 + 4 = 214, so the values fit in 8 bits, and adding c makes
        // the channels differ from one another.
        for (size_t c = 0; c < 5; ++c) tiff.channels.push_back(MakeChannel(8, 6, [&](uint32_t x, uint32_t) { return x * 30 + c; }));
        tiff.extraSamples = {EXTRASAMPLE_UNSPECIFIED};
        if (!names.empty()) tiff.inkNames = names;
        return tiff;
    }
    std::string File(const std::string& name) const { return dir_.File(name); }
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the tool starts. A std::string is written by its length, so NUL bytes survive; the damaged
    // TIFFs depend on that.
    void WriteText(const std::string& name, const std::string& text) { std::ofstream(File(name)) << text; }
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(File(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Runs with --out out.png in the test directory; the run must fail as told and write nothing.
    void ExpectFailure(std::vector<std::string> arguments, int exitCode, const std::string& messagePart) {
        // The expectations below are shared by many cases, so the trace tells which call failed.
        SCOPED_TRACE(messagePart);
        // Taken before the run and compared after it, this catches out.png as well as a temporary
        // file under whatever name. Files a test needs must therefore be written before the call.
        const std::vector<std::string> before = dir_.Entries();
        arguments.insert(arguments.end(), {"--out", File("out.png")});
        const ToolRun run = Proof(arguments);
        EXPECT_EQ(run.exitCode, exitCode) << run.err;
        EXPECT_TRUE(run.err.starts_with("tav-proof: ")) << run.err;
        EXPECT_NE(run.err.find(messagePart), std::string::npos) << run.err;
        // Together with the prefix check above and the final newline below, one newline in all
        // means exactly one complete line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.err.ends_with("\n"));
        EXPECT_EQ(dir_.Entries(), before) << "the failed run left a file behind";
    }

    TempDir dir_;
};

TEST_F(ToolErrorsTest, UsageErrorsExitWith2) {
    ExpectFailure({"--bogus"}, 2, "--bogus: unknown option");
    // lab needs three numbers and gets two; the message must repeat the whole option value so that
    // the user can find it among several --ink options.
    ExpectFailure({"--ink", "Warm Red=lab:48,68"}, 2, "--ink \"Warm Red=lab:48,68\": lab takes 3 components, not 2");
    ExpectFailure({"--ink", "Red=lab:48,68,48", "--ink", "Red=lab:40,60,40"}, 2, "the ink \"Red\" is defined twice");
    ExpectFailure({"--ink", "Hot=cmyk:0,100,100,120"}, 2, "a percentage must lie in 0..100");
    ExpectFailure({"--threads", "0"}, 2, "--threads \"0\"");
    ExpectFailure({"--intent", "vivid"}, 2, "--intent \"vivid\"");
    ExpectFailure({"--image", File("job.tif"), "--separation", "C=" + File("gray.tif")}, 2, "give one kind of input");
    // The image and its inks are good, so the option is at fault and the exit code is 2, not 1.
    // The next case expects the same message when no image is given.
    ExpectFailure({"--inks", File("good-inks.txt"), "--image", File("job.tif"), "--ink-off", "Gold"}, 2,
                  "--ink-off \"Gold\": the image has no such ink");
    ExpectFailure({"--ink-off", "Gold"}, 2, "--ink-off \"Gold\": the image has no such ink");
}

TEST_F(ToolErrorsTest, InputErrorsNameTheFile) {
    // Uses the --inks=FILE spelling, while other cases pass the file as a separate argument, so
    // both forms are exercised.
    const std::string inks = "--inks=" + File("good-inks.txt");
    ExpectFailure({inks, "--image", File("missing.tif")}, 1, File("missing.tif") + ": cannot open: No such file");
    ExpectFailure({inks, "--image", File("not.tif")}, 1, File("not.tif") + ": not a TIFF file");
    ExpectFailure({inks, "--image", File("rgb.tif")}, 1, File("rgb.tif") + ": is not a CMYK TIFF");
    ExpectFailure({inks, "--image", File("mystery.tif")}, 1,
                  File("mystery.tif") + ": the ink \"Mystery\" has no definition");
    // gray.tif is 8 x 6 and comes first, so the later file that differs from it is the one to be
    // named.
    ExpectFailure({inks, "--separation", "C=" + File("gray.tif"), "--separation", "K=" + File("narrow.tif")}, 1,
                  File("narrow.tif") + ": is 3 x 6 pixels, but");
    ExpectFailure({inks, "--separation", "C=" + File("job.tif")}, 1, File("job.tif") + ": is not a grayscale TIFF");
    // A copy under another name lets the expected message tell which of the two separations is
    // blamed; with gray.tif used twice it could not.
    std::filesystem::copy_file(File("gray.tif"), File("gold.tif"));
    ExpectFailure({inks, "--separation", "C=" + File("gray.tif"), "--separation", "Gold=" + File("gold.tif")}, 1,
                  File("gold.tif") + ": the ink \"Gold\" has no definition");
    ExpectFailure({"--inks", File("bad-inks.txt")}, 1, File("bad-inks.txt") + ":2: lab takes 3 components, not 2");
    ExpectFailure({"--inks", File("none.txt")}, 1, File("none.txt") + ": cannot open");
    // 61 is one above the limit. The names differ and each definition is valid, so neither the
    // duplicate check nor the syntax check can fail first, and the exit code is 1.
    std::vector<std::string> tooMany;
    for (int i = 0; i < 61; ++i) tooMany.insert(tooMany.end(), {"--ink", "Ink " + std::to_string(i) + "=lab:50,0,0"});
    ExpectFailure(tooMany, 1, "inks: 61 inks; the chart shows at most 60");
}

TEST_F(ToolErrorsTest, BytesFromInputsReachTheMessageEscapedAndWhole) {
    // A name from a file may hold any byte: a NUL must not cut the message short, and a
    // newline or a terminal's escape sequence must not reach the terminal as it is.
    WriteText("nul-inks.txt", std::string("Warm") + '\0' + "Red=lab:48,68,48\n");
    // The definition also lacks its third component, yet the message expected below is about the
    // name, so the name has to be judged first. Shown raw, the sequence would clear the terminal.
    WriteText("escape-inks.txt", "Warm\x1b[2JRed=lab:48,68\n");
    WriteText("escape-only.txt", "\x1b]0;title\x07Red=lab:48,68\n");
    // The doubled backslash makes the test look for the four visible characters \x00, not for a
    // NUL byte.
    ExpectFailure({"--inks", File("nul-inks.txt")}, 1, "the ink name \"Warm\\x00Red\" contains a control character");
    ExpectFailure({"--inks", File("escape-inks.txt")}, 1, "the ink name \"Warm\\x1B[2JRed\" contains a control character");
    ExpectFailure({"--inks", File("escape-only.txt")}, 1, "the ink name \"\\x1B]0;title\\x07Red\"");
    // The name comes from the command line this time, so the code is 2. Escaping the newline also
    // keeps the message on one line, as ExpectFailure demands.
    ExpectFailure({"--ink", "A\nB=lab:1,2,3"}, 2, "the ink name \"A\\x0AB\"");
    for (const char* file : {"nul-inks.txt", "escape-inks.txt", "escape-only.txt"}) {
        const ToolRun run = Proof({"--inks", File(file), "--out", File("out.png")});
        // Where char is signed, bytes from 0x80 up are negative and would pass as smaller than
        // 0x20; c >= 0 keeps UTF-8 text from being counted. The newline is exempt because it ends
        // the message.
        EXPECT_EQ(std::count_if(run.err.begin(), run.err.end(), [](char c) { return (c >= 0 && c < 0x20 && c != '\n') || c == 0x7f; }),
                  0)
            << run.err;
    }
}

TEST_F(ToolErrorsTest, ProfileErrorsNameTheProfile) {
    ExpectFailure({"--process-profile", File("none.icc")}, 1, File("none.icc") + ": cannot open");
    // A well-formed profile of the wrong colour space must be told apart from a file that is no
    // profile at all, which the next case covers.
    ExpectFailure({"--process-profile", File("srgb.icc")}, 1, File("srgb.icc") + ": not a CMYK profile");
    ExpectFailure({"--process-profile", File("broken.icc")}, 1, File("broken.icc") + ": not an ICC profile");
    ExpectFailure({"--output-profile", kProcessProfile}, 1, std::string(kProcessProfile) + ": not an RGB or gray profile");
    // At 9 bytes this file is shorter than an ICC header, unlike broken.icc.
    ExpectFailure({"--output-profile", File("not.tif")}, 1, File("not.tif") + ": not an ICC profile");
}

TEST_F(ToolErrorsTest, OutputThatCannotBeWrittenIsNamed) {
    // ExpectFailure would append its own --out, so the checks are written out here.
    const ToolRun run = Proof({"--quiet", "--out", File("no-such-dir/out.png")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tav-proof: " + File("no-such-dir/out.png") + ": cannot write: No such file or directory\n");
    // A directory already holding the output's name makes the write fail at a different point than
    // a missing parent directory does.
    std::filesystem::create_directory(File("taken.png"));
    const ToolRun onDirectory = Proof({"--quiet", "--out", File("taken.png")});
    EXPECT_EQ(onDirectory.exitCode, 1);
    EXPECT_NE(onDirectory.err.find(File("taken.png") + ": cannot write"), std::string::npos) << onDirectory.err;
    // Ten files from SetUp plus the directory taken.png make 11.
    EXPECT_EQ(dir_.Entries().size(), 11u) << "a temporary file was left behind";
}

TEST_F(ToolErrorsTest, PluginThatDoesNotLoadOrStartIsNamed) {
    ExpectFailure({"--plugin", File("libnone.so")}, 1, File("libnone.so") + ": cannot load the plug-in");
    ExpectFailure({"--plugin", File("not.tif")}, 1, File("not.tif") + ": cannot load the plug-in");
    // A bare name is a file here, not a library for the loader to look up on its path.
    ExpectFailure({"--plugin", "libc.so.6"}, 1, (std::filesystem::current_path() / "libc.so.6").string() + ": cannot load");
    // This plug-in gets past loading and fails in the next stage, which has its own message.
    ExpectFailure({"--plugin", TAV_REFUSING_PLUGIN_PATH}, 1,
                  std::string(TAV_REFUSING_PLUGIN_PATH) + ": the plug-in did not start");
    // Even --version fails when the plug-in named beside it cannot be loaded.
    ExpectFailure({"--version", "--plugin", File("libnone.so")}, 1, "cannot load the plug-in");
}

TEST_F(ToolErrorsTest, AFailedRunLeavesAnEarlierOutputAlone) {
    WriteText("out.png", "earlier");
    const ToolRun run = Proof({"--image", File("not.tif"), "--out", File("out.png")});
    EXPECT_EQ(run.exitCode, 1);
    std::ifstream file(File("out.png"));
    // The empty braces make a default iterator, which marks the end of the stream.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "earlier");
}

TEST_F(ToolErrorsTest, DamagedTiffsFailCleanly) {
    // Every prefix of a good file, and the file with bytes overwritten here and there.
    std::ifstream file(File("job.tif"), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string good((std::istreambuf_iterator<char>(file)), {});
    std::vector<std::string> damaged;
    // Eight bytes hold just the header of a classic TIFF; the longer prefixes stop inside the
    // content or just short of its end.
    for (size_t length : {size_t(8), size_t(20), good.size() / 3, good.size() / 2, good.size() - 40, good.size() - 1})
        damaged.push_back(good.substr(0, length));
    // Starting at 4 spares the byte order mark and the magic number, so the file still passes for
    // a TIFF and the damage is met further in. The first round overwrites the offset of the first
    // directory.
    for (size_t at = 4; at < good.size(); at += good.size() / 9) {
        std::string broken = good;
        for (size_t i = at; i < std::min(good.size(), at + 6); ++i) broken[i] = char(0xff);
        damaged.push_back(broken);
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
        WriteText("damaged.tif", damaged[i]);
        const ToolRun run = Proof({"--inks", File("good-inks.txt"), "--image", File("damaged.tif"), "--quiet", "--out",
                                   File("damaged.png")});
        // Damage that hits only pixel values can leave a readable image, so success is allowed. A
        // crash, reported as -1, and a usage error are not.
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << "case " << i << ": " << run.exitCode << " " << run.err;
        if (run.exitCode == 1) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_NE(run.err.find(File("damaged.tif") + ": "), std::string::npos) << run.err;
            EXPECT_FALSE(std::filesystem::exists(File("damaged.png")));
        }
        // Without this, an output from a case that succeeded would make the next failing case look
        // as if it had written one. Removing a file that does not exist is no error.
        std::filesystem::remove(File("damaged.png"));
    }
}

TEST(ToolInfoTest, VersionAndHelp) {
    const ToolRun version = Proof({"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    // The number is spelled out here, so it has to change together with the tool's version.
    EXPECT_NE(version.out.find("version 1.2.5"), std::string::npos) << version.out;
    const ToolRun help = Proof({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--ink-off NAME"), std::string::npos);
    EXPECT_NE(help.out.find("Examples:"), std::string::npos);
}

}  // namespace
}  // namespace tavprooftest
