/*
 * Collects a stream's decoded bytes in a string through a qpdf pipeline end that refuses to grow
 * past the limit.
 */
#include "pdf_stream.h"

#include <qpdf/Pipeline.hh>

namespace tavproof {
namespace {

class BoundedString : public Pipeline {
public:
    BoundedString(std::string& out, size_t limit) : Pipeline("bounded string", nullptr), out_(out), limit_(limit) {}
    void write(unsigned char const* data, size_t length) override {
        // The stored size never exceeds the limit, so the subtraction cannot wrap; an addition
        // could overflow.
        if (length > limit_ - out_.size()) throw PdfStreamTooLarge{limit_};
        out_.append(reinterpret_cast<const char*>(data), length);
    }
    void finish() override {}

private:
    std::string& out_;
    size_t limit_;
};

}  // namespace

std::optional<std::string> ReadPdfStream(QPDFObjectHandle stream, size_t limit) {
    if (!stream.isStream()) return std::nullopt;
    std::string data;
    BoundedString sink(data, limit);
    // Stays false when qpdf passes the data on still encoded, which must not be returned as
    // decoded.
    bool attempted = false;
    try {
        // Specialized: Flate, LZW, ASCIIHex, ASCII85 and RunLength; image codecs are not needed here.
        if (!stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true, false) || !attempted)
            return std::nullopt;
    } catch (const PdfStreamTooLarge&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return data;
}

}  // namespace tavproof
