// PDF functions as tint transforms use them: sampled (type 0), exponential (type 2),
// stitching (type 3) and the PostScript calculator (type 4). Everything comes from a hostile
// file, so each is checked when read and bounded when run (sample count, nesting, the
// calculator's program size, stack, depth and steps).
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_calculator.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavproof {

class PdfFunction {
public:
    virtual ~PdfFunction() = default;
    size_t Inputs() const { return domain_.size() / 2; }
    size_t Outputs() const { return outputs_; }
    // Inputs clipped to the domain, outputs to the range (where there is one). Throws
    // PdfFunctionError when `inputs` has the wrong count or the function fails.
    std::vector<double> Evaluate(const std::vector<double>& inputs) const;

protected:
    PdfFunction(std::vector<double> domain, std::vector<double> range)
        : domain_(std::move(domain)), range_(std::move(range)), outputs_(range_.size() / 2) {}
    virtual std::vector<double> Compute(const std::vector<double>& inputs) const = 0;
    std::vector<double> domain_;  // 2 per input
    std::vector<double> range_;   // 2 per output, or empty
    size_t outputs_ = 0;
};

// Reads a function dictionary or stream; `depth` counts stitching levels (bounded, so that
// an object cycle ends). Throws PdfFunctionError.
std::unique_ptr<PdfFunction> ReadPdfFunction(QPDFObjectHandle object, int depth = 0);

}  // namespace tavproof
