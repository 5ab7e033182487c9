// The ink statistics of a proof as the user reads them: a table for the terminal
// (--report) and a JSON object for programs (--report-json), with the densitometer
// readings of --probe beside them.
#pragma once

#include <string>
#include <vector>

#include "ink_statistics.h"
#include "probe.h"

namespace tavproof {

// What one proofed page reports.
struct PageReport {
    std::string input;   // the input's name, for the heading
    unsigned page = 0;   // PDF page number, 0 for inputs without pages
    std::vector<ProofPlate> plates;
    InkStatistics statistics;
    std::vector<ProbeReading> probes;
};

// The table: one line per plate, then the TAC line.
std::string ReportText(const PageReport& report);
// One page as a JSON object (see the README for its shape), without a final newline.
std::string ReportJson(const PageReport& report);
// Several pages as a JSON array of those objects, one page alone as its object; ends in a newline.
std::string ReportJsonDocument(const std::vector<PageReport>& pages, bool asArray);

// A JSON string literal of text: UTF-8 kept, every byte that is not part of valid UTF-8
// written as the code point of the same number.
std::string JsonString(const std::string& text);

}  // namespace tavproof
