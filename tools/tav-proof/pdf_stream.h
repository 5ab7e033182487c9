// Reading a PDF stream's decoded data with a bound, so that a few kilobytes of compressed
// data cannot expand into gigabytes.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <optional>
#include <string>

namespace tavproof {

// Largest decoded stream the reader takes (content streams, type 4 programs, samples, profiles).
constexpr size_t kMaxPdfStreamBytes = size_t(256) << 20;

// The stream's data with the standard filters removed; empty when a filter cannot be
// decoded or the data is damaged. Throws PdfStreamTooLarge beyond `limit` bytes.
std::optional<std::string> ReadPdfStream(QPDFObjectHandle stream, size_t limit = kMaxPdfStreamBytes);

struct PdfStreamTooLarge {
    size_t limit;
};

}  // namespace tavproof
