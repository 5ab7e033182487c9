// PDF pages through the built tool and the real Ghostscript: the colours of the proof
// against the overprint model computed here, pages and their output names, odd ink names,
// and every bad input with its one line, its exit code, no output and no temporary files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "end_to_end.h"
#include "pdf_sample.h"
#include "test_pdf.h"

// Builds small PDFs in memory, runs the tool on them as a child process, and judges it by exit
// code, printed text, PNG pixels and what stays on disk. PageOf and Resources put a page together,
// WritePdf stores it in dir_, and ProofPdf or ProofPdfToPng runs the tool with a fixed resolution.
// The fixture points TMPDIR at a subdirectory before a test body starts, so LeftInTemporary can
// tell whether a run cleaned up. Expected colours come from direct_ or LittleCMS, not from the
// tool, and are compared within kTolerance. The interruption test starts the tool itself and hands
// it environ, so the changed TMPDIR reaches that run too.
extern char** environ;

namespace tavprooftest {
namespace {

// A page of 72 x 72 points, proofed at 72 dpi: one pixel a point, rows counted from the top.
constexpr const char* kResolution = "72";

// The extra text lands beside /ColorSpace in the same dictionary, so it must be a whole key and
// value, such as the /ExtGState entry OverprintState returns.
std::string Resources(const std::string& colorSpaces, const std::string& extra = "") {
    return "<< /ColorSpace << " + colorSpaces + " >> " + extra + " >>";
}

// Overprint on for fills and strokes, or off.
std::string OverprintState(bool on) {
    // One value serves both keys because PDF keeps them apart: /op governs fills and /OP strokes.
    const char* value = on ? "true" : "false";
    return std::string("/ExtGState << /GS0 << /Type /ExtGState /op ") + value + " /OP " + value + " /OPM 1 >> >>";
}

// Size, passwords and further objects keep their defaults, and callers change the returned value
// when they need more. Tests that expect a picture 72 pixels wide rely on the default page size.
TestPdf PageOf(const std::string& resources, const std::string& content) {
    TestPdf pdf;
    TestPdfPage page;
    page.resources = resources;
    page.content = content;
    pdf.pages.push_back(page);
    return pdf;
}

// The first line break must also be the last character: "a\n" passes, "a\nb\n" fails because 1 is
// not 3, and text without a break fails. The empty check has to come first, since size() - 1 would
// wrap round to npos and equal the failed search.
bool IsOneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

// Every test runs the tool with TMPDIR set to a directory of its own, to see what is left.
class PdfProofTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(direct_.Ready());
        // A subdirectory of its own keeps the PDFs, scripts and pictures the tests write into dir_
        // out of the count of leftovers.
        temporary_ = dir_.File("tmp");
        std::filesystem::create_directory(temporary_);
        // The value is copied into a string before setenv runs, because the pointer getenv returns
        // may not outlive a change to the environment.
        const char* previous = std::getenv("TMPDIR");
        if (previous) previousTmpdir_ = previous;
        ::setenv("TMPDIR", temporary_.c_str(), 1);
    }
    void TearDown() override {
        if (previousTmpdir_)
            ::setenv("TMPDIR", previousTmpdir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // EXPECT is used because gtest's ASSERT macros return without a value and so work only in void
    // functions. A failed write marks the test as failed, but the path is still returned.
    std::string WritePdf(const std::string& name, const TestPdf& pdf) const {
        const std::string path = dir_.File(name);
        EXPECT_TRUE(WriteTestPdf(path, pdf));
        return path;
    }
    // A stand-in Ghostscript with this shell body.
    std::string WriteScript(const std::string& name, const std::string& body) const {
        const std::string path = dir_.File(name);
        // The stream is a temporary, so the script is flushed and closed when this statement ends,
        // before it is made executable and before the tool can start it.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }
    // Lists only the top level, in no fixed order, so a job directory left behind counts as one
    // entry whatever it holds. Callers compare the result with an empty list, which needs no
    // order.
    std::vector<std::string> LeftInTemporary() const {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(temporary_)) left.push_back(entry.path().filename());
        return left;
    }
    ToolRun ProofPdf(const std::string& pdf, std::vector<std::string> arguments, const std::string& out) const {
        // The vector is a copy, so the caller's list stays as it was. The input goes in front and
        // --out at the end, with the test's own options between them.
        arguments.insert(arguments.begin(), {"--pdf", pdf, "--resolution", kResolution});
        arguments.insert(arguments.end(), {"--out", out});
        return Proof(arguments);
    }
    // Runs and reads the PNG; fails the test when either goes wrong.
    PngPicture ProofPdfToPng(const std::string& pdf, const std::vector<std::string>& arguments, const std::string& out,
                             ToolRun* run = nullptr) const {
        // Failures here do not stop the caller: an unreadable PNG gives a default picture instead.
        // Tests that ASSERT the width first end there rather than reading pixels that do not
        // exist.
        const ToolRun done = ProofPdf(pdf, arguments, out);
        EXPECT_EQ(done.exitCode, 0) << done.err;
        if (run) *run = done;
        EXPECT_EQ(LeftInTemporary(), std::vector<std::string>{});
        return ReadPng(out).value_or(PngPicture{});
    }

    TempDir dir_;
    std::string temporary_;
    // Empty means TMPDIR was not set at all, which differs from being set to an empty string;
    // TearDown removes the variable in the first case and restores it in the second.
    std::optional<std::string> previousTmpdir_;
    DirectColours direct_;
};

// Allowed CIE76 difference: the plates are 8-bit and the engine's tables are 16-bit.
constexpr double kTolerance = 1.5;

TEST_F(PdfProofTest, ASpotWithOverprintKeepsTheBlackBelowAndKnocksItOutWithout) {
    const std::string space = SeparationSpace("Warm Red", "/DeviceCMYK", Type2Function({0, 0.9, 0.8, 0}));
    const Xyz red = DirectColours::XyzOfLab(48, 68, 48);
    const Xyz black = direct_.XyzOfCmyk({0, 0, 0, 100});
    for (const bool overprint : {true, false}) {
        // Black covers the whole page before /GS0 takes effect, so the overprint setting decides
        // only what the spot square does to it. The square runs from 18 to 54 points, which puts
        // pixel 36,36 in the overlap and pixel 4,4 on black alone.
        const std::string pdf = WritePdf("op.pdf", PageOf(Resources("/CS0 " + space, OverprintState(overprint)),
                                                          "0 0 0 1 k 0 0 72 72 re f /GS0 gs /CS0 cs 1 scn 18 18 36 36 re f"));
        // The colour comes from --ink, so only the plates decide what the pixels show.
        const PngPicture picture =
            ProofPdfToPng(pdf, {"--ink", "Warm Red=lab:48,68,48"}, dir_.File("op.png"));
        ASSERT_EQ(picture.width, 72u);
        ASSERT_EQ(picture.height, 72u);
        // With overprint the black plate keeps its ink under the square, and the two inks' XYZ
        // values are multiplied. Without it the black plate is cleared there, and the spot shows
        // as if printed alone.
        const Rgb expected = overprint ? direct_.FromXyz(DirectColours::Multiply(black, red)) : direct_.FromXyz(red);
        EXPECT_LE(direct_.DeltaE(PixelAt(picture, 36, 36), expected), kTolerance)
            << "overprint " << overprint << ": " << testing::PrintToString(PixelAt(picture, 36, 36)) << " against "
            << testing::PrintToString(expected);
        EXPECT_LE(direct_.DeltaE(PixelAt(picture, 4, 4), direct_.FromCmyk({0, 0, 0, 100})), kTolerance);
    }
}

TEST_F(PdfProofTest, SpotInksTakeTheColourTheFileDefines) {
    struct Case {
        const char* name;
        std::string alternate;
        std::string function;
        Rgb expected;
    };
    // An ICC-based alternate: the sRGB profile embedded in the file.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // The first call, given no buffer, only reports the size in bytes; the second fills a string
    // of that size.
    cmsUInt32Number bytes = 0;
    cmsSaveProfileToMem(srgb, nullptr, &bytes);
    std::string icc(bytes, '\0');
    cmsSaveProfileToMem(srgb, icc.data(), &bytes);
    cmsCloseProfile(srgb);
    // The page paints tint 1, so the function's end values are the expected colour in other units.
    // CMYK 0.1 0.2 0.9 0 is 10, 20, 90 and 0 percent; sRGB 0.8 0.5 0.2 times 255 is 204, 127.5
    // rounded to 128, and 51.
    const Case cases[] = {
        {"Lab", "[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-128 127 -128 127] >>]",
         Type2Function({48, 68, 48}), direct_.FromXyz(DirectColours::XyzOfLab(48, 68, 48))},
        {"Cmyk", "/DeviceCMYK", Type2Function({0.1, 0.2, 0.9, 0}), direct_.FromCmyk({10, 20, 90, 0})},
        {"Icc", "[/ICCBased 1 0 R]", Type2Function({0.8, 0.5, 0.2}), {204, 128, 51}},
    };
    for (const Case& c : cases) {
        TestPdf pdf = PageOf(Resources("/CS0 " + SeparationSpace(c.name, c.alternate, c.function)),
                             "/CS0 cs 1 scn 18 18 36 36 re f");
        // As the first extra object the profile gets number 1, which the Icc case names as 1 0 R.
        // It is added for the other cases too, where nothing refers to it. /N 3 states its number
        // of components.
        pdf.objects.push_back(Stream(icc, "/N 3"));
        ToolRun run;
        const PngPicture picture = ProofPdfToPng(WritePdf("spot.pdf", pdf), {}, dir_.File("spot.png"), &run);
        ASSERT_EQ(picture.width, 72u) << c.name;
        EXPECT_LE(direct_.DeltaE(PixelAt(picture, 36, 36), c.expected), kTolerance)
            << c.name << ": " << testing::PrintToString(PixelAt(picture, 36, 36)) << " against "
            << testing::PrintToString(c.expected);
        // Outside the square no plate holds ink, so there is no 8-bit rounding to allow for and
        // the colour must match exactly.
        EXPECT_EQ(PixelAt(picture, 4, 4), direct_.FromCmyk({0, 0, 0, 0})) << c.name;
        // The ink list names the ink and where its colour came from.
        const size_t line = run.out.find("@1  " + std::string(c.name) + " ");
        ASSERT_NE(line, std::string::npos) << run.out;
        // Cuts out this ink's own line, so that the same words on another line cannot satisfy the
        // check. If no line break follows, the length is larger than what is left and substr stops
        // at the end.
        const std::string legendLine = run.out.substr(line, run.out.find('\n', line) - line);
        EXPECT_NE(legendLine.find("from the PDF"), std::string::npos) << run.out;
    }
}

// The sRGB colour LittleCMS gives CMYK 51,102,153,25 (8-bit plate values of 0.2 0.4 0.6 0.1)
// through a press profile.
Rgb CmykThrough(const std::string& press) {
    cmsHPROFILE cmyk = cmsOpenProfileFromFile(press.c_str(), "r");
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(cmyk, TYPE_CMYK_DBL, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    // LittleCMS takes floating-point CMYK as percent from 0 to 100, so a plate value is divided by
    // 2.55: 51 becomes 20 and 25 about 9.8. Starting from the plate value instead of 10 percent
    // keeps the plate's rounding out of the comparison.
    const double percent[4] = {51 / 2.55, 102 / 2.55, 153 / 2.55, 25 / 2.55};
    uint8_t rgb[3] = {0, 0, 0};
    if (transform) cmsDoTransform(transform, percent, rgb, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(cmyk);
    cmsCloseProfile(srgb);
    return {rgb[0], rgb[1], rgb[2]};
}

TEST_F(PdfProofTest, DeviceCmykPassesThroughToThePressProfileOrTheOutputIntent) {
    // Two CMYK profiles far enough apart that a conversion between them would show.
    const std::string standard = kProcessProfile;
    const std::string other = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";
    // Guards the test itself. With the profiles more than 10 apart, a pixel within 1.5 of one is
    // more than 8.5 from the other, so a match shows which profile was used.
    ASSERT_GT(direct_.DeltaE(CmykThrough(standard), CmykThrough(other)), 10);
    std::ifstream file(other, std::ios::binary);
    const std::string icc((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(icc.empty());
    TestPdf plain = PageOf("<< >>", "0.2 0.4 0.6 0.1 k 0 0 72 72 re f");
    TestPdf withIntent = plain;
    // Must be the first extra object, because the output intent below refers to it as 1 0 R.
    withIntent.objects.push_back(Stream(icc, "/N 4"));
    withIntent.catalogEntries =
        "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (Test press) "
        "/DestOutputProfile 1 0 R >>]";
    struct Case {
        const char* name;
        TestPdf pdf;
        std::vector<std::string> arguments;
        std::string press;
        std::string source;  // what the ink list says the process inks go through
    };
    // Together the cases fix the order of choice: the option first, then the file's output intent,
    // then the standard profile. The last case passes the standard profile by name, so an option
    // must win even when its value equals the default.
    const Case cases[] = {
        {"default", plain, {}, standard, standard},
        {"--process-profile", plain, {"--process-profile", other}, other, other},
        {"output intent", withIntent, {}, other, "the PDF's output intent"},
        {"--process-profile over the output intent", withIntent, {"--process-profile", standard}, standard, standard},
    };
    for (const Case& c : cases) {
        ToolRun run;
        const PngPicture picture = ProofPdfToPng(WritePdf("cmyk.pdf", c.pdf), c.arguments, dir_.File("cmyk.png"), &run);
        ASSERT_EQ(picture.width, 72u) << c.name;
        const Rgb expected = CmykThrough(c.press);
        EXPECT_LE(direct_.DeltaE(PixelAt(picture, 36, 36), expected), kTolerance)
            << c.name << ": " << testing::PrintToString(PixelAt(picture, 36, 36)) << " against "
            << testing::PrintToString(expected);
        const size_t black = run.out.find("Black ");
        ASSERT_NE(black, std::string::npos) << run.out;
        const std::string line = run.out.substr(black, run.out.find('\n', black) - black);
        // The source must end the line, so extra words after it fail as well as a wrong path.
        EXPECT_TRUE(line.ends_with("from " + c.source)) << c.name << ": " << run.out;
    }
}

TEST_F(PdfProofTest, PagesGoToTheirOwnFilesThroughPercentD) {
    TestPdf pdf = PageOf(Resources("/CS0 " + SeparationSpace("Blue", "/DeviceCMYK", Type2Function({1, 0.6, 0, 0}))),
                         "/CS0 cs 1 scn 0 0 72 72 re f");
    TestPdfPage plain;
    plain.content = "0 0 0 1 k 0 0 72 72 re f";
    pdf.pages.push_back(plain);
    const std::string file = WritePdf("two.pdf", pdf);
    // All pages at once, and one page a batch.
    for (const char* threads : {"8", "1"}) {
        // Only page 1 has the ink named by --ink, and the run over both pages must still succeed.
        // The thread count is part of the output name, so the second round cannot pass on pictures
        // left by the first.
        const ToolRun run = ProofPdf(file, {"--pages", "all", "--threads", threads, "--ink", "Blue=lab:30,10,-50"},
                                     dir_.File(std::string("t") + threads + "-page-%d-100%%.png"));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(LeftInTemporary(), std::vector<std::string>{});
        // In the pattern %d becomes the page number and %% a single percent sign, so
        // "t8-page-%d-100%%.png" gives "t8-page-1-100%.png".
        const auto first = ReadPng(dir_.File(std::string("t") + threads + "-page-1-100%.png"));
        const auto second = ReadPng(dir_.File(std::string("t") + threads + "-page-2-100%.png"));
        ASSERT_TRUE(first && second) << run.out;
        EXPECT_LE(direct_.DeltaE(PixelAt(*first, 36, 36), direct_.FromXyz(DirectColours::XyzOfLab(30, 10, -50))),
                  kTolerance);
        EXPECT_LE(direct_.DeltaE(PixelAt(*second, 36, 36), direct_.FromCmyk({0, 0, 0, 100})), kTolerance);
    }
    // Page 2 has no spot ink; --page picks one page and needs no %d.
    const ToolRun one = ProofPdf(file, {"--page", "2"}, dir_.File("only.png"));
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_TRUE(ReadPng(dir_.File("only.png")));
}

TEST_F(PdfProofTest, ManyPagesHoldNoDescriptorForEveryFinishedOutput) {
    // Every page's files are put in place at the end; until then a finished one must not keep
    // its descriptor, or a long job fails after all its work where descriptors are few (1024
    // is a common limit; here 32 for 12 pages of three files each, two Ghostscript processes
    // at a time with their pipes).
    TestPdf pdf;
    for (int page = 0; page < 12; ++page) {
        TestPdfPage small;
        small.width = small.height = 4;
        small.content = "0 0 0 1 k 0 0 2 2 re f";
        pdf.pages.push_back(small);
    }
    const std::string file = WritePdf("pages.pdf", pdf);
    // The shell lowers the limit for itself and then becomes the tool through exec, so the test
    // process keeps its own limit. The argument after the script is $0, the tool's path, and the
    // rest are passed on unchanged through "$@". The 36 outputs are more than the 32 descriptors
    // allowed.
    const std::vector<std::string> arguments = {"-c", "ulimit -n 32 && exec \"$0\" \"$@\"", TAV_PROOF_PATH, "--quiet",
                                                "--pdf", file, "--resolution", kResolution, "--pages", "all", "--threads", "2",
                                                "--out", dir_.File("p-%d.png"), "--plate", "K=" + dir_.File("k-%d.png"),
                                                "--tac-map", dir_.File("tac-%d.png")};
    const ToolRun run = RunTool("/bin/sh", arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(LeftInTemporary(), std::vector<std::string>{});
    for (const char* name : {"p-12.png", "k-12.png", "tac-12.png"}) EXPECT_TRUE(ReadPng(dir_.File(name))) << name;
}

TEST_F(PdfProofTest, InkNamesFromTheFileAreTakenByteForByte) {
    // The names cover path and percent characters, a comma, UTF-8, a byte that is not valid UTF-8,
    // a tab and a length of 300 bytes. "Cyan " with its space, "yellow" in lower case and "K" come
    // close to process inks but must stay spots: the check for @10 below needs all ten to be
    // numbered.
    const std::vector<std::string> names = {
        "Warm Red",  "a/b%c:d", "Red, warm", "Cyan ", "yellow", "K", "caf\xc3\xa9 cr\xc3\xa8me",
        "Latin \xe9", "tab\there", std::string(300, 'L'),
    };
    std::string spaces, content;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string resource = "/CS" + std::to_string(i);
        // The magenta part runs from 0.1 to 0.9 and starts again at ink 9, while the fixed 0.5 of
        // yellow keeps even the lightest strip clearly apart from the paper.
        spaces += resource + " " + SeparationSpace(names[i], "/DeviceCMYK", Type2Function({0, 0.1 * double(i % 9) + 0.1, 0.5, 0})) + " ";
        content += resource + " cs 1 scn " + std::to_string(7 * i) + " 0 6 72 re f\n";
    }
    ToolRun run;
    const PngPicture picture =
        ProofPdfToPng(WritePdf("names.pdf", PageOf(Resources(spaces), content)), {}, dir_.File("names.png"), &run);
    ASSERT_EQ(picture.width, 72u) << run.err;
    const Rgb paper = direct_.FromCmyk({0, 0, 0, 0});
    for (size_t i = 0; i < names.size(); ++i) {
        // Strip i covers 7i to 7i + 6 points, so 7i + 3 is its middle. The last of the ten ends at
        // 69, still inside the 72-point page.
        EXPECT_GT(direct_.DeltaE(PixelAt(picture, uint32_t(7 * i + 3), 36), paper), 10) << "ink " << i << " prints";
        // The legend lists every ink in plate order with its @N.
        const std::string number = "@" + std::to_string(i + 1) + " ";
        // The space after the number matters: without it "@1" would also be found in "@10".
        EXPECT_NE(run.out.find(number), std::string::npos) << run.out;
    }
    EXPECT_NE(run.out.find("\"Red, warm\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"yellow\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"Cyan \""), std::string::npos) << run.out;
    // A process ink named in the file is its plate, not a spot.
    const std::string cyan = WritePdf("cyan.pdf", PageOf(Resources("/CS0 " + SeparationSpace("Cyan", "/DeviceCMYK", Type2Function({1, 0, 0, 0}))),
                                                         "/CS0 cs 1 scn 0 0 72 72 re f"));
    ToolRun cyanRun;
    const PngPicture cyanPicture = ProofPdfToPng(cyan, {}, dir_.File("cyan.png"), &cyanRun);
    EXPECT_LE(direct_.DeltaE(PixelAt(cyanPicture, 36, 36), direct_.FromCmyk({100, 0, 0, 0})), kTolerance);
    EXPECT_EQ(cyanRun.out.find("@1"), std::string::npos) << cyanRun.out;
}

TEST_F(PdfProofTest, BadInputIsOneLineWithNoOutputAndNoTemporaryFiles) {
    const std::string good = WritePdf("good.pdf", PageOf("<< >>", "0 0 0 1 k 0 0 10 10 re f"));
    std::string truncated = TestPdfBytes(PageOf("<< >>", "0 0 0 1 k 0 0 10 10 re f"));
    truncated.resize(truncated.size() / 3);
    ASSERT_TRUE(WriteBytes(dir_.File("truncated.pdf"), truncated));
    ASSERT_TRUE(WriteBytes(dir_.File("text.pdf"), "just some words\n"));
    // A complete PDF follows the PostScript header, so finding a PDF somewhere in the file must
    // not be enough to accept it.
    ASSERT_TRUE(WriteBytes(dir_.File("posing.pdf"), "%!PS-Adobe-3.0\n(pwned) print\n" + TestPdfBytes(PageOf("<< >>", ""))));
    TestPdf locked = PageOf("<< >>", "0 0 0 1 k 0 0 10 10 re f");
    // A user password is needed to open the file at all, unlike an owner password alone, which a
    // later test expects to open.
    locked.userPassword = "secret";
    locked.ownerPassword = "owner";
    WritePdf("locked.pdf", locked);
    std::string manyInks, manyContent;
    // One ink over the limit of 60. Each is also painted, because the expected message counts the
    // inks a page paints.
    for (int i = 0; i < 61; ++i) {
        manyInks += "/CS" + std::to_string(i) + " " + SeparationSpace("Ink " + std::to_string(i), "/DeviceCMYK", Type2Function({0, 1, 0, 0})) + " ";
        manyContent += "/CS" + std::to_string(i) + " cs 1 scn 0 0 1 1 re f\n";
    }
    WritePdf("many.pdf", PageOf(Resources(manyInks), manyContent));
    TestPdf flat = PageOf("<< >>", "0 0 0 1 k 0 0 10 10 re f");
    flat.pages[0].width = 0;
    WritePdf("flat.pdf", flat);
    const std::string failing = WriteScript("failing-gs", "echo 'GPL Ghostscript 10.00.0: Unrecoverable error, exit code 1' >&2\nexit 1");
    const std::string hanging = WriteScript("hanging-gs", "sleep 30");
    // $$ is the shell's own process, so the program the tool started is itself killed by the
    // signal instead of exiting with a code.
    const std::string crashing = WriteScript("crashing-gs", "kill -SEGV $$");
    // Ghostscript runs, then one plate is cut short as by a full disk.
    const std::string partial = WriteScript(
        "partial-gs",
        "for a in \"$@\"; do case \"$a\" in -sOutputFile=*) out=${a#-sOutputFile=};; esac; done\n"
        "/usr/bin/gs \"$@\" >/dev/null 2>&1 || exit 1\n"
        "plate=\"$(dirname \"$out\")/plate(Black).tif\"\n"
        "head -c 300 \"$plate\" > \"$plate.cut\" && mv \"$plate.cut\" \"$plate\"");

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // In these cases 1 stands for a file or a Ghostscript run that fails, and 2 for options
        // that are wrong or do not fit the file, such as a page it does not have.
        int exitCode;
        std::string message;  // a part of the one line
    };
    const Case cases[] = {
        {"missing file", {"--pdf", dir_.File("none.pdf")}, 1, dir_.File("none.pdf") + ": "},
        {"not a PDF", {"--pdf", dir_.File("text.pdf")}, 1, "text.pdf: not a PDF file"},
        {"PostScript posing as a PDF", {"--pdf", dir_.File("posing.pdf")}, 1, "posing.pdf: a PostScript file, not a PDF"},
        {"truncated", {"--pdf", dir_.File("truncated.pdf")}, 1, "truncated.pdf: "},
        {"password", {"--pdf", dir_.File("locked.pdf")}, 1, "locked.pdf: "},
        {"page out of range", {"--pdf", good, "--page", "2"}, 2, "--page 2: " + good + " has 1 page"},
        {"pages out of range", {"--pdf", good, "--pages", "1-3", "--out", dir_.File("p%d.png")}, 2, "no page 2"},
        {"61 spot inks", {"--pdf", dir_.File("many.pdf")}, 1, "page 1: paints 61 spot inks; at most 60"},
        // Refused before Ghostscript runs (this one would fail with its own words).
        {"a media box without width", {"--pdf", dir_.File("flat.pdf"), "--ghostscript", failing}, 1,
         "flat.pdf: page 1: its /MediaBox"},
        {"Ghostscript missing", {"--pdf", good, "--ghostscript", dir_.File("no-gs")}, 1, "no-gs: Ghostscript cannot be run"},
        {"Ghostscript failing", {"--pdf", good, "--ghostscript", failing}, 1,
         "good.pdf: page 1: Ghostscript failed (exit 1): GPL Ghostscript 10.00.0: Unrecoverable error"},
        {"Ghostscript timing out", {"--pdf", good, "--ghostscript", hanging, "--timeout", "1"}, 1,
         "good.pdf: page 1: Ghostscript took longer than 1 s and was stopped"},
        {"Ghostscript killed", {"--pdf", good, "--ghostscript", crashing}, 1, "Ghostscript was killed by signal 11"},
        {"partial plate", {"--pdf", good, "--ghostscript", partial}, 1,
         "good.pdf: page 1: a plate Ghostscript wrote cannot be read"},
        {"several pages without %d", {"--pdf", good, "--pages", "1-2"}, 2, "more than one page needs %d in --out"},
        {"--page and --pages", {"--pdf", good, "--page", "1", "--pages", "1"}, 2, "--page and --pages"},
        {"resolution", {"--pdf", good, "--resolution", "2401"}, 2, "--resolution \"2401\""},
        {"page box", {"--pdf", good, "--page-box", "art"}, 2, "--page-box \"art\""},
        {"a PDF option without --pdf", {"--page", "2"}, 2, "--page: works only with --pdf"},
        {"two inputs", {"--pdf", good, "--image", dir_.File("job.tif")}, 2, "--pdf: give one kind of input"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir_.File("out.png"));
        std::vector<std::string> arguments = c.arguments;
        // A case with its own --out keeps it. The others get out.png, and the case of several
        // pages without %d depends on that name having none.
        if (std::find(arguments.begin(), arguments.end(), "--out") == arguments.end())
            arguments.insert(arguments.end(), {"--out", dir_.File("out.png")});
        const ToolRun run = Proof(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
        EXPECT_TRUE(IsOneLine(run.err)) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("tav-proof: "), std::string::npos) << c.name;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir_.File("out.png"))) << c.name;
        // Page 1 of the range 1-3 exists, so this shows that nothing was written before the
        // missing page 2 was noticed.
        EXPECT_FALSE(std::filesystem::exists(dir_.File("p1.png"))) << c.name;
        EXPECT_EQ(LeftInTemporary(), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(PdfProofTest, AFullTemporaryDiskIsReportedAndLeavesNothing) {
    // A small tmpfs over the test's TMPDIR, in a mount namespace of this test process only.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here (" << std::strerror(errno) << "; needs root)";
    // The limit of 1 MB applies to temporary_ alone. The PDF and big.png lie in dir_ outside it,
    // so only the job's own temporary files can run out of room.
    ASSERT_EQ(::mount("tmpfs", temporary_.c_str(), "tmpfs", 0, "size=1m,mode=0777"), 0) << std::strerror(errno);
    // The sample label: its copy and profile fit, its plates at 600 dpi do not.
    const std::string pdf = dir_.File("label.pdf");
    ASSERT_TRUE(WriteBytes(pdf, tavproof::SamplePdfBytes()));
    const ToolRun run = Proof({"--pdf", pdf, "--resolution", "1200", "--out", dir_.File("big.png")});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(IsOneLine(run.err)) << run.err;
    EXPECT_NE(run.err.find(temporary_ + ": no space left for the PDF job's plates"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.File("big.png")));
    // Has to come before the unmount: afterwards the empty directory underneath would show, and
    // the check would pass whatever the tool had left.
    EXPECT_EQ(LeftInTemporary(), std::vector<std::string>{});
    ::umount(temporary_.c_str());
}

TEST_F(PdfProofTest, AnOwnerOnlyPasswordOpens) {
    TestPdf pdf = PageOf("<< >>", "0 0 0 1 k 0 0 72 72 re f");
    // With no user password the file is encrypted but opens without one being given, so the proof
    // must come out like that of a plain file.
    pdf.ownerPassword = "owner";
    const PngPicture picture = ProofPdfToPng(WritePdf("owner.pdf", pdf), {}, dir_.File("owner.png"));
    ASSERT_EQ(picture.width, 72u);
    EXPECT_LE(direct_.DeltaE(PixelAt(picture, 36, 36), direct_.FromCmyk({0, 0, 0, 100})), kTolerance);
}

TEST_F(PdfProofTest, AnInterruptedRunLeavesNoJobDirectoryAndNoOutput) {
    const std::string pdf = WritePdf("slow.pdf", PageOf("<< >>", "0 0 0 1 k 0 0 10 10 re f"));
    const std::string started = dir_.File("started");
    const std::string slow = WriteScript("slow-gs", "touch '" + started + "'\nsleep 30");
    for (const int signal : {SIGINT, SIGTERM}) {
        // Without this the second round would find the first round's marker and send its signal
        // before Ghostscript had started.
        std::filesystem::remove(started);
        const std::vector<std::string> arguments = {TAV_PROOF_PATH, "--pdf", pdf, "--ghostscript", slow,
                                                    "--out", dir_.File("out.png")};
        std::vector<char*> argv;
        // The pointers borrow the text of arguments, which must stay alive and unchanged until the
        // spawn returns. The null pointer added after them marks the end of the list.
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        // Spawned directly because the test needs the process id while the tool is still running.
        ASSERT_EQ(posix_spawn(&pid, TAV_PROOF_PATH, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Waits (bounded) until Ghostscript runs, then interrupts the tool.
        for (int wait = 0; wait < 1000 && !std::filesystem::exists(started); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(std::filesystem::exists(started));
        // Gives the later check its meaning: an empty directory after the signal proves a clean-up
        // only if something was there before.
        EXPECT_NE(LeftInTemporary(), std::vector<std::string>{}) << "the job directory exists while it runs";
        ::kill(pid, signal);
        int status = 0;
        // Waiting for the exit comes before the checks on disk, since the tool may still be
        // removing files until then.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The tool must handle the signal and exit by itself, with 130 for SIGINT and 143 for
        // SIGTERM. Being killed by the signal fails WIFEXITED.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << "signal " << signal << ": " << status;
        EXPECT_EQ(LeftInTemporary(), std::vector<std::string>{}) << "signal " << signal;
        EXPECT_FALSE(std::filesystem::exists(dir_.File("out.png")));
    }
}

}  // namespace
}  // namespace tavprooftest
