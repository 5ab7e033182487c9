/*
 * Builds PDF files as text: the caller's objects come first, then a generated catalog, page tree
 * and pages, then a cross-reference table made from the byte offsets noted while the objects are
 * appended. Small helpers produce the PDF syntax for streams, names, colour spaces and functions
 * that callers place in those objects. When a password is set, the finished plain file is passed
 * through qpdf, which rewrites it encrypted. Caller text goes in unchecked, so broken constructs
 * survive in the unencrypted output.
 */
#include "test_pdf.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tavprooftest {
namespace {

std::string Number(double value) {
    std::ostringstream text;
    // The default of 6 significant digits would turn 1234.5678 into 1234.57.
    text.precision(10);
    text << value;
    return text.str();
}

std::string Encrypt(const std::string& plain, const TestPdf& pdf) {
    QPDF document;
    document.setSuppressWarnings(true);
    // qpdf reads objects from this memory as it needs them, so `plain` has to stay alive until the
    // writer is done.
    document.processMemoryFile("test pdf", plain.data(), plain.size());
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.setStaticID(true);
    // Every permission is granted, so the passwords are the only thing that sets the result apart
    // for a reader.
    writer.setR6EncryptionParameters(pdf.userPassword.c_str(), pdf.ownerPassword.c_str(), true, true, true, true,
                                     true, true, qpdf_r3p_full, true);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    // Built with an explicit size because encrypted data can contain zero bytes.
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

}  // namespace

std::string Stream(const std::string& data, const std::string& extraDictEntries) {
    // The length counts the data alone; the line break before "endstream" is not part of it.
    return "<< /Length " + std::to_string(data.size()) + (extraDictEntries.empty() ? "" : " " + extraDictEntries) +
           " >>\nstream\n" + data + "\nendstream";
}

std::string PdfName(const std::string& bytes) {
    static const std::string kDelimiters = "()<>[]{}/%#";
    std::string name = "/";
    for (const char c : bytes) {
        // Plain char may be signed; without the cast a byte such as 0xE9 would be negative and
        // print as more than two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        // Space and "#" are both escaped, so "Gold 2#" becomes "/Gold#202#23".
        if (byte <= 0x20 || byte >= 0x7f || kDelimiters.find(c) != std::string::npos) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "#%02X", byte);
            name += escaped;
        } else {
            name += c;
        }
    }
    return name;
}

std::string SeparationSpace(const std::string& name, const std::string& alternate, const std::string& function) {
    return "[/Separation " + PdfName(name) + " " + alternate + " " + function + "]";
}

std::string Type2Function(const std::vector<double>& c1) {
    std::string zeros, ones;
    // One zero per value keeps C0 and C1 the same length: {0.1, 0.5} gives "[ 0 0 ]" and "[ 0.1
    // 0.5 ]".
    for (const double value : c1) {
        zeros += " 0";
        ones += " " + Number(value);
    }
    return "<< /FunctionType 2 /Domain [0 1] /C0 [" + zeros + " ] /C1 [" + ones + " ] /N 1 >>";
}

std::string TestPdfBytes(const TestPdf& pdf) {
    // Numbering: the caller's objects, then catalog, page tree, and a page and its contents each.
    const size_t userCount = pdf.objects.size();
    // With 3 caller objects the catalog is 4 and the tree 5; the first page is 6 with contents 7,
    // the second 8 with contents 9.
    const size_t catalog = userCount + 1, tree = userCount + 2;
    std::vector<std::string> bodies(pdf.objects);
    std::string kids;
    std::vector<std::string> pageBodies;
    for (size_t i = 0; i < pdf.pages.size(); ++i) {
        const size_t pageNumber = tree + 1 + 2 * i;
        kids += " " + std::to_string(pageNumber) + " 0 R";
    }
    // Entry i of `bodies` becomes object i + 1, so the order of these appends must match the
    // numbers worked out above.
    bodies.push_back("<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R" +
                     (pdf.catalogEntries.empty() ? "" : " " + pdf.catalogEntries) + " >>");
    bodies.push_back("<< /Type /Pages /Kids [" + kids + " ] /Count " + std::to_string(pdf.pages.size()) + " >>");
    for (size_t i = 0; i < pdf.pages.size(); ++i) {
        const TestPdfPage& page = pdf.pages[i];
        const size_t contents = tree + 2 + 2 * i;
        bodies.push_back("<< /Type /Page /Parent " + std::to_string(tree) + " 0 R /MediaBox [0 0 " +
                         Number(page.width) + " " + Number(page.height) + "] /Resources " + page.resources +
                         " /Contents " + std::to_string(contents) + " 0 R" +
                         (page.extraEntries.empty() ? "" : " " + page.extraEntries) + " >>");
        bodies.push_back(Stream(page.content));
    }
    // The four bytes above 127 in the comment line mark the file as binary for programs that would
    // otherwise treat it as text.
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        // Noted before the object's header is added, as the table must point at its number.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // The extra entry is the free object 0 that heads the table. Each entry must be exactly 20
    // bytes, hence the space before the line break.
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root " + std::to_string(catalog) +
           " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    // An owner password alone is enough to encrypt; such a file still opens without a password.
    if (!pdf.userPassword.empty() || !pdf.ownerPassword.empty()) return Encrypt(out, pdf);
    return out;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushing brings a late write error to light before the answer is given; a file that failed
    // to open gives false as well.
    return bool(file.flush());
}

bool WriteTestPdf(const std::string& path, const TestPdf& pdf) { return WriteBytes(path, TestPdfBytes(pdf)); }

TestPdf OneSpotPage(const std::string& space) {
    TestPdf pdf;
    TestPdfPage page;
    page.resources = "<< /ColorSpace << /CS0 " + space + " >> >>";
    page.content = "/CS0 cs 1 scn 10 10 50 50 re f\n";
    pdf.pages.push_back(page);
    return pdf;
}

}  // namespace tavprooftest
