// PDF functions as tint transforms use them: sampled (type 0), exponential (type 2),
// stitching (type 3) and the PostScript calculator (type 4). Everything comes from a hostile
// file, so each is checked when read and bounded when run (sample count, nesting, the
// calculator's program size, stack, depth and steps).
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavproof {

// A function that cannot be read or evaluated; the message is a phrase ("sampled function:
// 3 samples for a 2 x 2 grid").
class PdfFunctionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

// Bounds of the calculator.
constexpr size_t kMaxCalculatorProgramBytes = 64 * 1024;
constexpr size_t kMaxCalculatorStack = 1000;
constexpr int kMaxCalculatorNesting = 64;
constexpr size_t kMaxCalculatorSteps = 1000000;

// A type 4 program compiled once and run on many inputs.
class CalculatorProgram {
public:
    // Throws PdfFunctionError for a program that is not a calculator program: outside braces,
    // an unknown operator, a procedure that is not the operand of if/ifelse, beyond the bounds.
    static CalculatorProgram Compile(std::string_view text);
    // Pushes the inputs, runs, and answers the top `outputs` numbers (bottom first). Throws
    // PdfFunctionError on a type error, stack under- or overflow, a bad operand, too many steps.
    std::vector<double> Run(const std::vector<double>& inputs, size_t outputs) const;

    struct Instruction;

private:
    std::shared_ptr<const std::vector<Instruction>> code_;
};

// The program with every number written with an exponent (1e-1, 2.5E3) rewritten as a plain
// decimal of the same value; empty when there is none (the program is left as it is).
std::optional<std::string> PlainDecimalProgram(std::string_view text);

}  // namespace tavproof
