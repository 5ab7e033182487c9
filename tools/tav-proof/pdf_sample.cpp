#include "pdf_sample.h"

#include "tool_error.h"

namespace tavproof {

std::string SamplePdfBytes() { throw RunError("--write-sample-pdf: the sample PDF is not done yet"); }

void WriteSamplePdf(const std::string& path) { throw RunError(path + ": the sample PDF is not done yet"); }

}  // namespace tavproof
