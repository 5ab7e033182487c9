// The sample PDF of --write-sample-pdf: a small label with two spot inks (one opaque)
// overprinting process artwork; the same bytes every run.
#pragma once

#include <string>

namespace tavproof {

// The sample's spot inks, in the order its content selects them. The silver is meant to be
// proofed as an opaque ink (a PDF cannot say how opaque an ink is): --ink 'Silver Opaque=@0.9'.
constexpr const char* kSampleTransparentInk = "Label Gold";
constexpr const char* kSampleOpaqueInk = "Silver Opaque";
constexpr double kSampleOpaqueSolidity = 0.9;

// The sample's bytes.
std::string SamplePdfBytes();
// Writes them to `path` through an OutputTarget (a whole file or none); throws ToolError.
void WriteSamplePdf(const std::string& path);

}  // namespace tavproof
