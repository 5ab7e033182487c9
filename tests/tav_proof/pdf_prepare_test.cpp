// The private copy Ghostscript renders: decrypted, with the definitions Ghostscript would drop
// repaired and over-long names aliased, while the reader keeps reporting the file's names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <qpdf/QPDF.hh>

#include <fstream>

#include "pdf_document.h"
#include "temp_dir.h"
#include "test_pdf.h"
#include "tool_error.h"

namespace {

using tavprooftest::SeparationSpace;
using tavprooftest::Stream;
using tavprooftest::TempDir;
using tavprooftest::TestPdf;
using tavprooftest::TestPdfPage;
using tavproof::PdfDocument;

const std::string kLongName = "Long " + std::string(295, 'n');

TestPdf RepairablePdf() {
    TestPdf pdf;
    pdf.objects = {Stream("{ dup 1e-1 mul exch 2.5E-1 mul 0 0 }", "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]"),
                   Stream("{ exch pop dup 0 0 }", "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]")};
    TestPdfPage page;
    page.resources = "<< /ColorSpace << /L " +
                     SeparationSpace("Lab Ink", "[/Lab << /WhitePoint [0.9642 1 0.8249] >>]",
                                     "<< /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [50 60 -30] /N 1 >>") +
                     " /E " + SeparationSpace("Exp Ink", "/DeviceCMYK", "1 0 R") + " /N " +
                     SeparationSpace(kLongName, "/DeviceCMYK", "1 0 R") + " /D [/DeviceN [" + tavprooftest::PdfName(kLongName) +
                     " /Other] /DeviceCMYK 2 0 R << /Colorants << " +
                     tavprooftest::PdfName(kLongName) + " " + SeparationSpace(kLongName, "/DeviceCMYK", "1 0 R") + " >> >>] >> >>";
    page.content = "/L cs 1 scn 0 0 10 10 re f /E cs 1 scn /N cs 1 scn /D cs 1 1 scn\n";
    pdf.pages = {page};
    pdf.ownerPassword = "owner";
    return pdf;
}

TEST(PdfPreparedCopy, DecryptedRepairedAndAliasedWhileTheFileKeepsItsNames) {
    TempDir dir;
    const PdfDocument document = PdfDocument::OpenBytes("job.pdf", tavprooftest::TestPdfBytes(RepairablePdf()));
    const auto before = document.PageInks(1);
    const std::string path = dir.File("copy.pdf");
    const auto copy = document.WritePreparedCopy(path);

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(copy.aliases.size(), 1u);
    const std::string alias = copy.aliases[0].first;
    EXPECT_EQ(copy.aliases[0].second, kLongName);
    EXPECT_LE(alias.size(), tavproof::kMaxPlateInkNameBytes);
    EXPECT_EQ(copy.repairs.size(), 3u);

    // The reader reports the file's names, before and after the copy changed the document.
    const auto after = document.PageInks(1);
    for (const auto* inks : {&before, &after}) {
        ASSERT_EQ(inks->size(), 4u);  // the long name once, though two spaces hold it
        EXPECT_EQ((*inks)[2].name, kLongName);
        EXPECT_EQ((*inks)[2].plateName, alias);
        EXPECT_EQ((*inks)[3].name, "Other");
        EXPECT_EQ((*inks)[3].plateName, "Other");
        ASSERT_TRUE((*inks)[3].definition.has_value());
        EXPECT_EQ((*inks)[3].definition->components, (std::vector<double>{100, 100, 0, 0}));
        // Lab: a* stays within the default range of 100; the function gives 60.
        ASSERT_TRUE((*inks)[0].definition.has_value());
        EXPECT_DOUBLE_EQ((*inks)[0].definition->components[1], 60);
        ASSERT_TRUE((*inks)[1].definition.has_value());
        EXPECT_DOUBLE_EQ((*inks)[1].definition->components[0], 10);
        EXPECT_DOUBLE_EQ((*inks)[1].definition->components[1], 25);
    }

    // The copy itself: not encrypted, Lab with /Range, no exponent left, the alias in place.
    QPDF written;
    written.processFile(path.c_str());
    EXPECT_FALSE(written.isEncrypted());
    QPDFObjectHandle firstPage = written.getAllPages()[0];
    QPDFObjectHandle spaces = firstPage.getKey("/Resources").getKey("/ColorSpace");
    EXPECT_EQ(spaces.getKey("/L").getArrayItem(2).getArrayItem(1).getKey("/Range").unparse(), "[ -100 100 -100 100 ]");
    const auto program = spaces.getKey("/E").getArrayItem(3).getStreamData();
    const std::string text(reinterpret_cast<const char*>(program->getBuffer()), program->getSize());
    EXPECT_EQ(text, "{ dup 0.1 mul exch 0.25 mul 0 0 }");
    EXPECT_EQ(spaces.getKey("/N").getArrayItem(1).getName(), "/" + alias);
    EXPECT_EQ(spaces.getKey("/D").getArrayItem(1).getArrayItem(0).getName(), "/" + alias);
    EXPECT_TRUE(spaces.getKey("/D").getArrayItem(4).getKey("/Colorants").hasKey("/" + alias));

    // Written again (another page of the same job): the same repairs are reported.
    const auto again = document.WritePreparedCopy(dir.File("again.pdf"));
    EXPECT_EQ(again.repairs, copy.repairs);
    EXPECT_EQ(again.aliases, copy.aliases);
}

TEST(PdfPreparedCopy, ASoundFileNeedsNoRepairAndAnUnwritablePathIsNamed) {
    TempDir dir;
    const PdfDocument document =
        PdfDocument::OpenBytes("plain.pdf", tavprooftest::TestPdfBytes(tavprooftest::OneSpotPage(
                                                SeparationSpace("Gold", "/DeviceCMYK", tavprooftest::Type2Function({0, 0.2, 1, 0})))));
    const auto copy = document.WritePreparedCopy(dir.File("copy.pdf"));
    EXPECT_TRUE(copy.repairs.empty());
    EXPECT_TRUE(copy.aliases.empty());
    EXPECT_EQ(PdfDocument::Open(dir.File("copy.pdf")).PageInks(1)[0].name, "Gold");
    const std::string missing = dir.File("no-such-dir/copy.pdf");
    try {
        document.WritePreparedCopy(missing);
        ADD_FAILURE() << "written";
    } catch (const tavproof::ToolError& error) {
        EXPECT_EQ(std::string(error.what()), missing + ": No such file or directory");
    }
}

}  // namespace

namespace {

// Runs Ghostscript's tiffsep device on `pdf` into `dir` as the tool does: a child process with
// an argument vector, a clean environment, its temporary directory private, no standard input.
// Its output (both streams) is left in gs.log.
int RunGhostscript(const TempDir& dir, const std::string& pdf) {
    const std::string output = "-sOutputFile=" + dir.File("p.tif");
    const std::string tmp = "TMPDIR=" + dir.File("");
    std::vector<std::string> args = {"gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOPROMPT", "-dMaxSpots=60",
                                     "-dPrinted", "-dPrintSpotCMYK", "-sDEVICE=tiffsep", "-r18", output, pdf};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::string path = "PATH=/usr/bin:/bin";
    std::string tmpdir = tmp;
    char* envp[] = {path.data(), tmpdir.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string log = dir.File("gs.log");
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "gs", &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(PdfPreparedCopy, GhostscriptMakesAPlateForEveryInkOfTheRepairedCopy) {
    // Ghostscript 10.0 drops the plates of such a page without failing (a Lab space without
    // /Range, a program with exponents, a name too long for a file: on a page with those and
    // one sound spot it made no spot plate at all); from the copy it makes one per ink, named
    // as EscapePlateInkName says.
    TestPdf pdf = RepairablePdf();
    pdf.pages[0].resources.insert(pdf.pages[0].resources.size() - 6,
                                  " /O " + SeparationSpace("Gr\xc3\xbcn 100%/a:b\\c (x)", "/DeviceCMYK", "1 0 R"));
    pdf.pages[0].content += "/O cs 1 scn 0 0 4 4 re f\n";
    TempDir dir;
    const PdfDocument document = PdfDocument::OpenBytes("job.pdf", tavprooftest::TestPdfBytes(pdf));
    const std::string copy = dir.File("copy.pdf");
    document.WritePreparedCopy(copy);
    ASSERT_EQ(RunGhostscript(dir, copy), 0) << "gs (from scripts/setup) did not run";
    const auto inks = document.PageInks(1);
    ASSERT_EQ(inks.size(), 5u);
    for (const auto& ink : inks) {
        const std::string plate = dir.File("p(" + tavproof::EscapePlateInkName(ink.plateName) + ").tif");
        EXPECT_EQ(::access(plate.c_str(), F_OK), 0) << "no plate " << plate;
    }
}

// The spot names in the order Ghostscript lists them (-dPrintSpotCMYK: one line a spot,
// '%%SeparationColor: "NAME" 100% ink = c m y k CMYK', the name raw).
std::vector<std::string> GhostscriptSpotOrder(const TempDir& dir) {
    std::ifstream log(dir.File("gs.log"), std::ios::binary);
    std::vector<std::string> names;
    const std::string head = "%%SeparationColor: \"", tail = "\" 100% ink = ";
    for (std::string line; std::getline(log, line);) {
        const size_t end = line.rfind(tail);
        if (line.rfind(head, 0) != 0 || end == std::string::npos || end < head.size()) continue;
        names.push_back(line.substr(head.size(), end - head.size()));
    }
    return names;
}

TEST(PdfInksAndGhostscript, SpotsComeInTheOrderGhostscriptMakesTheirPlates) {
    // Each way of selecting a space once, in an order unlike the names' alphabetical one:
    // a form, an annotation appearance (after the content), an inline image, a shading, a
    // tiling pattern, an image, a coloured Type 3 glyph and a plain cs; one space defined and
    // never used, one selected only inside a soft mask, one only in an uncoloured glyph.
    const auto sep = [](const std::string& name) {
        return SeparationSpace(name, "/DeviceCMYK", tavprooftest::Type2Function({0.1, 0.5, 0, 0}));
    };
    TestPdf pdf;
    pdf.objects = {
        Stream("/Z cs 1 scn 0 0 5 5 re f", "/Subtype /Form /BBox [0 0 10 10] /Resources << /ColorSpace << /Z " + sep("Zinc") + " >> >>"),
        Stream("/A cs 1 scn 0 0 3 3 re f", "/Subtype /Form /BBox [0 0 10 10] /Resources << /ColorSpace << /A " + sep("Amber") + " >> >>"),
        "<< /ShadingType 2 /ColorSpace " + sep("Moss") + " /Coords [0 0 10 0] /Function " + tavprooftest::Type2Function({1}) + " >>",
        Stream("/C cs 1 scn 0 0 2 2 re f", "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << /ColorSpace << /C " + sep("Coral") + " >> >>"),
        Stream("\x80", "/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace " + sep("Bronze")),
        Stream("/M cs 1 scn 0 0 9 9 re f", "/Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceGray >> /Resources << /ColorSpace << /M " + sep("Mask") + " >> >>"),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 65 /LastChar 66 /Widths [1000 1000]"
        " /Encoding << /Type /Encoding /Differences [65 /a /b] >> /CharProcs << /a 8 0 R /b 9 0 R >>"
        " /Resources << /ColorSpace << /Gl " + sep("Glyph") + " /Un " + sep("Uncoloured") + " >> >> >>",
        Stream("1000 0 d0 /Gl cs 1 scn 0 0 1000 1000 re f"),
        Stream("1000 0 0 0 1000 1000 d1 /Un cs 1 scn 0 0 1000 1000 re f"),
    };
    TestPdfPage page;
    page.resources = "<< /XObject << /F 1 0 R /I 5 0 R >> /Shading << /S 3 0 R >> /Pattern << /P 4 0 R >> /Font << /T 7 0 R >>"
                     " /ExtGState << /SM << /SMask << /S /Luminosity /G 6 0 R >> >> /NoSM << /SMask /None >> >>"
                     " /ColorSpace << /In " + sep("Teal") + " /Plain " + sep("Plum") + " /Unused " + sep("Unused") + " >> >>";
    page.content = "/F Do BI /W 1 /H 1 /BPC 8 /CS /In ID \x80 EI /S sh /Pattern cs /P scn 0 0 9 9 re f "
                   "q 5 0 0 5 0 0 cm /I Do Q /SM gs 0 0 4 4 re f /NoSM gs BT /T 20 Tf (BA) Tj ET /Plain cs 1 scn 0 0 1 1 re f\n";
    page.extraEntries = "/Annots [<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] /F 4 /AP << /N 2 0 R >> >>]";
    pdf.pages = {page};
    TempDir dir;
    const PdfDocument document = PdfDocument::OpenBytes("order.pdf", tavprooftest::TestPdfBytes(pdf));
    document.WritePreparedCopy(dir.File("copy.pdf"));
    ASSERT_EQ(RunGhostscript(dir, dir.File("copy.pdf")), 0) << "gs (from scripts/setup) did not run";
    std::vector<std::string> names;
    for (const auto& ink : document.PageInks(1)) names.push_back(ink.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Zinc", "Teal", "Moss", "Coral", "Bronze", "Glyph", "Plum", "Amber"}));
    EXPECT_EQ(GhostscriptSpotOrder(dir), names);
}

}  // namespace
