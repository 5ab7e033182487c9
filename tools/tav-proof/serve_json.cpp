/*
 * Writes texts and numbers as JSON values. JsonString walks the bytes and copies each sequence
 * that Utf8Length accepts as a whole, while quotes, backslashes and control bytes are escaped.
 * Each step moves on by at least one byte, so the walk ends for any input. Nothing is kept between
 * calls.
 */
#include "serve_json.h"

#include <cmath>
#include <cstdint>

namespace tavproof {

namespace {

// Bytes of a valid UTF-8 sequence starting at `at`, or 0 when there is none.
size_t Utf8Length(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) length = 2, code = lead & 0x1f;
    else if (lead >= 0xe0 && lead <= 0xef) length = 3, code = lead & 0x0f;
    else if (lead >= 0xf0 && lead <= 0xf4) length = 4, code = lead & 0x07;
    else return 0;
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3f);
    }
    // E0 80 80 would decode to 0, below the 0x800 where three-byte sequences start, so it is
    // refused as overlong. Surrogates and codes past 10FFFF are not valid UTF-8 either.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    char escape[8];
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            if (const size_t length = Utf8Length(text, i)) {
                json.append(text.substr(i, length));
                i += length;
            } else {
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                json += escape;
                ++i;
            }
            continue;
        }
        if (c == '"' || c == '\\') {
            json += '\\';
            json += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            json += escape;
        } else {
            json += char(c);
        }
        ++i;
    }
    return json + "\"";
}

std::string JsonNumber(double value, int digits) {
    if (!std::isfinite(value)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

}  // namespace tavproof
