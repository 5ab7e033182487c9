// The PostScript calculator of type 4 functions: a program of numbers, booleans, operators
// and { } procedures as operands of if and ifelse, run on a bounded stack of typed values.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <system_error>
#include <unordered_map>

#include "pdf_calculator.h"

namespace tavproof {

// The operations an Instruction can carry. The first five use data held in the instruction itself,
// a constant or compiled procedures; the rest work on the stack alone, so a new plain operator
// needs an entry here, a word in Operators() and a case in Step.
enum class CalculatorOp {
    PushInt, PushReal, PushBool, If, IfElse,
    Abs, Add, Atan, Ceiling, Cos, Cvi, Cvr, Div, Exp, Floor, Idiv, Ln, Log, Mod, Mul, Neg, Round, Sin, Sqrt, Sub,
    Truncate, And, Bitshift, Eq, Ge, Gt, Le, Lt, Ne, Not, Or, Xor, Copy, Dup, Exch, Index, Pop, Roll,
};

// One compiled step. `integer` serves PushInt and, as 0 or 1, PushBool; `real` serves PushReal;
// `then` belongs to If and IfElse, `otherwise` to IfElse. Procedures are held by value, so a
// program is a tree that owns its blocks.
struct CalculatorProgram::Instruction {
    CalculatorOp op;
    int64_t integer = 0;
    double real = 0;
    std::vector<Instruction> then, otherwise;
};

namespace {

using Op = CalculatorOp;
using Instruction = CalculatorProgram::Instruction;

// Maps an operator's word to its operation. The words true, false, if and ifelse are absent
// because CompileBlock handles them before it looks here. The string_view keys point at literals,
// so they stay valid.
const std::unordered_map<std::string_view, Op>& Operators() {
    static const std::unordered_map<std::string_view, Op> operators = {
        {"abs", Op::Abs},       {"add", Op::Add},     {"atan", Op::Atan},   {"ceiling", Op::Ceiling},
        {"cos", Op::Cos},       {"cvi", Op::Cvi},     {"cvr", Op::Cvr},     {"div", Op::Div},
        {"exp", Op::Exp},       {"floor", Op::Floor}, {"idiv", Op::Idiv},   {"ln", Op::Ln},
        {"log", Op::Log},       {"mod", Op::Mod},     {"mul", Op::Mul},     {"neg", Op::Neg},
        {"round", Op::Round},   {"sin", Op::Sin},     {"sqrt", Op::Sqrt},   {"sub", Op::Sub},
        {"truncate", Op::Truncate}, {"and", Op::And}, {"bitshift", Op::Bitshift}, {"eq", Op::Eq},
        {"ge", Op::Ge},         {"gt", Op::Gt},       {"le", Op::Le},       {"lt", Op::Lt},
        {"ne", Op::Ne},         {"not", Op::Not},     {"or", Op::Or},       {"xor", Op::Xor},
        {"copy", Op::Copy},     {"dup", Op::Dup},     {"exch", Op::Exch},   {"index", Op::Index},
        {"pop", Op::Pop},       {"roll", Op::Roll},
    };
    return operators;
}

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }
bool IsDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}

// A piece of the program text. `text` is a view into the source and is left empty for End, so a
// token must not outlive the string given to Tokens.
struct Token {
    enum Kind { End, Open, Close, Word } kind = End;
    std::string_view text;
    size_t offset = 0;
};

// Cuts the program into braces and words, skipping white space and comments. At the end of the
// text Next() keeps answering End, so a caller may ask again.
class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}
    Token Next() {
        while (at_ < text_.size()) {
            if (IsWhite(text_[at_])) {
                ++at_;
            } else if (text_[at_] == '%') {
                while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
            } else {
                break;
            }
        }
        Token token;
        token.offset = at_;
        if (at_ >= text_.size()) return token;
        const char c = text_[at_];
        if (c == '{' || c == '}') {
            token.kind = c == '{' ? Token::Open : Token::Close;
            token.text = text_.substr(at_++, 1);
            return token;
        }
        // Braces are taken above and comments skipped, so what fails here is a string, array or
        // name delimiter: ( ) < > [ ] or /.
        if (IsDelimiter(c)) throw PdfFunctionError(std::string("calculator function: '") + c + "' is not allowed");
        const size_t start = at_;
        while (at_ < text_.size() && !IsWhite(text_[at_]) && !IsDelimiter(text_[at_])) ++at_;
        token.kind = Token::Word;
        token.text = text_.substr(start, at_ - start);
        return token;
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

// A PostScript decimal number: [+-] digits [. digits] [(e|E) [+-] digits], at least one
// digit before the exponent. Answers false for anything else (radix numbers are not calculator numbers).
struct Number {
    bool isInteger = false;
    bool hasExponent = false;
    int64_t integer = 0;
    double real = 0;
};

// Checks the whole word against the grammar by hand, then lets from_chars compute the value.
// `number` is meaningful only when the answer is true; a failed call may already have set its
// hasExponent.
bool ParseNumber(std::string_view text, Number& number) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    bool point = false;
    if (i < text.size() && text[i] == '.') {
        point = true;
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    // Turns away "", "-" and ".", while "5." and ".5" pass with one digit. It also guarantees that
    // text[0] exists further down.
    if (digits == 0) return false;
    bool exponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        exponent = true;
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponentDigits = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    if (i != text.size()) return false;
    number.hasExponent = exponent;
    // strtod-style parsing without locale: from_chars does not take a leading '+'.
    const std::string_view unsigned_ = text[0] == '+' ? text.substr(1) : text;
    double value = 0;
    const auto result = std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is not a usable number.
        const bool negativeExponent = unsigned_.find("e-") != std::string_view::npos || unsigned_.find("E-") != std::string_view::npos;
        // 1e-400 is too small for a double and becomes 0, while 1e400 makes the call fail.
        if (!negativeExponent) return false;
        value = 0;
    } else if (result.ec != std::errc()) {
        return false;
    }
    number.real = value;
    // A whole number stays an integer up to 2147483647 in size; 3000000000 becomes a real, as do
    // "4.0" and "4e0" because of how they are written.
    if (!point && !exponent && std::fabs(value) <= double(std::numeric_limits<int32_t>::max())) {
        number.isInteger = true;
        number.integer = int64_t(value);
    }
    return true;
}

// Compiles tokens up to the closing brace of this block, whose opening brace the caller has
// already read. A nested brace recurses with depth + 1, while `count` is one counter shared by the
// whole program. The depth bound limits this recursion and also that of Machine::Run, which
// descends through the same blocks. `inner` tells whether the block must end with a brace or with
// the text.
std::vector<Instruction> CompileBlock(Tokens& tokens, int depth, size_t& count, bool inner) {
    if (depth > kMaxCalculatorNesting) throw PdfFunctionError("calculator function: procedures nested too deep");
    std::vector<Instruction> code;
    std::vector<std::vector<Instruction>> pending;  // procedures waiting for if / ifelse
    for (;;) {
        const Token token = tokens.Next();
        if (++count > kMaxCalculatorProgramBytes) throw PdfFunctionError("calculator function: the program is too long");
        if (token.kind == Token::End) {
            if (inner) throw PdfFunctionError("calculator function: a '{' is not closed");
            break;
        }
        if (token.kind == Token::Close) {
            if (!inner) throw PdfFunctionError("calculator function: a '}' without '{'");
            break;
        }
        if (token.kind == Token::Open) {
            pending.push_back(CompileBlock(tokens, depth + 1, count, true));
            if (pending.size() > 2) throw PdfFunctionError("calculator function: a procedure that is not an operand of if or ifelse");
            continue;
        }
        Instruction instruction{};
        Number number;
        if (token.text == "if" || token.text == "ifelse") {
            const size_t needed = token.text == "if" ? 1 : 2;
            if (pending.size() != needed)
                throw PdfFunctionError("calculator function: " + std::string(token.text) + " without its procedure" +
                                       (needed == 2 ? "s" : ""));
            instruction.op = needed == 1 ? Op::If : Op::IfElse;
            // In source order the first procedure is the true branch and the second the false one.
            instruction.then = std::move(pending[0]);
            if (needed == 2) instruction.otherwise = std::move(pending[1]);
            pending.clear();
            code.push_back(std::move(instruction));
            continue;
        }
        // A procedure must stand directly before its if or ifelse; a word in between, as in "{ 1 }
        // 2 if", ends here.
        if (!pending.empty()) throw PdfFunctionError("calculator function: a procedure that is not an operand of if or ifelse");
        if (token.text == "true" || token.text == "false") {
            instruction.op = Op::PushBool;
            instruction.integer = token.text == "true";
        } else if (ParseNumber(token.text, number)) {
            instruction.op = number.isInteger ? Op::PushInt : Op::PushReal;
            instruction.integer = number.integer;
            instruction.real = number.real;
        } else {
            const auto found = Operators().find(token.text);
            if (found == Operators().end())
                throw PdfFunctionError("calculator function: '" + std::string(token.text.substr(0, 40)) + "' is not an operator");
            instruction.op = found->second;
        }
        code.push_back(std::move(instruction));
    }
    if (!pending.empty()) throw PdfFunctionError("calculator function: a procedure that is not an operand of if or ifelse");
    return code;
}

// A typed stack entry. PostScript tells integers, reals and booleans apart, so the kind decides
// which operators accept a value and which field holds it.
struct Value {
    enum Kind : uint8_t { Int, Real, Bool } kind = Int;
    int64_t integer = 0;  // Int (within int32) and Bool
    double real = 0;
    // Not for booleans, for which it would answer 0; callers rule them out first, by PopNumber or
    // by testing the kind.
    double Number() const { return kind == Int ? double(integer) : real; }
};

Value MakeInt(int64_t v) { return Value{Value::Int, v, 0}; }
Value MakeReal(double v) { return Value{Value::Real, 0, v}; }
Value MakeBool(bool v) { return Value{Value::Bool, v ? 1 : 0, 0}; }
// An integer result beyond 32 bits becomes a real, as PostScript does.
Value IntOrReal(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return MakeReal(double(v));
    return MakeInt(v);
}

[[noreturn]] void Fail(const char* what) { throw PdfFunctionError(std::string("calculator function: ") + what); }

// Runs compiled code on a stack of its own. Take { dup 0.5 gt { pop 1 } if } with the input 0.8:
// dup gives 0.8 0.8, the comparison leaves 0.8 true, if pops the boolean, and its procedure
// replaces 0.8 by 1. Stack and step count are not reset between calls of Run, so a Machine serves
// one evaluation.
class Machine {
public:
    void Push(Value v) {
        if (stack_.size() >= kMaxCalculatorStack) Fail("stack overflow");
        stack_.push_back(v);
    }
    Value Pop() {
        if (stack_.empty()) Fail("stack underflow");
        const Value v = stack_.back();
        stack_.pop_back();
        return v;
    }
    Value PopNumber() {
        const Value v = Pop();
        if (v.kind == Value::Bool) Fail("a boolean where a number is needed");
        return v;
    }
    // A real is refused even when it is whole: 4.0 does not stand in for 4.
    int64_t PopInt() {
        const Value v = Pop();
        if (v.kind != Value::Int) Fail("a non-integer where an integer is needed");
        return v.integer;
    }
    // Stops infinity and NaN where they arise, for operators that can overflow from finite
    // operands.
    double Real(double v) {
        if (!std::isfinite(v)) Fail("a result that is not finite");
        return v;
    }

    // Run and Step call each other for the procedures of if and ifelse. Steps in those count
    // towards the same total, and the stack is shared, so a procedure sees and changes the values
    // of the code around it.
    void Run(const std::vector<Instruction>& code) {
        for (const Instruction& in : code) {
            if (++steps_ > kMaxCalculatorSteps) Fail("the program runs too long");
            Step(in);
        }
    }

    const std::vector<Value>& Stack() const { return stack_; }

private:
    void Step(const Instruction& in) {
        switch (in.op) {
        case Op::PushInt: Push(MakeInt(in.integer)); break;
        case Op::PushReal: Push(MakeReal(in.real)); break;
        case Op::PushBool: Push(MakeBool(in.integer != 0)); break;
        case Op::If: {
            const Value condition = Pop();
            if (condition.kind != Value::Bool) Fail("if without a boolean");
            if (condition.integer) Run(in.then);
            break;
        }
        case Op::IfElse: {
            const Value condition = Pop();
            if (condition.kind != Value::Bool) Fail("ifelse without a boolean");
            Run(condition.integer ? in.then : in.otherwise);
            break;
        }
        case Op::Abs: {
            const Value a = PopNumber();
            // The 64-bit negation cannot overflow; the absolute value of -2147483648 is
            // 2147483648, which IntOrReal turns into a real.
            Push(a.kind == Value::Int ? IntOrReal(a.integer < 0 ? -a.integer : a.integer) : MakeReal(std::fabs(a.real)));
            break;
        }
        case Op::Neg: {
            const Value a = PopNumber();
            Push(a.kind == Value::Int ? IntOrReal(-a.integer) : MakeReal(-a.real));
            break;
        }
        case Op::Add: case Op::Sub: case Op::Mul: {
            // The top of the stack is the second operand, so b is popped first: "5 3 sub" gives 2.
            // The other two-operand operators follow the same order.
            const Value b = PopNumber(), a = PopNumber();
            if (a.kind == Value::Int && b.kind == Value::Int) {
                // Both operands fit 32 bits, so even their product fits in 64.
                const int64_t r = in.op == Op::Add ? a.integer + b.integer
                                : in.op == Op::Sub ? a.integer - b.integer
                                                   : a.integer * b.integer;
                Push(IntOrReal(r));
            } else {
                const double x = a.Number(), y = b.Number();
                Push(MakeReal(Real(in.op == Op::Add ? x + y : in.op == Op::Sub ? x - y : x * y)));
            }
            break;
        }
        case Op::Div: {
            const double b = PopNumber().Number(), a = PopNumber().Number();
            if (b == 0) Fail("division by zero");
            Push(MakeReal(Real(a / b)));
            break;
        }
        case Op::Idiv: case Op::Mod: {
            // -7 and 2 give -3 for idiv and -1 for mod. In 64 bits -2147483648 divided by -1 does
            // not overflow; the quotient becomes a real.
            const int64_t b = PopInt(), a = PopInt();
            if (b == 0) Fail("division by zero");
            // Both truncate toward zero; the remainder takes the sign of the dividend.
            Push(IntOrReal(in.op == Op::Idiv ? a / b : a % b));
            break;
        }
        case Op::Atan: {
            const double den = PopNumber().Number(), num = PopNumber().Number();
            if (num == 0 && den == 0) Fail("atan of 0 0");
            // atan2 answers -180 to 180 degrees, and the operator counts from 0 upward: "-1 0
            // atan" is -90 first and 270 after the shift.
            double degrees = std::atan2(num, den) * 180 / std::numbers::pi;
            if (degrees < 0) degrees += 360;
            Push(MakeReal(degrees));
            break;
        }
        case Op::Sin: Push(MakeReal(std::sin(PopNumber().Number() * std::numbers::pi / 180))); break;
        case Op::Cos: Push(MakeReal(std::cos(PopNumber().Number() * std::numbers::pi / 180))); break;
        case Op::Exp: {
            const double exponent = PopNumber().Number(), base = PopNumber().Number();
            // pow would give NaN here. A negative base with a whole exponent is accepted: "-2 3
            // exp" is -8.
            if (base < 0 && exponent != std::floor(exponent)) Fail("a negative base to a fractional power");
            if (base == 0 && exponent < 0) Fail("zero to a negative power");
            Push(MakeReal(Real(std::pow(base, exponent))));
            break;
        }
        case Op::Ln: case Op::Log: {
            const double a = PopNumber().Number();
            if (a <= 0) Fail("the logarithm of a number not above zero");
            Push(MakeReal(in.op == Op::Ln ? std::log(a) : std::log10(a)));
            break;
        }
        case Op::Sqrt: {
            const double a = PopNumber().Number();
            if (a < 0) Fail("the square root of a negative number");
            Push(MakeReal(std::sqrt(a)));
            break;
        }
        case Op::Ceiling: case Op::Floor: case Op::Round: case Op::Truncate: {
            const Value a = PopNumber();
            if (a.kind == Value::Int) {
                Push(a);
                break;
            }
            const double x = a.real;
            // PostScript rounds halves up (toward positive infinity): -2.5 round is -2.
            Push(MakeReal(in.op == Op::Ceiling ? std::ceil(x)
                          : in.op == Op::Floor  ? std::floor(x)
                          : in.op == Op::Round  ? std::floor(x + 0.5)
                                                : std::trunc(x)));
            break;
        }
        case Op::Cvi: {
            const Value a = PopNumber();
            const double t = std::trunc(a.Number());
            // The range is tested before the cast, because converting a double that does not fit
            // the integer type is undefined. Truncating comes first, so 2147483647.9 still passes
            // and -3.7 becomes -3.
            if (t < std::numeric_limits<int32_t>::min() || t > std::numeric_limits<int32_t>::max())
                Fail("cvi of a number beyond the integers");
            Push(MakeInt(int64_t(t)));
            break;
        }
        case Op::Cvr: Push(MakeReal(PopNumber().Number())); break;
        case Op::And: case Op::Or: case Op::Xor: {
            const Value b = Pop(), a = Pop();
            if (a.kind != b.kind || a.kind == Value::Real) Fail("and/or/xor need two booleans or two integers");
            const int64_t r = in.op == Op::And ? (a.integer & b.integer)
                            : in.op == Op::Or  ? (a.integer | b.integer)
                                               : (a.integer ^ b.integer);
            Push(a.kind == Value::Bool ? MakeBool(r != 0) : MakeInt(r));
            break;
        }
        case Op::Not: {
            const Value a = Pop();
            if (a.kind == Value::Real) Fail("not of a real");
            // Complement for an integer (5 gives -6), logical negation for a boolean; ~ on a
            // stored 1 would give -2, which is not false.
            Push(a.kind == Value::Bool ? MakeBool(!a.integer) : MakeInt(~a.integer));
            break;
        }
        case Op::Bitshift: {
            const int64_t shift = PopInt(), a = PopInt();
            // Works on the 32-bit pattern, so a right shift brings in zeros even for a negative
            // number: "-8 -1 bitshift" is 2147483644. Shifting 32 bits by 32 or more is undefined
            // in C++, so such shifts are answered with 0.
            const auto bits = static_cast<uint32_t>(a);
            uint32_t r = 0;
            if (shift >= 32 || shift <= -32) r = 0;
            else if (shift >= 0) r = bits << shift;
            else r = bits >> -shift;
            Push(MakeInt(static_cast<int32_t>(r)));
            break;
        }
        case Op::Eq: case Op::Ne: {
            const Value b = Pop(), a = Pop();
            bool equal = false;
            // A boolean never equals a number, and comparing them is no error. Integers and reals
            // compare by value, so "1 1.0 eq" is true.
            if ((a.kind == Value::Bool) != (b.kind == Value::Bool)) equal = false;
            else if (a.kind == Value::Bool) equal = a.integer == b.integer;
            else equal = a.Number() == b.Number();
            Push(MakeBool(in.op == Op::Eq ? equal : !equal));
            break;
        }
        case Op::Ge: case Op::Gt: case Op::Le: case Op::Lt: {
            const double b = PopNumber().Number(), a = PopNumber().Number();
            Push(MakeBool(in.op == Op::Ge ? a >= b : in.op == Op::Gt ? a > b : in.op == Op::Le ? a <= b : a < b));
            break;
        }
        case Op::Dup: {
            const Value a = Pop();
            Push(a);
            Push(a);
            break;
        }
        case Op::Exch: {
            const Value b = Pop(), a = Pop();
            Push(b);
            Push(a);
            break;
        }
        case Op::Pop: Pop(); break;
        case Op::Copy: {
            const int64_t n = PopInt();
            if (n < 0 || uint64_t(n) > stack_.size()) Fail("copy beyond the stack");
            // The values are appended without Push, so its bound is tested here for all of them at
            // once. "1 2 3 2 copy" gives 1 2 3 2 3.
            if (stack_.size() + size_t(n) > kMaxCalculatorStack) Fail("stack overflow");
            const size_t from = stack_.size() - size_t(n);
            for (size_t i = 0; i < size_t(n); ++i) stack_.push_back(stack_[from + i]);
            break;
        }
        case Op::Index: {
            const int64_t n = PopInt();
            // 0 is the top element, so n itself must stay below the size: with 10 20 30, "1 index"
            // pushes 20.
            if (n < 0 || uint64_t(n) >= stack_.size()) Fail("index beyond the stack");
            Push(stack_[stack_.size() - 1 - size_t(n)]);
            break;
        }
        case Op::Roll: {
            const int64_t j = PopInt(), n = PopInt();
            if (n < 0 || uint64_t(n) > stack_.size()) Fail("roll beyond the stack");
            if (n == 0) break;
            // j positive rolls toward the top ("up"): the top j values move to the bottom of the n.
            const int64_t shift = ((j % n) + n) % n;
            std::rotate(stack_.end() - n, stack_.end() - shift, stack_.end());
            break;
        }
        }
    }

    std::vector<Value> stack_;
    size_t steps_ = 0;
};

std::string PlainDecimal(double value) {
    // Fixed notation can be long: 309 digits for the largest double, over 320 places for the
    // smallest. Both fit with room for the sign.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // A real stays a real: "100" from 1e2 is written "100.0".
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace

// Reads the outer brace itself and gives the rest to CompileBlock as an inner block at depth 1, so
// a missing end brace is found there. The compiled code is constant and shared between copies of
// the program.
CalculatorProgram CalculatorProgram::Compile(std::string_view text) {
    if (text.size() > kMaxCalculatorProgramBytes) throw PdfFunctionError("calculator function: the program is too long");
    Tokens tokens(text);
    // The program is one procedure: { ... } and nothing after it.
    const Token first = tokens.Next();
    if (first.kind != Token::Open) throw PdfFunctionError("calculator function: the program does not start with '{'");
    size_t count = 0;
    CalculatorProgram program;
    program.code_ = std::make_shared<std::vector<Instruction>>(CompileBlock(tokens, 1, count, true));
    if (tokens.Next().kind != Token::End) throw PdfFunctionError("calculator function: text after the program's '}'");
    return program;
}

std::vector<double> CalculatorProgram::Run(const std::vector<double>& inputs, size_t outputs) const {
    Machine machine;
    for (const double input : inputs) machine.Push(MakeReal(input));
    // A default-constructed program has no code and hands its inputs back.
    if (code_) machine.Run(*code_);
    const auto& stack = machine.Stack();
    if (stack.size() < outputs)
        throw PdfFunctionError("calculator function: " + std::to_string(stack.size()) + " results where " +
                               std::to_string(outputs) + " are needed");
    std::vector<double> out;
    // Takes the topmost values and ignores what lies below: with 4 on the stack and 3 outputs, i
    // starts at 1.
    for (size_t i = stack.size() - outputs; i < stack.size(); ++i) {
        if (stack[i].kind == Value::Bool) Fail("a boolean result");
        out.push_back(stack[i].Number());
    }
    return out;
}

// Scans the text by the same word rules as Tokens but checks no grammar beyond the numbers.
// `copied` marks the end of what is already in `out`, so untouched stretches are copied as they
// are. For "{ 1e2 mul }" the word starts at 2, "{ " and "100.0" are written, and the rest follows
// at the end.
std::optional<std::string> PlainDecimalProgram(std::string_view text) {
    if (text.size() > kMaxCalculatorProgramBytes) return std::nullopt;
    std::string out;
    bool changed = false;
    size_t copied = 0;
    size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '%') {
            while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
            continue;
        }
        if (IsWhite(c) || IsDelimiter(c)) {
            ++at;
            continue;
        }
        const size_t start = at;
        while (at < text.size() && !IsWhite(text[at]) && !IsDelimiter(text[at])) ++at;
        Number number;
        // A number too large for a double fails ParseNumber and is therefore left as written.
        if (ParseNumber(text.substr(start, at - start), number) && number.hasExponent) {
            out.append(text.substr(copied, start - copied));
            out += PlainDecimal(number.real);
            copied = at;
            changed = true;
        }
    }
    if (!changed) return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

}  // namespace tavproof
