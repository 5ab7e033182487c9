// The sample PDF of --write-sample-pdf: a small label with two spot inks (one opaque)
// overprinting process artwork; the same bytes every run.
#pragma once

#include <string>

namespace tavproof {

// The spot ink the sample paints as an opaque ink (its solidity cannot come from the file).
constexpr const char* kSampleOpaqueInk = "Silver Opaque";
constexpr double kSampleOpaqueSolidity = 0.9;

// The sample's bytes.
std::string SamplePdfBytes();
// Writes them to `path` (replacing it); throws ToolError naming the path.
void WriteSamplePdf(const std::string& path);

}  // namespace tavproof
