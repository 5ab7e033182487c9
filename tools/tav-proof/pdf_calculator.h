// The PostScript calculator of type 4 functions, on its own (no PDF objects): a small stack
// machine over a hostile program, bounded in program size, stack, nesting and steps.
#pragma once

#include <cstddef>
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
