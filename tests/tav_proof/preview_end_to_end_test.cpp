// The output preview through the built tool on a job whose answers are known by
// construction: coverage and TAC in the report and its JSON, the TAC map, the plates, and
// probes whose L*a*b* LittleCMS gives directly in double precision.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chart.h"
#include "end_to_end.h"
#include "proof_plates.h"
#include "test_pdf.h"
#include "test_tiff.h"

namespace tavprooftest {
namespace {

// The page has 200 pixels, so one pixel is 0.5 % of it. The left half is 50 % and each 4 x 4
// patch, 16 pixels, is 8 %, which are the figures the reports below must show.
constexpr uint32_t kWidth = 20;
constexpr uint32_t kHeight = 10;

// Cyan 100 % on the left half; on it a 4 x 4 patch at 2,2 of M and Y 100 % and K 20 %
// (320 % TAC); a 4 x 4 patch of the spot "Hot" 100 % on paper at 14,2.
bool InPatch(uint32_t x, uint32_t y) { return x >= 2 && x < 6 && y >= 2 && y < 6; }
bool InHot(uint32_t x, uint32_t y) { return x >= 14 && x < 18 && y >= 2 && y < 6; }
// Channels 0 to 3 are cyan, magenta, yellow and black, and the default is the spot. The values are
// 8-bit ink amounts, so 51 of 255 is 20 %. The patch lies within the cyan half and therefore
// carries 100 + 100 + 100 + 20 = 320 %.
uint16_t JobInk(size_t c, uint32_t x, uint32_t y) {
    switch (c) {
        case 0: return x < 10 ? 255 : 0;
        case 1:
        case 2: return InPatch(x, y) ? 255 : 0;
        case 3: return InPatch(x, y) ? 51 : 0;
        default: return InHot(x, y) ? 255 : 0;
    }
}

// A saturated green far outside sRGB, so that its output is clipped and its L*a*b* is not.
const std::vector<std::string> kHotInk = {"--ink", "Hot=lab:55,-90,70"};

// The text with every run of blanks made one blank.
std::string Squeezed(const std::string& text) {
    // Line breaks are kept, so an expected row can still be tied to the start of its line: a
    // break, several blanks and "Cyan" become a break, one blank and "Cyan", whatever the column
    // widths.
    std::string squeezed;
    for (const char c : text)
        if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
    return squeezed;
}

// Writes the five-channel job into a directory of its own before each test, as gtest builds a new
// fixture object for every one. Run starts the tool on that job with the spot's colour defined,
// and the test adds the options it is about.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestTiff tiff;
        tiff.width = kWidth;
        tiff.height = kHeight;
        for (size_t c = 0; c < 5; ++c)
            tiff.channels.push_back(MakeChannel(kWidth, kHeight, [&](uint32_t x, uint32_t y) { return JobInk(c, x, y); }));
        // CMYK accounts for four of the five channels, so the TIFF has to declare one extra
        // sample. Unspecified says that it is not alpha.
        tiff.extraSamples = {EXTRASAMPLE_UNSPECIFIED};
        tiff.inkNames = std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Hot"};
        // A fatal failure here makes gtest skip the test body, so no test runs the tool on a job
        // that was not written.
        ASSERT_TRUE(WriteTestTiff(File("job.tif"), tiff));
    }
    std::string File(const std::string& name) const { return dir_.File(name); }
    // The extra options follow the common ones. Each call names the same job.png as its output, so
    // a test that reads the proof back gets that of its latest successful run.
    ToolRun Run(std::vector<std::string> extra) const {
        std::vector<std::string> arguments = kHotInk;
        arguments.insert(arguments.end(), {"--image", File("job.tif"), "--out", File("job.png")});
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return Proof(arguments);
    }
    // A file that cannot be opened gives an empty text, so a missing report shows up as a failed
    // search in the caller.
    static std::string ReadText(const std::string& path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    TempDir dir_;
};

TEST_F(PreviewTest, ReportGivesCoverageAndTacOfTheJob) {
    const ToolRun run = Run({"--report", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // name, definition, from, touches, mean, max; columns padded to their widest cell
    const std::string profile = kProcessProfile;
    // Touches counts the pixels with any ink, mean averages the ink over the whole page. They
    // differ for black: 16 of 200 pixels are touched, 8 %, but at 20 % ink each, so the mean is 8
    // % of 20 %, that is 1.6 %. All 16 patch pixels tie at 320 %, and the place reported is the
    // first of them from the top left.
    const std::string lines[] = {
        "\n Cyan process " + profile + " 50.0 % 50.0 % 100.0 %\n",
        "\n Magenta process " + profile + " 8.0 % 8.0 % 100.0 %\n",
        "\n Black process " + profile + " 8.0 % 1.6 % 20.0 %\n",
        "\n Hot lab:55,-90,70 --ink 8.0 % 8.0 % 100.0 %\n",
        "\nTotal area coverage: max 320.0 % at 2,2; 8.00 % of the page above the limit of 300 % (16 pixels)\n",
    };
    const std::string table = Squeezed(run.out);
    for (const std::string& line : lines) EXPECT_NE(table.find(line), std::string::npos) << line << "\nin\n" << run.out;
    EXPECT_EQ(run.out.find("wrote"), std::string::npos) << "--quiet keeps the other lines away";

    // The patch lies exactly at this limit and must not count: only coverage above the limit does.
    const ToolRun limited = Run({"--report", "--quiet", "--tac-limit", "320"});
    EXPECT_NE(limited.out.find("0.00 % of the page above the limit of 320 % (0 pixels)"), std::string::npos)
        << limited.out;
    // Without magenta the patch falls from 320 % to 220 % and is still the maximum of the page.
    const ToolRun off = Run({"--report", "--quiet", "--ink-off", "Magenta"});
    EXPECT_NE(off.out.find("max 220.0 % at 2,2"), std::string::npos) << off.out;
    EXPECT_EQ(off.out.find("Magenta"), std::string::npos) << "an ink that is off is no plate: " << off.out;
}

TEST_F(PreviewTest, ReportJsonHoldsTheSameFigures) {
    // Run without --quiet, so that the missing table further down is due to the missing --report
    // and not to a silenced tool. The probe is there because the JSON is to hold probes as well.
    const ToolRun run = Run({"--report-json", File("report.json"), "--probe", "0,0"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string json = ReadText(File("report.json"));
    // Fragments are searched for instead of the whole file, so fields not listed here may change
    // freely. An image has no page number and a process ink no definition of its own, and both
    // appear as null rather than being left out.
    const std::string parts[] = {
        "\"input\": \"" + File("job.tif") + "\",\n  \"page\": null,",
        "\"width\": 20,\n  \"height\": 10,",
        "{\"name\": \"Cyan\", \"kind\": \"process\", \"definition\": null, \"source\": \"" +
            std::string(kProcessProfile) +
            "\", \"touchedPercent\": 50.0000, \"meanPercent\": 50.0000, \"maxPercent\": 100.0000}",
        "{\"name\": \"Hot\", \"kind\": \"spot\", \"definition\": \"lab:55,-90,70\", \"source\": \"--ink\"",
        "\"tac\": {\"maxPercent\": 320.0000, \"maxAt\": {\"x\": 2, \"y\": 2}, \"limitPercent\": 300.0000, "
        "\"overLimitPercent\": 8.0000, \"overLimitPixels\": 16}",
        "{\"probe\": \"0,0\", \"x\": 0, \"y\": 0, \"plates\": {\"Cyan\": 100.0000, \"Magenta\": 0.0000",
    };
    for (const std::string& part : parts) EXPECT_NE(json.find(part), std::string::npos) << part << "\nin\n" << json;
    EXPECT_EQ(run.out.find("Ink coverage"), std::string::npos) << "the table only with --report";
    // The file is JSON to a JSON parser too.
    const int parsed = std::system(("/usr/bin/python3 -c 'import json,sys; json.load(open(sys.argv[1]))' " +
                                    File("report.json"))
                                       .c_str());
    // system returns the shell's wait status, which is 0 only if Python ran and accepted the file.
    // A machine without that interpreter fails here too.
    EXPECT_EQ(parsed, 0);
}

TEST_F(PreviewTest, TacMapMarksThePatchAboveTheLimitOnly) {
    // No limit is given, so the default of 300 % applies. The patch at 320 % is above it, while
    // the bare cyan and the spot stay at 100 %.
    ASSERT_EQ(Run({"--tac-map", File("tac.png"), "--quiet"}).exitCode, 0);
    const auto map = ReadPng(File("tac.png"));
    ASSERT_TRUE(map);
    ASSERT_EQ(map->width, kWidth);
    ASSERT_EQ(map->channels, 3u);
    const auto proof = ReadPng(File("job.png"));
    ASSERT_TRUE(proof);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            // Marked pixels are pure magenta, all others a light gray with three equal channels of
            // at least 170. The two can therefore not be confused, whatever colours the job has.
            const Rgb pixel = PixelAt(*map, x, y);
            if (InPatch(x, y)) {
                EXPECT_EQ(pixel, (Rgb{255, 0, 255})) << x << "," << y;
            } else {
                EXPECT_TRUE(pixel[0] == pixel[1] && pixel[1] == pixel[2]) << x << "," << y;
                EXPECT_GE(pixel[0], 170) << x << "," << y;
            }
        }
    // Two runs give the same bytes.
    ASSERT_EQ(Run({"--tac-map", File("again.png"), "--quiet"}).exitCode, 0);
    // The first map was decoded above, so this cannot pass by comparing two missing files.
    EXPECT_EQ(ReadText(File("tac.png")), ReadText(File("again.png")));
    // The green, far brighter in the proof than its faded gray, is no mark.
    EXPECT_NE(PixelAt(*map, 15, 3), PixelAt(*proof, 15, 3));
    // Limit 0 is the other end of the strict comparison: any ink at all is marked and bare paper
    // is not.
    ASSERT_EQ(Run({"--tac-map", File("tac0.png"), "--tac-limit", "0", "--quiet"}).exitCode, 0);
    const auto everyInk = ReadPng(File("tac0.png"));
    ASSERT_TRUE(everyInk);
    EXPECT_EQ(PixelAt(*everyInk, 0, 9), (Rgb{255, 0, 255})) << "cyan alone lies above 0 %";
    EXPECT_EQ(PixelAt(*everyInk, 19, 9), (Rgb{255, 255, 255})) << "paper lies at 0 %, not above";
}

TEST_F(PreviewTest, ReportAndProbeSpellNamesFromTheFileWithoutRawControlBytes) {
    // An ink name is the file's bytes: a terminal escape in it must not reach the terminal.
    TestTiff tiff;
    // The same job as in the fixture, except that the spot's name carries an escape sequence. The
    // command line names the ink as @1, by its position among the spots, and so need not contain
    // the control byte itself.
    tiff.width = kWidth;
    tiff.height = kHeight;
    for (size_t c = 0; c < 5; ++c)
        tiff.channels.push_back(MakeChannel(kWidth, kHeight, [&](uint32_t x, uint32_t y) { return JobInk(c, x, y); }));
    tiff.extraSamples = {EXTRASAMPLE_UNSPECIFIED};
    tiff.inkNames = std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Hot\x1b[2J"};
    ASSERT_TRUE(WriteTestTiff(File("escape.tif"), tiff));
    const ToolRun run = Proof({"--image", File("escape.tif"), "--ink", "@1=lab:55,-90,70", "--out", File("escape.png"),
                               "--report", "--probe", "15,3", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Where char is signed, bytes from 0x80 up are negative, and the test for c >= 0 keeps them,
    // such as parts of UTF-8 letters, out of the count. Line breaks are allowed, and 0x7f is the
    // one control byte above the printable range.
    EXPECT_EQ(std::count_if(run.out.begin(), run.out.end(), [](char c) { return (c >= 0 && c < 0x20 && c != '\n') || c == 0x7f; }),
              0)
        << run.out;
    // The name must still be recognisable: the escape byte is expected as the four printable
    // characters \x1B inside quotes, not dropped.
    EXPECT_NE(run.out.find("\"Hot\\x1B[2J\""), std::string::npos) << run.out;
}

TEST_F(PreviewTest, PlatesShowEachInkBlackOnWhite) {
    // A process ink answers to its full name and, in the next run, to the letter k, but a spot has
    // to match in case. The one bad name makes the whole command line fail, although the plate for
    // Black is a valid request.
    const ToolRun run = Run({"--plate", "Black=" + File("k.png"), "--plate", "hot=" + File("no.png")});
    EXPECT_EQ(run.exitCode, 2) << "spot names are exact";
    ASSERT_EQ(Run({"--plate", "k=" + File("k.png"), "--plate", "Hot=" + File("hot.png"), "--quiet"}).exitCode, 0);
    const auto black = ReadPng(File("k.png"));
    const auto hot = ReadPng(File("hot.png"));
    ASSERT_TRUE(black && hot);
    ASSERT_EQ(black->channels, 1u);
    ASSERT_EQ(hot->width, kWidth);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            // A plate holds 255 minus the ink amount: 51 gives 204 and full ink gives 0.
            EXPECT_EQ(*black->At(x, y), InPatch(x, y) ? 204 : 255) << x << "," << y;  // 20 % ink
            EXPECT_EQ(*hot->At(x, y), InHot(x, y) ? 0 : 255) << x << "," << y;
        }
    EXPECT_TRUE(ReadPng(File("job.png"))) << "the proof is written beside the plates";
    // The other spellings of the grammar name the same plate.
    ASSERT_EQ(Run({"--plate", "@1=" + File("at1.png"), "--plate", "\"Hot\"=" + File("quoted.png"), "--quiet"}).exitCode, 0);
    EXPECT_EQ(ReadPng(File("at1.png")).value_or(PngPicture{}).pixels, hot->pixels);
    EXPECT_EQ(ReadPng(File("quoted.png")).value_or(PngPicture{}).pixels, hot->pixels);
}

TEST_F(PreviewTest, ProbesReadTheModelsColourBeforeTheOutputProfile) {
    const ToolRun run = Run({"--probe", "0,0", "--probe", "15,3", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto proof = ReadPng(File("job.png"));
    ASSERT_TRUE(proof);
    // Reads the three L*a*b* numbers of one probe. The search starts at that probe's heading,
    // because the output holds two probes and the first match would otherwise answer for both.
    // Numbers that cannot be parsed stay at -1, far from either expected colour, so the comparison
    // below fails.
    const auto lab = [&](const std::string& probe) {
        const size_t at = run.out.find("Probe " + probe);
        std::array<double, 3> value{-1, -1, -1};
        const size_t line = run.out.find("L*a*b* (D50) ", at);
        EXPECT_NE(line, std::string::npos) << run.out;
        std::sscanf(run.out.c_str() + line, "L*a*b* (D50) %lf, %lf, %lf", &value[0], &value[1], &value[2]);
        return value;
    };
    EXPECT_NE(run.out.find("Probe 0,0 (pixel 0,0):\n  Cyan 100.0 %\n  Magenta 0.0 %\n  Yellow 0.0 %\n  Black 0.0 %\n"
                           "  Hot 0.0 %\n  TAC 100.0 %\n"),
              std::string::npos)
        << run.out;
    // The RGB in the text must be the very pixel of the PNG, with no tolerance. The L*a*b* is a
    // different matter, as it is taken before the output profile.
    const Rgb cyanOut = PixelAt(*proof, 0, 0);
    EXPECT_NE(run.out.find("output RGB " + std::to_string(cyanOut[0]) + ", " + std::to_string(cyanOut[1]) + ", " +
                           std::to_string(cyanOut[2]) + "\n"),
              std::string::npos)
        << run.out;

    // Cyan 100 % through the press profile to L*a*b*, by LittleCMS in double precision.
    cmsHPROFILE press = cmsOpenProfileFromFile(kProcessProfile, "r");
    cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(press, TYPE_CMYK_DBL, labProfile, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_TRUE(toLab);
    // LittleCMS takes floating-point CMYK in percent, so full cyan is 100 and not 1.
    const double cyan[4] = {100, 0, 0, 0};
    cmsCIELab expected;
    cmsDoTransform(toLab, cyan, &expected, 1);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(labProfile);
    cmsCloseProfile(press);
    const std::array<double, 3> cyanLab = lab("0,0");
    const cmsCIELab cyanRead{cyanLab[0], cyanLab[1], cyanLab[2]};
    // The engine at 16 bits against LittleCMS in floating point: measured 0.006.
    EXPECT_LE(cmsDeltaE(&cyanRead, &expected), 0.5) << cyanLab[0] << " " << cyanLab[1] << " " << cyanLab[2];

    // The solid green on paper is its own L*a*b* (up to the 8-bit tint ramp), though sRGB
    // cannot show it: the PNG's colour lies far from it.
    const std::array<double, 3> hot = lab("15,3");
    const cmsCIELab hotRead{hot[0], hot[1], hot[2]}, hotDefined{55, -90, 70};
    // The ramp holds the solid in 8-bit L*a*b*: measured 0.26.
    EXPECT_LE(cmsDeltaE(&hotRead, &hotDefined), 1.0) << hot[0] << " " << hot[1] << " " << hot[2];
    DirectColours direct;
    ASSERT_TRUE(direct.Ready());
    const Rgb shown = PixelAt(*proof, 15, 3);
    // The ink's definition is converted to sRGB here, apart from the tool's run, so the PNG is
    // held against the colour that sRGB can show and not against the unreachable one.
    const Rgb definedInSrgb = direct.FromXyz(DirectColours::XyzOfLab(55, -90, 70));
    EXPECT_LE(direct.DeltaE(shown, definedInSrgb), 2.0) << "the PNG shows the clipped colour";
    const uint8_t bytes[3] = {uint8_t(shown[0]), uint8_t(shown[1]), uint8_t(shown[2])};
    // Now the other way round: the PNG's pixel is converted back to L*a*b*. It must lie more than
    // 10 from the definition, while the probe lay within 1 of it. A probe that merely read the
    // output pixel could not meet both bounds.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // The earlier L*a*b* profile has been closed, so the variable needs a new one before it is
    // used again.
    labProfile = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM fromRgb = cmsCreateTransform(srgb, TYPE_RGB_8, labProfile, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCIELab shownLab;
    cmsDoTransform(fromRgb, bytes, &shownLab, 1);
    cmsDeleteTransform(fromRgb);
    cmsCloseProfile(labProfile);
    cmsCloseProfile(srgb);
    EXPECT_GT(cmsDeltaE(&shownLab, &hotDefined), 10) << "the ink lies outside sRGB";  // measured 36
}

TEST_F(PreviewTest, WithThePngOnStdoutTheReportGoesToStderr) {
    // The arguments are built here because Run fixes --out to job.png, and this test needs the
    // dash for stdout.
    std::vector<std::string> arguments = kHotInk;
    arguments.insert(arguments.end(), {"--image", File("job.tif"), "--out", "-", "--report", "--probe", "0,0"});
    const ToolRun run = Proof(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // These are the first six of the eight signature bytes of a PNG. Any text printed ahead of
    // them would make the stream unreadable as a picture.
    EXPECT_TRUE(run.out.starts_with("\x89PNG\r\n")) << "stdout holds the PNG alone";
    EXPECT_EQ(run.out.find("Ink coverage"), std::string::npos);
    EXPECT_NE(run.err.find("Total area coverage: max 320.0 % at 2,2"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Probe 0,0 (pixel 0,0):"), std::string::npos) << run.err;
}

TEST_F(PreviewTest, SixteenBitJobsProbeAlike) {
    TestTiff wide;
    wide.width = kWidth;
    wide.height = kHeight;
    wide.bits = 16;
    // Multiplying by 257 maps the 8-bit range exactly onto 16 bits: 255 becomes 65535 and 51
    // becomes 13107, still 20 %. The percentages can therefore be compared as text, without
    // rounding differences from the job itself.
    for (size_t c = 0; c < 5; ++c)
        wide.channels.push_back(
            MakeChannel(kWidth, kHeight, [&](uint32_t x, uint32_t y) { return JobInk(c, x, y) * 257; }));
    wide.extraSamples = {EXTRASAMPLE_UNSPECIFIED};
    wide.inkNames = std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Hot"};
    ASSERT_TRUE(WriteTestTiff(File("wide.tif"), wide));
    std::vector<std::string> arguments = kHotInk;
    arguments.insert(arguments.end(), {"--image", File("wide.tif"), "--out", File("wide.png"), "--quiet", "--probe",
                                       "3,3", "--report"});
    // Pixel 3,3 lies in the patch, so the probe covers full inks, the partial black and an ink
    // that is absent.
    const ToolRun run16 = Proof(arguments);
    ASSERT_EQ(run16.exitCode, 0) << run16.err;
    const ToolRun run8 = Run({"--quiet", "--probe", "3,3", "--report"});
    // Full ink is full ink at either depth: the same percentages and TAC.
    const auto upToLab = [](const std::string& text) { return text.substr(0, text.find("  L*a*b*")); };
    // Everything from the L*a*b* line on is cut, because those figures may differ slightly with
    // the depth. The first line goes too, as the two runs read files of different names. What
    // remains must be identical.
    EXPECT_EQ(upToLab(run16.out).substr(run16.out.find("\n")), upToLab(run8.out).substr(run8.out.find("\n")));
    double l16 = 0, a16 = 0, b16 = 0, l8 = 0, a8 = 0, b8 = 0;
    ASSERT_EQ(std::sscanf(run16.out.c_str() + run16.out.find("L*a*b*"), "L*a*b* (D50) %lf, %lf, %lf", &l16, &a16, &b16), 3);
    ASSERT_EQ(std::sscanf(run8.out.c_str() + run8.out.find("L*a*b*"), "L*a*b* (D50) %lf, %lf, %lf", &l8, &a8, &b8), 3);
    // The length of the difference in L*, a* and b* is the colour distance, held to the same 0.5
    // as in the cyan probe above.
    EXPECT_LE(std::hypot(l16 - l8, a16 - a8, b16 - b8), 0.5) << l16 << " " << a16 << " " << b16;
}

// A command line this job cannot answer: one line, exit 2, no file written.
TEST_F(PreviewTest, RequestsTheJobCannotAnswerAreUsageErrors) {
    // Each message is the start of the expected line, so its end may vary. Several cases sit just
    // past a bound: coordinates count from 0, so x = 20 is the first column outside a width of 20,
    // and five plates at 100 % hold at most 500 %, so 500.5 is too much. Hot and K exist in the
    // job but are switched off, which needs another message than an unknown ink.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--probe", "20,0"}, "--probe \"20,0\": lies outside the image (20 x 10 pixels"},
        {{"--probe", "0,10"}, "--probe \"0,10\": lies outside the image"},
        {{"--probe", "2mm,2mm"}, "--probe \"2mm,2mm\": mm and pt measure PDF pages"},
        {{"--probe", "1;2"}, "--probe \"1;2\": write X,Y"},
        {{"--plate", "Gold=" + File("gold.png")}, "--plate \"Gold\": the image has no such ink"},
        {{"--plate", "@2=" + File("gold.png")}, "--plate @2: the image has 1 spot ink (@1)"},
        {{"--plate", "Hot=" + File("hot.png"), "--ink-off", "Hot"}, "--plate \"Hot\": the ink does not print"},
        {{"--plate", "K=" + File("k.png"), "--only", "Hot"}, "--plate \"K\": the ink does not print"},
        {{"--plate", "Hot"}, "--plate \"Hot\": write NAME=FILE.png"},
        {{"--tac-limit", "500.5"}, "--tac-limit 500.5: more than this job's 5 plates can hold (at most 500)"},
        {{"--tac-limit", "-1"}, "--tac-limit \"-1\": give a percentage"},
        {{"--tac-limit", "lots"}, "--tac-limit \"lots\": give a percentage"},
    };
    // Taken once before the loop. No refused run may add a file, so the same list serves for every
    // case.
    const std::vector<std::string> before = dir_.Entries();
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // Every case also asks for a report, a JSON file and a map. The bad option must therefore
        // be found before any of these outputs is begun.
        arguments.insert(arguments.end(), {"--report", "--report-json", File("r.json"), "--tac-map", File("t.png")});
        const ToolRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 2) << c.message << ": " << run.err;
        EXPECT_TRUE(run.err.starts_with(std::string("tav-proof: ") + c.message)) << run.err;
        // One line break means one line of message, without a usage text behind it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(dir_.Entries(), before) << c.message << ": the refused run left a file";
    }
    // The bound is inclusive: 500 is accepted where 500.5 was refused.
    EXPECT_EQ(Run({"--tac-limit", "500", "--quiet"}).exitCode, 0) << "every plate at full ink is the highest limit";
}

// The built-in chart's words: dark letters in every box a text has, paper wherever there is
// neither a patch nor a text, and no ink under the words.
TEST(LabelledChartTest, WordsStandInTheMarginsAndAreNoInk) {
    TempDir dir;
    // No image is named, so the tool draws its built-in chart. The black plate of the same run
    // shows which dark pixels are ink.
    const ToolRun run = Proof({"--quiet", "--out", dir.File("chart.png"), "--plate", "Black=" + dir.File("k.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto chart = ReadPng(dir.File("chart.png"));
    const auto black = ReadPng(dir.File("k.png"));
    ASSERT_TRUE(chart && black);
    std::vector<std::string> names;
    // The layout is computed again from the same ink names, so the boxes below follow the chart
    // when inks are added. The two size checks come before any pixel is read, since the loops
    // index both pictures by the layout's width and height.
    for (const tavproof::InkDefinition& ink : tavproof::BuiltInInks()) names.push_back(ink.name);
    const tavproof::ChartLayout layout = tavproof::MakeChartLayout(names);
    ASSERT_EQ(chart->width, layout.width);
    ASSERT_EQ(chart->height, layout.height);

    // 0 stands for paper. Patches are entered first and texts afterwards, so a pixel in both would
    // count as text.
    std::vector<uint8_t> kind(size_t(layout.width) * layout.height, 0);  // 1 patch, 2 text
    for (const tavproof::ChartPatch& patch : layout.patches)
        for (uint32_t y = patch.top; y < patch.top + patch.size; ++y)
            std::fill_n(kind.begin() + y * layout.width + patch.left, patch.size, 1);
    // The top left corner serves as the reference for paper, so it has to stay clear of patches
    // and words.
    const Rgb paper = PixelAt(*chart, 0, 0);
    for (const tavproof::ChartText& text : layout.texts) {
        size_t dark = 0;
        for (uint32_t y = text.top; y < text.top + text.height; ++y)
            for (uint32_t x = text.left; x < text.left + text.width; ++x) {
                kind[y * layout.width + x] = 2;
                const Rgb pixel = PixelAt(*chart, x, y);
                // The comparison adds 1 for each pixel whose channels average below 100.
                dark += pixel[0] + pixel[1] + pixel[2] < 3 * 100;
                // On a plate 255 means no ink. The letters are dark in the proof and absent from
                // the black plate, so they are drawn on the picture and not printed.
                ASSERT_EQ(*black->At(x, y), 255) << "ink under the words at " << x << "," << y;
            }
        if (!text.text.empty()) {
            // Asks for two and a half dark pixels per character, rounded down: a text of 9
            // characters needs 45 / 2 = 22. An empty text is skipped.
            EXPECT_GE(dark, 5 * text.text.size() / 2) << "no letters for " << text.text;
        }
    }
    size_t paperPixels = 0;
    for (uint32_t y = 0; y < layout.height; ++y)
        for (uint32_t x = 0; x < layout.width; ++x)
            if (kind[y * layout.width + x] == 0) {
                ASSERT_EQ(PixelAt(*chart, x, y), paper) << "a mark outside every patch and text at " << x << "," << y;
                ++paperPixels;
            }
    // Keeps the loop above from passing without having looked at anything: the paper must amount
    // to more than 20 full rows.
    EXPECT_GT(paperPixels, size_t(layout.width) * 20) << "margins and gutters are paper";
}

// A PDF of two 72 x 72 pt pages at 72 pixels an inch: cyan 100 % on the left half of page 1,
// black 100 % over all of page 2. Probes take mm and pt from the page's top-left, and every
// file option follows --out's %d rule.
TEST(PdfPreviewTest, PagesReportAndProbeInPageUnits) {
    TempDir dir;
    TestPdf pdf;
    TestPdfPage cyan, black;
    // The operator k sets a CMYK fill, and re with f fills a rectangle. At 72 pixels an inch a
    // point is one pixel, so the cyan covers columns 0 to 35.
    cyan.content = "1 0 0 0 k 0 0 36 72 re f";
    black.content = "0 0 0 1 k 0 0 72 72 re f";
    pdf.pages = {cyan, black};
    ASSERT_TRUE(WriteTestPdf(dir.File("two.pdf"), pdf));
    const std::vector<std::string> common = {"--pdf", dir.File("two.pdf"), "--resolution", "72", "--pages", "all",
                                             "--out", dir.File("page-%d.png")};
    const auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return Proof(arguments);
    };

    // The limit of 50 % lets a single full ink count as above it, so each page has something to
    // mark. The first probe mixes mm and pt, the second is in pixels and hits the last column, 71.
    const ToolRun done = run({"--quiet", "--report", "--report-json", dir.File("report.json"), "--tac-map", dir.File("tac-%d.png"),
                              "--tac-limit", "50", "--probe", "10mm,36pt", "--probe", "71,0"});
    ASSERT_EQ(done.exitCode, 0) << done.err;
    // 10 mm is 28.3 pixels at 72 an inch, 36 pt half an inch.
    EXPECT_NE(done.out.find("Probe 10mm,36pt on page 1 (pixel 28,36):\n  Cyan 100.0 %\n"), std::string::npos) << done.out;
    // Both probes apply to every page. Column 28 lies in the cyan half of page 1, while page 2 has
    // only black there.
    EXPECT_NE(done.out.find("Probe 10mm,36pt on page 2 (pixel 28,36):\n  Cyan 0.0 %\n"), std::string::npos) << done.out;
    EXPECT_NE(done.out.find("Ink coverage of " + dir.File("two.pdf") + ", page 2 (72 x 72 pixels"), std::string::npos)
        << done.out;
    const std::string json = [&] {
        std::ifstream file(dir.File("report.json"));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }();
    EXPECT_TRUE(json.starts_with("[\n{")) << "two pages make an array: " << json;
    EXPECT_NE(json.find("\"page\": 1,"), std::string::npos);
    EXPECT_NE(json.find("\"page\": 2,"), std::string::npos);
    EXPECT_NE(json.find("{\"name\": \"Cyan\", \"kind\": \"process\", \"definition\": null, \"source\": \"" +
                        std::string(kProcessProfile) + "\", \"touchedPercent\": 50.0000"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"name\": \"Black\", \"kind\": \"process\", \"definition\": null, \"source\": \"" +
                        std::string(kProcessProfile) + "\", \"touchedPercent\": 100.0000"),
              std::string::npos)
        << json;
    const auto firstMap = ReadPng(dir.File("tac-1.png"));
    const auto secondMap = ReadPng(dir.File("tac-2.png"));
    ASSERT_TRUE(firstMap && secondMap);
    // Column 10 is in the cyan half and column 60 on bare paper. On page 2 the same column 60 is
    // under black at 100 % and so is marked, which shows that each map comes from its own page.
    EXPECT_EQ(PixelAt(*firstMap, 10, 10), (Rgb{255, 0, 255}));
    EXPECT_EQ(PixelAt(*firstMap, 60, 10), (Rgb{255, 255, 255}));
    EXPECT_EQ(PixelAt(*secondMap, 60, 10), (Rgb{255, 0, 255}));

    // A picture option without %d over several pages is refused before anything is written.
    const ToolRun refused = run({"--tac-map", dir.File("tac.png")});
    // Without %d both pages would have to go into the same file. The --out of this run does have
    // it, so the check must cover each picture option separately.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("--tac-map \"" + dir.File("tac.png") + "\": more than one page needs %d"),
              std::string::npos)
        << refused.err;
    const ToolRun outside = run({"--probe", "26mm,0"});  // 73.7 pixels: past the page
    EXPECT_EQ(outside.exitCode, 2);
    EXPECT_NE(outside.err.find("--probe \"26mm,0\": lies outside the image"), std::string::npos) << outside.err;
}

}  // namespace
}  // namespace tavprooftest
