#include "pdf_sample.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>

#include "output_target.h"
#include "tool_error.h"

namespace tavproof {
namespace {

// A circle of radius r around (x, y) from four Bézier arcs.
std::string Circle(double x, double y, double r) {
    const double k = 0.5523 * r;
    char path[512];
    std::snprintf(path, sizeof path,
                  "%.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c "
                  "%.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c h\n",
                  x + r, y, x + r, y + k, x + k, y + r, x, y + r, x - k, y + r, x - r, y + k, x - r, y, x - r, y - k,
                  x - k, y - r, x, y - r, x + k, y - r, x + r, y - k, x + r, y);
    return path;
}

// A 4 x 2.5 inch label: a pale process panel with a magenta-yellow band, black frame, rules
// and bar code; a gold badge and a band of its 40% tint overprinting all of it; an opaque
// silver panel overprinting the bar code and the band, so that the black shows only where
// the proof treats silver as transparent.
std::string LabelContent() {
    std::string content;
    content += "% process artwork\n";
    content += "0.22 0.04 0 0 k 0 0 288 180 re f\n";
    content += "0 0.75 0.9 0 k 0 62 288 38 re f\n";
    content += "0 0 0 1 k\n";
    for (int bar = 0; bar < 14; ++bar) {
        char line[64];
        const double x = 196 + bar * 5.5, width = (bar % 3 == 0) ? 3.0 : 1.5;
        std::snprintf(line, sizeof line, "%.2f 18 %.2f 36 re f\n", x, width);
        content += line;
    }
    content += "0 0 0 1 K 3 w 8 8 272 164 re S\n";
    content += "% spot inks, overprinting\n";
    content += "/Overprint gs\n";
    content += "/Gold cs 1 scn\n" + Circle(84, 92, 58) + "f\n";
    content += "0.4 scn 16 146 256 18 re f\n";
    content += "/Silver cs 1 scn 186 30 86 58 re f\n";
    content += "% black rules over the gold badge, overprinting it\n";
    content += "0 0 0 1 k 44 84 80 5 re f 44 96 80 5 re f 56 108 56 3 re f\n";
    return content;
}

}  // namespace

std::string SamplePdfBytes() {
    QPDF pdf;
    pdf.emptyPDF();
    pdf.setSuppressWarnings(true);
    QPDFObjectHandle gold = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "[/Separation /Label#20Gold [/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-128 127 -128 127] >>]"
        " << /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [72 6 62] /N 1 >>]"));
    QPDFObjectHandle silver = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "[/Separation /Silver#20Opaque /DeviceCMYK"
        " << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.22 0.16 0.14 0.28] /N 1 >>]"));
    QPDFObjectHandle overprint =
        QPDFObjectHandle::parse("<< /Type /ExtGState /OP true /op true /OPM 1 >>");
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle spaces = QPDFObjectHandle::newDictionary();
    spaces.replaceKey("/Gold", gold);
    spaces.replaceKey("/Silver", silver);
    resources.replaceKey("/ColorSpace", spaces);
    QPDFObjectHandle states = QPDFObjectHandle::newDictionary();
    states.replaceKey("/Overprint", overprint);
    resources.replaceKey("/ExtGState", states);
    QPDFObjectHandle page = QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 288 180] /TrimBox [0 0 288 180] >>");
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, LabelContent()));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);

    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // No time in the file: the /ID is a hash of the content, and qpdf writes no dates.
    writer.setDeterministicID(true);
    // Left uncompressed: the bytes do not depend on the zlib at hand, and the content stays readable.
    writer.setCompressStreams(false);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

void WriteSamplePdf(const std::string& path) {
    std::string bytes;
    try {
        bytes = SamplePdfBytes();
    } catch (const std::exception& error) {
        throw RunError(path + ": cannot make the sample PDF (" + std::string(error.what()) + ")");
    }
    OutputTarget target("--write-sample-pdf", path);
    target.Open();
    target.Write(bytes.data(), bytes.size());
    target.Commit();
}

}  // namespace tavproof
