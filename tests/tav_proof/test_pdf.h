// Writes small PDFs for the tests by hand, byte for byte (so that a test can hold any legal
// or broken construct: a Lab space without /Range, a type 4 program with exponents, names
// of any bytes), and encrypts them with qpdf where a test needs a password.
#pragma once

#include <string>
#include <vector>

namespace tavprooftest {

struct TestPdfPage {
    std::string content;                 // the content stream, uncompressed
    std::string resources = "<< >>";     // PDF syntax; "N 0 R" refers to TestPdf::objects[N-1]
    double width = 72, height = 72;      // the media box [0 0 width height]
    std::string extraEntries;            // more page entries, e.g. "/CropBox [...] /Rotate 90 /Annots [...]"
};

struct TestPdf {
    // Indirect objects numbered from 1 in this order, in PDF syntax (see Stream below). The
    // catalog, page tree, pages and contents are numbered after them.
    std::vector<std::string> objects;
    std::vector<TestPdfPage> pages;
    std::string catalogEntries;  // e.g. "/OutputIntents [3 0 R]"
    // AES-256 encryption by qpdf when either is set (an empty user password = owner-only).
    std::string userPassword;
    std::string ownerPassword;
};

// A stream object: "<< /Length N extra >>\nstream\n<data>\nendstream".
std::string Stream(const std::string& data, const std::string& extraDictEntries = "");
// A PDF name for any bytes: "/" and the bytes with #XX for everything but regular characters.
std::string PdfName(const std::string& bytes);
// A colour space array: [/Separation NAME alternate function] (alternate and function in PDF syntax).
std::string SeparationSpace(const std::string& name, const std::string& alternate, const std::string& function);
// A type 2 function from 1 input: C0 = all zeros (as many as C1), C1 as given, N 1.
std::string Type2Function(const std::vector<double>& c1);

// The file's bytes; encryption needs qpdf, which throws std::runtime_error on failure.
std::string TestPdfBytes(const TestPdf& pdf);
// Writes TestPdfBytes to `path`; answers false when the file cannot be written.
bool WriteTestPdf(const std::string& path, const TestPdf& pdf);
bool WriteBytes(const std::string& path, const std::string& bytes);

// A one-page PDF whose page selects `space` (PDF syntax, resource name /CS0) and fills a
// square with tint 1; the building block of many tests.
TestPdf OneSpotPage(const std::string& space);

}  // namespace tavprooftest
