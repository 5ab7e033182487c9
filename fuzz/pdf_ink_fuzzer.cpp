// Fuzzes the tool's PDF ink reading. The input's first byte chooses what the rest is:
//   0: a whole PDF file: opened, each page's boxes and inks read, the output intent looked
//      for, and the repairs for Ghostscript made and written (to memory);
//   1: a type 4 calculator program, compiled and run on a few inputs, and checked against
//      its rewriting without exponents (both compile or neither, and give the same results);
//   2: the body of object 1 of a one-page PDF whose page selects the colour space
//      [/Separation /Fuzz /DeviceCMYK 1 0 R] and the space 1 0 R itself, so the text is read
//      as a tint transform (sampled functions included: a stream may follow) and as a colour
//      space array; it may refer to itself, making object cycles.
// A document is either rejected with a ToolError or gives inks that keep every promise the
// tool relies on: names that are neither empty, /All nor /None, each once, and definitions
// whose components fit their space's count and range.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "pdf_document.h"
#include "pdf_function.h"
#include "pdf_prepare.h"
#include "tool_error.h"

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "PDF ink fuzzer: %s\n", what);
    std::abort();
}

bool Trace() { return std::getenv("TAV_FUZZ_TRACE") != nullptr; }

void CheckInks(const std::vector<tavproof::PdfInk>& inks) {
    std::set<std::string> names;
    for (const auto& ink : inks) {
        Require(!ink.name.empty() && ink.name != "All" && ink.name != "None", "an ink that is no ink was listed");
        Require(names.insert(ink.name).second, "an ink was listed twice");
        Require(!ink.plateName.empty(), "an ink without a plate name");
        Require(tavproof::EscapePlateInkName(ink.plateName).size() <= tavproof::kMaxPlateInkNameBytes &&
                    ink.plateName.find('\0') == std::string::npos,
                "a plate name that cannot name a file");
        if (!ink.definition) {
            Require(!ink.noDefinitionReason.empty(), "an ink without a definition gives no reason");
            continue;
        }
        const auto& d = *ink.definition;
        Require(d.name == ink.name, "a definition under another name");
        Require(d.components.size() == tavproof::ComponentCount(d.space), "the component count does not fit the space");
        for (size_t i = 0; i < d.components.size(); ++i) {
            const double value = d.components[i];
            Require(std::isfinite(value), "a component that is not finite");
            const bool chroma = d.space == tavproof::InkSpace::Lab && i > 0;
            Require(chroma ? (value >= -128 && value <= 127) : (value >= 0 && value <= 100), "a component out of range");
        }
    }
}

void Document(const std::string& bytes) {
    try {
        const auto document = tavproof::PdfDocument::OpenBytes("fuzz.pdf", bytes);
        const int pages = std::min(document.PageCount(), 4);
        for (int page = 1; page <= pages; ++page) {
            for (const auto box : {tavproof::PdfPageBox::Media, tavproof::PdfPageBox::Trim}) {
                const auto geometry = document.PageGeometry(page, box);
                Require(std::isfinite(geometry.box.Width()) && geometry.box.Width() > 0 && geometry.box.Height() > 0,
                        "a page box without area");
                Require(geometry.PixelWidth(2400) <= (uint64_t(1) << 31) && geometry.PixelHeight(2400) <= (uint64_t(1) << 31),
                        "a page size beyond the cap");
            }
            CheckInks(document.PageInks(page));
        }
        document.CmykOutputIntentProfile();
    } catch (const tavproof::ToolError& error) {
        if (Trace()) std::fprintf(stderr, "rejected: %s\n", error.what());
        return;
    }
    // The repairs, on a document of their own, written to memory.
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("fuzz.pdf", bytes.data(), bytes.size());
        const auto copy = tavproof::RepairForGhostscript(pdf);
        for (const auto& [alias, original] : copy.aliases)
            Require(!tavproof::NeedsPlateAlias(alias) && tavproof::NeedsPlateAlias(original), "an alias that does not help");
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.setPreserveEncryption(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.write();
    } catch (const std::exception& error) {
        if (Trace()) std::fprintf(stderr, "copy not written: %s\n", error.what());
    }
}

void Program(std::string_view text) {
    const auto rewritten = tavproof::PlainDecimalProgram(text);
    std::optional<tavproof::CalculatorProgram> program, plain;
    try {
        program = tavproof::CalculatorProgram::Compile(text);
    } catch (const tavproof::PdfFunctionError& error) {
        if (Trace()) std::fprintf(stderr, "rejected: %s\n", error.what());
    }
    if (rewritten) {
        try {
            plain = tavproof::CalculatorProgram::Compile(*rewritten);
        } catch (const tavproof::PdfFunctionError&) {
        }
        Require(program.has_value() == plain.has_value(), "rewriting the exponents changed whether a program compiles");
    }
    if (!program) return;
    for (const double input : {0.0, 0.5, 1.0}) {
        std::vector<double> out, plainOut;
        bool failed = false, plainFailed = false;
        try {
            out = program->Run({input, 1 - input}, 2);
        } catch (const tavproof::PdfFunctionError&) {
            failed = true;
        }
        for (const double value : out) Require(std::isfinite(value), "a result that is not finite");
        if (!plain) continue;
        try {
            plainOut = plain->Run({input, 1 - input}, 2);
        } catch (const tavproof::PdfFunctionError&) {
            plainFailed = true;
        }
        Require(failed == plainFailed, "rewriting the exponents changed whether a program fails");
        for (size_t i = 0; i < out.size() && i < plainOut.size(); ++i)
            Require(out[i] == plainOut[i] || std::fabs(out[i] - plainOut[i]) <= 1e-9 * std::fabs(out[i]),
                    "rewriting the exponents changed a result");
    }
}

std::string PdfAround(std::string_view body) {
    const std::string content = "/S cs 1 scn 0 0 5 5 re f /O cs 1 scn /F Do /Sh sh";
    const std::string objects[] = {
        std::string(body),
        "<< /Type /Catalog /Pages 3 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 10 10] /Resources << /ColorSpace << /S [/Separation /Fuzz "
        "/DeviceCMYK 1 0 R] /O 1 0 R >> /XObject << /F 1 0 R >> /Shading << /Sh 1 0 R >> >> /Contents 5 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < 5; ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 6\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size 6 /Root 2 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: Document(std::string(rest)); break;
    case 1: Program(rest); break;
    case 2: Document(PdfAround(rest)); break;
    }
    return 0;
}
