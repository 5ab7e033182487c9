/*
 * Turns ink statistics into text: a padded table for people, JSON for programs, with the probe
 * readings only in the JSON. ReportText gathers its cells as strings, measures each column and
 * then pads. ReportJson appends piece by piece, leaving quoting to JsonString and decimals to
 * JsonNumber, and ReportJsonDocument wraps the resulting objects. Both forms look plates up by
 * index, so the statistics must hold an entry for each of the report's plates, in the same order.
 */
#include "ink_report.h"

#include <algorithm>
#include <cstdio>

#include "ink_name.h"

namespace tavproof {

namespace {

// The buffer bounds the text: snprintf cuts a longer number at 63 characters instead of writing
// past the end.
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Columns padded to their widest cell; names of any length keep the table straight.
std::string Pad(const std::string& text, size_t width) {
    // The size test must come before the subtraction: width is unsigned, so a longer text would
    // wrap to a huge count of blanks.
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}
std::string PadLeft(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The length of the UTF-8 sequence starting at `at`, or 0 when it is not valid UTF-8.
size_t Utf8Length(const std::string& text, size_t at) {
    // Bytes are read as unsigned, since a plain char may be negative from 0x80 up and would spoil
    // the comparisons and shifts.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    // The smallest code point that needs this length; anything below it is an overlong spelling.
    uint32_t minimum = 0, code = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xe0) == 0xc0) length = 2, minimum = 0x80, code = lead & 0x1f;
    else if ((lead & 0xf0) == 0xe0) length = 3, minimum = 0x800, code = lead & 0x0f;
    else if ((lead & 0xf8) == 0xf0) length = 4, minimum = 0x10000, code = lead & 0x07;
    else return 0;
    // A sequence cut off by the end of the text counts as invalid, which also keeps the loop below
    // inside the string.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        // Each continuation byte must look like 10xxxxxx and adds six bits: C3 A9 gives 3 << 6 |
        // 0x29 = 0xE9.
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
        code = code << 6 | (byte(at + i) & 0x3f);
    }
    // Rejects overlong forms (C0 AF decodes to 0x2F, below 0x80), values past the last Unicode
    // code point, and the surrogates, which UTF-8 may not encode.
    if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return length;
}

// Fixed decimals keep the digits uniform. A small negative value such as -0.00001 rounds to
// "-0.0000", which is replaced by "0.0000" so that no signed zero reaches the reader.
std::string JsonNumber(double value, int decimals = 4) {
    std::string text = Fixed(value, decimals);
    if (text == "-" + Fixed(0, decimals)) text = Fixed(0, decimals);
    return text;
}

}  // namespace

// Walks the text one UTF-8 sequence at a time. Whole sequences are copied and advance by their
// length; escaped bytes fall through to the single step at the end of the loop, so a broken
// sequence is retried from its next byte.
std::string JsonString(const std::string& text) {
    std::string json = "\"";
    char escape[8];
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = Utf8Length(text, i);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += char(c);
        } else if (c < 0x20 || c == 0x7f || length == 0) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            json += escape;
        } else {
            json.append(text, i, length);
            i += length;
            continue;
        }
        ++i;
    }
    return json + "\"";
}

std::string ReportText(const PageReport& report) {
    const InkStatistics& stats = report.statistics;
    std::string text = "Ink coverage of " + report.input;
    // Page 0 stands for an input without pages, so the heading leaves the page out.
    if (report.page) text += ", page " + std::to_string(report.page);
    text += " (" + std::to_string(stats.width) + " x " + std::to_string(stats.height) +
            " pixels; nominal plate values):\n";

    const std::vector<std::string> heading = {"ink", "definition", "from", "touches", "mean", "max"};
    std::vector<std::vector<std::string>> rows = {heading};
    for (size_t p = 0; p < report.plates.size(); ++p) {
        const ProofPlate& plate = report.plates[p];
        // Spot names appear in the spelling the ink options read back, so a user can copy one from
        // the table; the JSON form keeps the exact name instead.
        rows.push_back({plate.process ? plate.name : SpellSpotName(plate.name), plate.definition, plate.source.empty() ? "-" : plate.source,
                        Fixed(stats.TouchedPercent(p), 1) + " %", Fixed(stats.MeanPercent(p), 1) + " %",
                        Fixed(stats.MaxPercent(p), 1) + " %"});
    }
    // The heading is a row too, so a column is never narrower than its title.
    std::vector<size_t> widths(heading.size(), 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    for (const auto& row : rows) {
        std::string line = "  ";
        // The first three columns are words and align left; the percentages align right so that
        // their decimal points line up.
        for (size_t c = 0; c < row.size(); ++c)
            line += (c ? "  " : "") + (c < 3 ? Pad(row[c], widths[c]) : PadLeft(row[c], widths[c]));
        while (line.ends_with(' ')) line.pop_back();
        text += line + "\n";
    }
    // A whole limit prints without decimals (300), another with one (320.5). The position counts
    // pixels from 0.
    text += "Total area coverage: max " + Fixed(stats.TacMaxPercent(), 1) + " % at " + std::to_string(stats.tacMaxX) +
            "," + std::to_string(stats.tacMaxY) + "; " + Fixed(stats.OverLimitPercent(), 2) +
            " % of the page above the limit of " + Fixed(stats.tacLimit, stats.tacLimit == int(stats.tacLimit) ? 0 : 1) +
            " % (" + std::to_string(stats.overLimit) + " pixels)\n";
    return text;
}

std::string ReportJson(const PageReport& report) {
    const InkStatistics& stats = report.statistics;
    std::string json = "{\n";
    json += "  \"input\": " + JsonString(report.input) + ",\n";
    json += "  \"page\": " + (report.page ? std::to_string(report.page) : std::string("null")) + ",\n";
    json += "  \"width\": " + std::to_string(stats.width) + ",\n";
    json += "  \"height\": " + std::to_string(stats.height) + ",\n";
    json += "  \"inks\": [";
    for (size_t p = 0; p < report.plates.size(); ++p) {
        const ProofPlate& plate = report.plates[p];
        // The comma goes before each element but the first, so the list never ends in one. A
        // process ink has null for its definition, although the table prints that field for it.
        json += std::string(p ? "," : "") + "\n    {\"name\": " + JsonString(plate.name) +
                ", \"kind\": " + (plate.process ? "\"process\"" : "\"spot\"") +
                ", \"definition\": " + (plate.process ? std::string("null") : JsonString(plate.definition)) +
                ", \"source\": " + (plate.source.empty() ? std::string("null") : JsonString(plate.source)) +
                ", \"touchedPercent\": " + JsonNumber(stats.TouchedPercent(p)) +
                ", \"meanPercent\": " + JsonNumber(stats.MeanPercent(p)) +
                ", \"maxPercent\": " + JsonNumber(stats.MaxPercent(p)) + "}";
    }
    // An empty list closes on the same line as "[]"; otherwise the bracket goes on a line of its
    // own.
    json += report.plates.empty() ? "],\n" : "\n  ],\n";
    json += "  \"tac\": {\"maxPercent\": " + JsonNumber(stats.TacMaxPercent()) + ", \"maxAt\": {\"x\": " +
            std::to_string(stats.tacMaxX) + ", \"y\": " + std::to_string(stats.tacMaxY) +
            "}, \"limitPercent\": " + JsonNumber(stats.tacLimit) +
            ", \"overLimitPercent\": " + JsonNumber(stats.OverLimitPercent()) +
            ", \"overLimitPixels\": " + std::to_string(stats.overLimit) + "},\n";
    json += "  \"probes\": [";
    for (size_t i = 0; i < report.probes.size(); ++i) {
        const ProbeReading& probe = report.probes[i];
        json += std::string(i ? "," : "") + "\n    {\"probe\": " + JsonString(probe.text) +
                ", \"x\": " + std::to_string(probe.pixel.x) + ", \"y\": " + std::to_string(probe.pixel.y) +
                ", \"plates\": {";
        // Readings pair with plates by index, and the shorter of the two lists ends the loop, so a
        // probe with fewer values is never read past its end.
        for (size_t p = 0; p < report.plates.size() && p < probe.platePercent.size(); ++p)
            json += std::string(p ? ", " : "") + JsonString(report.plates[p].name) + ": " +
                    JsonNumber(probe.platePercent[p]);
        json += "}, \"tacPercent\": " + JsonNumber(probe.tacPercent) + ", \"lab\": ";
        // Lab is optional: a probe without it still carries the key, with null, so the object's
        // shape stays the same.
        if (probe.lab)
            json += "[" + JsonNumber((*probe.lab)[0]) + ", " + JsonNumber((*probe.lab)[1]) + ", " +
                    JsonNumber((*probe.lab)[2]) + "]";
        else
            json += "null";
        json += ", \"output\": [";
        // Output samples are written as stored, as integers and not as percentages.
        for (size_t c = 0; c < probe.output.size(); ++c) json += (c ? ", " : "") + std::to_string(probe.output[c]);
        json += "]}";
    }
    json += report.probes.empty() ? "]\n" : "\n  ]\n";
    return json + "}";
}

std::string ReportJsonDocument(const std::vector<PageReport>& pages, bool asArray) {
    // Only a single page with asArray false is written as a bare object. No pages at all give an
    // empty array, whatever asArray says.
    if (!asArray && pages.size() == 1) return ReportJson(pages.front()) + "\n";
    std::string json = "[";
    for (size_t i = 0; i < pages.size(); ++i) json += std::string(i ? ",\n" : "\n") + ReportJson(pages[i]);
    return json + "\n]\n";
}

}  // namespace tavproof
