// Opening PDFs: the refusals (one line naming the file and the reason), pages and their boxes,
// and the CMYK output intent.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "pdf_document.h"
#include "pdf_sample.h"
#include "temp_dir.h"
#include "test_pdf.h"
#include "tool_error.h"

namespace {

using tavprooftest::TempDir;
using tavprooftest::TestPdf;
using tavprooftest::TestPdfPage;
using tavproof::PdfDocument;
using tavproof::PdfPageBox;

// Each page paints one small square in pure black of CMYK, so the pages have content but name no
// spot ink.
TestPdf PlainPages(int count) {
    TestPdf pdf;
    for (int i = 0; i < count; ++i) {
        TestPdfPage page;
        page.content = "0 0 0 1 k 0 0 10 10 re f\n";
        pdf.pages.push_back(page);
    }
    return pdf;
}

// Turns the exception into its text so that callers can compare strings. A file that opens against
// expectation gives "opened", which matches no expected message; other exceptions are not caught
// and fail the test.
std::string OpenError(const std::string& path) {
    try {
        PdfDocument::Open(path);
    } catch (const tavproof::ToolError& error) {
        EXPECT_EQ(error.ExitCode(), tavproof::kExitFailure);
        return error.what();
    }
    return "opened";
}

TEST(PdfOpen, RefusesWhatCannotBeReadWithOneLineNamingTheFile) {
    TempDir dir;
    const std::string whole = tavprooftest::TestPdfBytes(PlainPages(1));
    TestPdf locked = PlainPages(1);
    // The user password is the one asked for on opening, so setting it is what locks this file.
    locked.userPassword = "user";
    locked.ownerPassword = "owner";
    struct Case {
        const char* file;
        std::string bytes;
        const char* reason;
    };
    // The PostScript case holds a complete PDF after its first line, so a search for the PDF
    // header alone would accept it. The truncated one keeps the header but loses the end, where
    // the cross-reference table and trailer are.
    const Case cases[] = {
        {"text.pdf", "just some text, not a document\n", "not a PDF file"},
        {"empty.pdf", "", "not a PDF file"},
        {"postscript.pdf", "%!PS-Adobe-3.0\n" + whole, "a PostScript file, not a PDF"},
        {"truncated.pdf", whole.substr(0, whole.size() / 2), "damaged PDF ("},
        {"no-pages.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                         "trailer << /Root 1 0 R >>\n%%EOF\n", "has no pages"},
        {"locked.pdf", tavprooftest::TestPdfBytes(locked), "encrypted; it needs a password to open"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(c.file);
        ASSERT_TRUE(tavprooftest::WriteBytes(path, c.bytes));
        const std::string message = OpenError(path);
        // A reverse search limited to position 0 tests whether the message begins with the path.
        // The reason is only searched for, since some messages carry further detail after it.
        EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << c.file << ": " << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.file << ": " << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << c.file << ": " << message;
    }
    EXPECT_EQ(OpenError(dir.File("missing.pdf")), dir.File("missing.pdf") + ": cannot open: No such file or directory");
    EXPECT_EQ(OpenError(dir.File("")), dir.File("") + ": is a directory, not a PDF file");
    // Nothing ever writes to this FIFO, so an ordinary blocking open would hang the test; the kind
    // of file has to be checked without waiting.
    ASSERT_EQ(::mkfifo(dir.File("fifo.pdf").c_str(), 0600), 0);
    EXPECT_EQ(OpenError(dir.File("fifo.pdf")), dir.File("fifo.pdf") + ": is a FIFO, not a PDF file");
}

TEST(PdfOpen, OwnerOnlyPasswordOpensAsInAnyViewer) {
    TestPdf pdf = PlainPages(2);
    // No user password is set, unlike in the locked case above, so opening must not ask for one.
    pdf.ownerPassword = "owner";
    const PdfDocument document = PdfDocument::OpenBytes("owner.pdf", tavprooftest::TestPdfBytes(pdf));
    EXPECT_EQ(document.PageCount(), 2);
}

TEST(PdfOpen, HeaderAfterAPrefixStillOpens) {
    // The name passed with the bytes stands in for a path in messages. The offsets in the file
    // count from the real header, so they are all shifted by the line put in front.
    const PdfDocument document =
        PdfDocument::OpenBytes("prefixed.pdf", "print job header\n" + tavprooftest::TestPdfBytes(PlainPages(1)));
    EXPECT_EQ(document.PageCount(), 1);
}

TEST(PdfPages, PageOutOfRangeNamesTheCount) {
    const PdfDocument document = PdfDocument::OpenBytes("two.pdf", tavprooftest::TestPdfBytes(PlainPages(2)));
    // Pages count from 1, so 0 is as wrong as the number after the last one.
    for (const int page : {0, 3, -1}) {
        try {
            document.PageGeometry(page, PdfPageBox::Media);
            // Reached only when the call did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << page;
        } catch (const tavproof::ToolError& error) {
            EXPECT_EQ(std::string(error.what()), "two.pdf: has no page " + std::to_string(page) + " (it has 2 pages)");
        }
    }
}

TEST(PdfPages, BoxesFollowDefaultsInheritanceAndClipping) {
    // Page 1 inherits its media box and rotation from the tree; the crop box sticks out of the
    // media box on the left; the trim box lies within; the bleed box is absent (= crop).
    // Page 2 has a user unit of 2, a reversed media box and a crop box outside the media box.
    TestPdf pdf;
    TestPdfPage first;
    first.extraEntries = "/CropBox [-20 10 100 200] /TrimBox [10 20 90 190]";
    TestPdfPage second;
    // The corners of the media box are given in reverse, so they must be sorted to 0, 0, 300, 400
    // before the user unit doubles them to 600 by 800.
    second.extraEntries = "/MediaBox [300 400 0 0] /CropBox [500 500 600 600] /UserUnit 2 /Rotate -90";
    pdf.pages = {first, second};
    std::string bytes = tavprooftest::TestPdfBytes(pdf);
    // Move page 1's media box to the tree: rename the page's own key and give the tree one.
    const std::string own = "/MediaBox [0 0 72 72] /Resources << >> /Contents";
    const size_t at = bytes.find(own);
    // The edit below relies on the exact text the test writer produces. If that changes, this
    // stops the test here instead of damaging the bytes at a wrong place.
    ASSERT_NE(at, std::string::npos);
    // The 22 characters are the key, its array and the space after it. Under an unknown key the
    // page has no media box of its own and must take the one from the tree.
    bytes.replace(at, 22, "/Unused   [0 0 72 72]");
    const size_t tree = bytes.find("/Type /Pages");
    // A rotation of 450 is one full turn and 90 degrees, so page 1 must report 90. This also
    // checks that an inherited rotation is reduced to less than a full turn.
    bytes.replace(tree, 12, "/Type /Pages /MediaBox [0 0 150 250] /Rotate 450");
    // The xref offsets no longer fit; qpdf repairs that and says so.
    const PdfDocument document = PdfDocument::OpenBytes("boxes.pdf", bytes);
    struct Case {
        int page;
        PdfPageBox box;
        double left, bottom, right, top;
        int rotation;
    };
    // Page 1's crop box loses the part left of the media box, so -20 becomes 0, and the bleed box
    // follows it. Page 2's crop box does not touch the media box, so the whole media box is used,
    // also for the trim box that falls back to it. Its rotation of -90 is reported as 270.
    const Case cases[] = {
        {1, PdfPageBox::Media, 0, 0, 150, 250, 90},
        {1, PdfPageBox::Crop, 0, 10, 100, 200, 90},
        {1, PdfPageBox::Trim, 10, 20, 90, 190, 90},
        {1, PdfPageBox::Bleed, 0, 10, 100, 200, 90},
        {2, PdfPageBox::Media, 0, 0, 600, 800, 270},
        {2, PdfPageBox::Crop, 0, 0, 600, 800, 270},
        {2, PdfPageBox::Trim, 0, 0, 600, 800, 270},
    };
    for (const Case& c : cases) {
        const auto geometry = document.PageGeometry(c.page, c.box);
        EXPECT_DOUBLE_EQ(geometry.box.left, c.left) << c.page << " " << int(c.box);
        EXPECT_DOUBLE_EQ(geometry.box.bottom, c.bottom) << c.page << " " << int(c.box);
        EXPECT_DOUBLE_EQ(geometry.box.right, c.right) << c.page << " " << int(c.box);
        EXPECT_DOUBLE_EQ(geometry.box.top, c.top) << c.page << " " << int(c.box);
        EXPECT_EQ(geometry.rotation, c.rotation) << c.page << " " << int(c.box);
    }
    // The edits above shifted the objects, so the document opened only after a repair, and that
    // must be reported.
    EXPECT_FALSE(document.Warnings().empty());
    // 100 x 190 points turned a quarter: 190 x 100 points; at 150 dpi 395.83 -> 396 and 208.33 -> 208.
    const auto crop = document.PageGeometry(1, PdfPageBox::Crop);
    // Width and height are those of the page as seen after rotation, while the box above stays in
    // unrotated page coordinates.
    EXPECT_EQ(crop.PixelWidth(150), 396u);
    EXPECT_EQ(crop.PixelHeight(150), 208u);
    // Sizes as Ghostscript makes them (measured with tiffsep): nearest pixel, halves up, and a
    // page under half a pixel has none; a page beyond reason stays within a product that fits.
    struct Size {
        double width, height, dpi;
        uint64_t pixelsWide, pixelsHigh;
    };
    // For example 100.3 points at 150 dpi are 208.96 pixels, so 209, and 10.5 points at 72 dpi are
    // exactly 10.5, so 11. The last size would be 2e11 pixels a side and is held at 2^31, so that
    // width times height is 2^62 and fits in 64 bits.
    const Size sizes[] = {{100.3, 50.1, 150, 209, 104}, {10.5, 10.4, 72, 11, 10}, {595.276, 841.89, 150, 1240, 1754},
                          {72.48, 72.52, 100, 101, 101}, {0.3, 0.2, 72, 0, 0}, {14400, 14400, 1e9, 1u << 31, 1u << 31}};
    for (const Size& size : sizes) {
        tavproof::PdfPageGeometry geometry;
        geometry.box = {0, 0, size.width, size.height};
        EXPECT_EQ(geometry.PixelWidth(size.dpi), size.pixelsWide) << size.width;
        EXPECT_EQ(geometry.PixelHeight(size.dpi), size.pixelsHigh) << size.height;
    }
}

TEST(PdfPages, CmykOutputIntentProfileIsFound) {
    // A fake profile: only the header fields the reader looks at are real.
    std::string profile(132, '\0');
    profile.replace(12, 4, "prtr");
    profile.replace(16, 4, "CMYK");
    std::string rgb = profile;
    rgb.replace(16, 4, "RGB ");
    TestPdf pdf = PlainPages(1);
    // The catalog below refers to these by number: object 1 is the RGB profile and object 2 the
    // CMYK one. The RGB entry is there to be passed over.
    pdf.objects = {tavprooftest::Stream(rgb, "/N 3"), tavprooftest::Stream(profile, "/N 4")};
    pdf.catalogEntries =
        "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 2 0 R >>"
        " << /Type /OutputIntent /S /GTS_PDFX /DestOutputProfile 1 0 R >>"
        " << /Type /OutputIntent /S /GTS_PDFX /DestOutputProfile 2 0 R >>]";
    const auto found = PdfDocument::OpenBytes("x.pdf", tavprooftest::TestPdfBytes(pdf)).CmykOutputIntentProfile();
    ASSERT_TRUE(found.has_value());
    // Compares all bytes, so the profile must come out of its stream whole, zero bytes included.
    EXPECT_EQ(std::string(found->begin(), found->end()), profile);
    EXPECT_FALSE(PdfDocument::OpenBytes("plain.pdf", tavprooftest::TestPdfBytes(PlainPages(1)))
                     .CmykOutputIntentProfile()
                     .has_value());
}

}  // namespace

namespace {

TEST(SamplePdf, SameBytesEveryTimeTwoSpotsOverprintingProcessArtwork) {
    const std::string bytes = tavproof::SamplePdfBytes();
    // Two calls in one process must agree byte for byte. The searches for date entries below guard
    // against what would make later runs differ even if these two fall in the same second.
    EXPECT_EQ(tavproof::SamplePdfBytes(), bytes);
    EXPECT_EQ(bytes.find("/CreationDate"), std::string::npos);
    EXPECT_EQ(bytes.find("/ModDate"), std::string::npos);
    const PdfDocument document = PdfDocument::OpenBytes("sample.pdf", bytes);
    ASSERT_EQ(document.PageCount(), 1);
    const auto inks = document.PageInks(1);
    // Only the two spots count as page inks here; the process colours of the artwork are not
    // listed.
    ASSERT_EQ(inks.size(), 2u);
    EXPECT_EQ(inks[0].name, tavproof::kSampleTransparentInk);
    EXPECT_EQ(inks[1].name, tavproof::kSampleOpaqueInk);
    ASSERT_TRUE(inks[0].definition.has_value());
    EXPECT_EQ(inks[0].definition->space, tavproof::InkSpace::Lab);
    // The components are compared exactly, so the numbers must pass through writing and reading
    // the PDF unchanged.
    EXPECT_EQ(inks[0].definition->components, (std::vector<double>{72, 6, 62}));
    ASSERT_TRUE(inks[1].definition.has_value());
    EXPECT_EQ(inks[1].definition->space, tavproof::InkSpace::Cmyk);
    // The spots overprint: the content sets the overprint state before selecting them.
    EXPECT_NE(bytes.find("/OP true"), std::string::npos);
    // Searching the raw bytes works only while the content stream is stored uncompressed. The
    // graphics state has to be set first, because it applies only to what is painted after it.
    EXPECT_LT(bytes.find("/Overprint gs"), bytes.find("/Gold cs"));

    TempDir dir;
    tavproof::WriteSamplePdf(dir.File("sample.pdf"));
    EXPECT_EQ(PdfDocument::Open(dir.File("sample.pdf")).PageInks(1).size(), 2u);
    // The parent directory does not exist, so this shows that a failed write is reported as the
    // tool's own error type.
    EXPECT_THROW(tavproof::WriteSamplePdf(dir.File("missing/sample.pdf")), tavproof::ToolError);
}

}  // namespace
