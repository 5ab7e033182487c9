// PDF functions: the calculator's operators and bounds, sampled, exponential and stitching
// functions against values worked out by hand.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cmath>

#include "pdf_function.h"

namespace {

using tavproof::CalculatorProgram;
using tavproof::PdfFunctionError;

// Compile and Run share one call, so an error from either step comes out of it. The inputs lie on
// the stack when the program starts, and the results come back bottom first.
std::vector<double> RunProgram(const std::string& program, std::vector<double> inputs, size_t outputs) {
    return CalculatorProgram::Compile(program).Run(inputs, outputs);
}

// The input is already on the stack, so the cases that bring their own operands begin with pop. An
// empty expected list stands for a program that leaves nothing, as when if meets a false
// condition.
TEST(Calculator, EveryOperatorGivesItsPostScriptResult) {
    struct Case {
        const char* program;
        std::vector<double> inputs;
        std::vector<double> expected;
    };
    // Several cases pin a result that plain C++ would give differently: -2.5 round is -2, where
    // std::round gives -3; -1 -28 bitshift fills with zeros and gives 15, not -1; -1 0 atan is 270
    // degrees, not a negative angle. A roll of three values by 7 equals a roll by 1, since 7 mod 3
    // is 1. Past 2147483647 a sum goes on as a real instead of wrapping.
    const Case cases[] = {
        {"{ 2 add }", {0.5}, {2.5}},
        {"{ 3 sub }", {1}, {-2}},
        {"{ 4 mul }", {0.25}, {1}},
        {"{ 4 div }", {1}, {0.25}},
        {"{ pop 7 2 idiv -7 2 idiv }", {0}, {3, -3}},
        {"{ pop 7 3 mod -7 3 mod }", {0}, {1, -1}},
        {"{ neg abs }", {0.75}, {0.75}},
        {"{ pop -3 abs 3 neg }", {0}, {3, -3}},
        {"{ pop 1.5 ceiling -1.5 ceiling 1.5 floor -1.5 floor }", {0}, {2, -1, 1, -2}},
        {"{ pop 2.5 round -2.5 round 0.4 round 2.7 truncate -2.7 truncate }", {0}, {3, -2, 0, 2, -2}},
        {"{ pop 2.9 cvi -2.9 cvi 3 cvr }", {0}, {2, -2, 3}},
        {"{ sqrt }", {0.25}, {0.5}},
        {"{ pop 2 10 exp 4 0.5 exp }", {0}, {1024, 2}},
        {"{ pop 100 log 1 ln }", {0}, {2, 0}},
        {"{ pop 30 sin 60 cos }", {0}, {0.5, 0.5}},
        {"{ pop 1 1 atan 0 -1 atan -1 0 atan }", {0}, {45, 180, 270}},
        {"{ pop 1 4 bitshift 256 -4 bitshift -1 -28 bitshift }", {0}, {16, 16, 15}},
        {"{ pop 12 10 and 12 10 or 12 10 xor 0 not }", {0}, {8, 14, 6, -1}},
        {"{ pop true false and { 1 } { 0 } ifelse true false or { 1 } { 0 } ifelse true true xor { 1 } { 0 } ifelse }",
         {0}, {0, 1, 0}},
        {"{ pop 1 1.0 eq { 1 } { 0 } ifelse 1 2 ne { 1 } { 0 } ifelse true 1 eq { 1 } { 0 } ifelse }", {0}, {1, 1, 0}},
        {"{ 0.5 gt { 1 } if }", {0.75}, {1}},
        {"{ 0.5 gt { 1 } if }", {0.25}, {}},
        {"{ dup 0.5 lt { pop 0 } { 2 mul } ifelse }", {0.75}, {1.5}},
        {"{ pop 1 2 3 2 copy }", {0}, {1, 2, 3, 2, 3}},
        {"{ pop 1 2 3 2 index }", {0}, {1, 2, 3, 1}},
        {"{ pop 1 2 3 3 1 roll }", {0}, {3, 1, 2}},
        {"{ pop 1 2 3 3 -1 roll }", {0}, {2, 3, 1}},
        {"{ pop 1 2 3 3 7 roll }", {0}, {3, 1, 2}},
        {"{ pop 1 2 exch dup }", {0}, {2, 1, 1}},
        {"{ pop 2147483647 1 add 2147483647 2 mul }", {0}, {2147483648.0, 4294967294.0}},
        {"{ % a comment { } if\n 1 exch sub }", {0.25}, {0.75}},
        {"{ pop 1e-1 2.5E3 -.5 +3 }", {0}, {0.1, 2500, -0.5, 3}},
    };
    for (const Case& c : cases) {
        const auto out = RunProgram(c.program, c.inputs, c.expected.size());
        // An ASSERT, because the loop below indexes both vectors up to this size.
        ASSERT_EQ(out.size(), c.expected.size()) << c.program;
        for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-12) << c.program << " #" << i;
    }
    // Comparisons, each as 1 or 0, for an input equal to the bound.
    const std::string compare = "{ dup 0.5 ge { 1 } { 0 } ifelse exch dup 0.5 gt { 1 } { 0 } ifelse exch "
                                "dup 0.5 le { 1 } { 0 } ifelse exch 0.5 lt { 1 } { 0 } ifelse }";
    // Each comparison uses a copy of the input, and the exch after it brings the input back to the
    // top; the last one consumes it. At the bound, ge and gt differ, as do le and lt, so a strict
    // operator taken for its inclusive partner shows here; for 0.25 it would not.
    EXPECT_EQ(RunProgram(compare, {0.5}, 4), (std::vector<double>{1, 0, 1, 0}));
    EXPECT_EQ(RunProgram(compare, {0.25}, 4), (std::vector<double>{0, 0, 1, 1}));
}

TEST(Calculator, RefusesWhatIsNoCalculatorProgramAndWhatFailsWhenRun) {
    const char* badPrograms[] = {
        "1 add",                 // no braces
        "{ 1 add",               // not closed
        "{ 1 add } }",           // text after the program
        "{ 1 foo }",             // unknown operator
        "{ { 1 } }",             // procedure that is not an operand
        "{ { 1 } { 2 } { 3 } ifelse }",
        "{ true if }",           // if without its procedure
        "{ (text) }",            // strings are not calculator values
        "{ 16#FF }",             // radix numbers neither
        "{ 1e999 }",             // not a usable number
    };
    for (const char* program : badPrograms) EXPECT_THROW(CalculatorProgram::Compile(program), PdfFunctionError) << program;

    // The braces balance and each if has its condition and its procedure, so the 100 levels of
    // nesting are all that is left to refuse.
    std::string deep = "{ ";
    for (int i = 0; i < 100; ++i) deep += "true { ";
    for (int i = 0; i < 100; ++i) deep += "} if ";
    deep += "}";
    EXPECT_THROW(CalculatorProgram::Compile(deep), PdfFunctionError);
    // Nothing but blanks between the braces, 70003 characters in all, so the length alone is the
    // reason.
    EXPECT_THROW(CalculatorProgram::Compile("{ " + std::string(70000, ' ') + "}"), PdfFunctionError);

    // The input already takes one place, so pushing kMaxCalculatorStack numbers ends one above the
    // bound.
    std::string overflow = "{ ";
    for (size_t i = 0; i < tavproof::kMaxCalculatorStack; ++i) overflow += "1 ";
    overflow += "}";
    EXPECT_THROW(RunProgram(overflow, {0}, 1), PdfFunctionError);
    // The count comes from the program itself: 100 values are asked for while eight are on the
    // stack.
    EXPECT_THROW(RunProgram("{ pop 1 1 1 1 1 1 1 1 100 copy }", {0}, 1), PdfFunctionError);

    // All run on 0.5, a real: idiv refuses it because it takes integers, and neg sqrt reaches the
    // root of -0.5. In 1 2 3 roll the 3 is the shift and the 2 the size of the group, which leaves
    // one value to roll where two are needed.
    const char* failures[] = {
        "{ pop pop }",           // underflow
        "{ 0 div }",             // division by zero
        "{ pop 1 0 idiv }",
        "{ 1 idiv }",            // idiv of a real
        "{ true add }",          // type error
        "{ neg sqrt }",
        "{ pop 0 ln }",
        "{ pop 5 index }",
        "{ pop 1 2 3 roll }",
        "{ pop true }",          // a boolean result
        "{ pop -8 0.5 exp }",
        "{ pop 0 0 atan }",
        "{ pop 1e30 cvi }",
        "{ 1.5 not }",
    };
    for (const char* program : failures) {
        // Compile stands inside the checked statement, so the refusal may come from either step.
        EXPECT_THROW(
            {
                const auto compiled = CalculatorProgram::Compile(program);
                compiled.Run({0.5}, 1);
            },
            PdfFunctionError)
            << program;
    }
    // A number condition reaches if only when compiled: { 1 { } if }.
    EXPECT_THROW(RunProgram("{ 1 { 2 } if }", {0.5}, 1), PdfFunctionError);
    // Too few results for the outputs.
    EXPECT_THROW(RunProgram("{ }", {0.5}, 2), PdfFunctionError);
}

TEST(Calculator, ExponentsAreRewrittenAsPlainDecimalsOfTheSameValue) {
    const std::string program = "{ dup 1e-1 mul exch 2.5E3 mul % 1e5 in a comment\n -3.0e+2 }";
    const auto rewritten = tavproof::PlainDecimalProgram(program);
    ASSERT_TRUE(rewritten.has_value());
    // Spacing and comments stay as they were; the 1e5 after the % is no number of the program and
    // must not change.
    EXPECT_EQ(*rewritten, "{ dup 0.1 mul exch 2500.0 mul % 1e5 in a comment\n -300.0 }");
    // Compared without a tolerance, so the decimals must read back as the same doubles. On 0.5
    // both programs leave 0.05, 1250 and -300.
    EXPECT_EQ(RunProgram(*rewritten, {0.5}, 3), RunProgram(program, {0.5}, 3));
    // No number here has an exponent, and an empty result says that there was nothing to rewrite.
    EXPECT_FALSE(tavproof::PlainDecimalProgram("{ 0.1 mul 1 exch sub }").has_value());
    // The smallest exponents give long decimals, still exact enough to read back.
    const auto tiny = tavproof::PlainDecimalProgram("{ 1e-20 add }");
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(*tiny, "{ 0.00000000000000000001 add }");
}

// Functions read from PDF objects.
class PdfFunctions : public ::testing::Test {
protected:
    // The streams and indirect objects made below need a document to own them; emptyPDF gives one
    // without a file.
    PdfFunctions() { pdf_.emptyPDF(); }
    // Parses the text of any PDF object, not just a dictionary: the refusal test passes an array.
    QPDFObjectHandle Dict(const std::string& text) { return QPDFObjectHandle::parse(text); }
    // The entries are added one by one to the stream's own dictionary, so what QPDF keeps there,
    // such as /Length, is not lost.
    QPDFObjectHandle StreamOf(const std::string& dict, const std::string& data) {
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf_, data);
        QPDFObjectHandle entries = Dict(dict);
        for (const auto& key : entries.getKeys()) stream.getDict().replaceKey(key, entries.getKey(key));
        return stream;
    }
    std::vector<double> Eval(QPDFObjectHandle object, std::vector<double> in) {
        return tavproof::ReadPdfFunction(object)->Evaluate(in);
    }
    // Owns the objects of a test, so it has to outlive the handles to them; as a fixture member it
    // is destroyed after the test body's locals.
    QPDF pdf_;
};

// A failed ASSERT leaves this helper alone, and the test that called it goes on with its next
// check.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " #" << i;
}

TEST_F(PdfFunctions, ExponentialAndStitching) {
    const auto square = Dict("<< /FunctionType 2 /Domain [0 1] /C0 [0.1 1] /C1 [0.9 0] /N 2 >>");
    // Each output is C0 + x^N * (C1 - C0). At 0.5 with N 2 the weight is 0.25, which gives 0.3 and
    // 0.75.
    ExpectNear(Eval(square, {0.5}), {0.1 + 0.25 * 0.8, 1 - 0.25}, 1e-12, "N 2 at 0.5");
    ExpectNear(Eval(square, {1.5}), {0.9, 0}, 1e-12, "clipped to the domain");
    // Defaults C0 [0], C1 [1]; a range clips.
    ExpectNear(Eval(Dict("<< /FunctionType 2 /Domain [0 1] /N 1 /Range [0 0.5] >>"), {0.8}), {0.5}, 1e-12, "range");
    // Two halves: 0..0.5 encoded to 1..0 on the first part, 0.5..1 to 0..1 on the second.
    const auto stitched = Dict(
        "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [1 0 0 1] /Functions ["
        "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [10] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [20] /C1 [30] /N 1 >>] >>");
    // Encode turns 0 into 1 for the first part, so it gives its C1, 10. An input of 0.25 is the
    // middle of that part either way round and gives 5.
    ExpectNear(Eval(stitched, {0}), {10}, 1e-12, "start");
    ExpectNear(Eval(stitched, {0.25}), {5}, 1e-12, "first part");
    // The first part would encode 0.5 to 0 and give 0, so 20 shows that the second part was
    // chosen.
    ExpectNear(Eval(stitched, {0.5}), {20}, 1e-12, "a bound belongs to the part after it");
    ExpectNear(Eval(stitched, {1}), {30}, 1e-12, "the end belongs to the last part");
    // A first bound at the domain's start: the start still belongs to the first part.
    const auto closed = Dict(
        "<< /FunctionType 3 /Domain [0 1] /Bounds [0] /Encode [0 1 0 1] /Functions ["
        "<< /FunctionType 2 /Domain [0 1] /C0 [5] /C1 [5] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [20] /C1 [30] /N 1 >>] >>");
    // The first part covers 0..0, where encoding would divide by a width of zero. It is constant,
    // so 5 is right whatever the encoded value, while the second part would give 20.
    ExpectNear(Eval(closed, {0}), {5}, 1e-12, "closed first part");
    ExpectNear(Eval(closed, {0.5}), {25}, 1e-12, "second part");
}

// Data with zero bytes needs the explicit string length, since a literal alone would end at the
// first of them. Samples are packed highest bit first, and the outputs of one node lie together.
TEST_F(PdfFunctions, SampledAtNodesAndBetween) {
    // 8 bits, 3 nodes, 2 outputs; Decode maps 0..255 to 0..1.
    const auto eight = StreamOf("<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1] /Size [3] /BitsPerSample 8 >>",
                                std::string("\x00\xff\x80\x40\xff\x00", 6));
    ExpectNear(Eval(eight, {0}), {0, 1}, 1e-12, "node 0");
    ExpectNear(Eval(eight, {1}), {1, 0}, 1e-12, "node 2");
    // Without /Encode the domain spreads over the node numbers 0 to 2, so 0.25 becomes 0.5,
    // halfway between node 0 (0, 255) and node 1 (128, 64). Each output is the mean of two
    // samples.
    ExpectNear(Eval(eight, {0.25}), {0.5 * 128 / 255.0, 0.5 * (1 + 64 / 255.0)}, 1e-12, "between nodes");
    // 16 bits, /Order 3, the way pdfwrite samples tint procedures: at full tint the last node.
    const auto sixteen = StreamOf(
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [2] /BitsPerSample 16 /Order 3 >>",
        std::string("\x00\x00\x00\x00\x00\x00\x00\x00\x33\x33\x80\x00\xff\xff\x00\x00", 16));
    // Node 1 starts at byte 8, after the four 2-byte samples of node 0.
    ExpectNear(Eval(sixteen, {1}), {0x3333 / 65535.0, 0x8000 / 65535.0, 1, 0}, 1e-12, "16-bit node");
    // 12 bits across byte boundaries; Encode reversed; Decode to 0..100.
    const auto twelve = StreamOf(
        "<< /FunctionType 0 /Domain [0 1] /Range [0 100] /Decode [0 100] /Encode [1 0] /Size [2] /BitsPerSample 12 >>",
        std::string("\xff\xf0\x00", 3));
    // The 24 bits split into fff and 000, so node 0 decodes to 100 and node 1 to 0.
    ExpectNear(Eval(twelve, {0}), {0}, 1e-12, "reversed: input 0 is node 1");
    ExpectNear(Eval(twelve, {1}), {100}, 1e-12, "reversed: input 1 is node 0");
    // 1 bit, 2 inputs of 2 nodes each: the grid's first dimension varies fastest.
    const auto grid = StreamOf("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 1 >>",
                               std::string("\x40", 1));  // nodes (0,0)=0 (1,0)=1 (0,1)=0 (1,1)=0
    ExpectNear(Eval(grid, {1, 0}), {1}, 1e-12, "grid (1,0)");
    // With the dimensions swapped this would be 1 and the check above would be 0.
    ExpectNear(Eval(grid, {0, 1}), {0}, 1e-12, "grid (0,1)");
    // Each of the four nodes weighs 0.5 * 0.5, and one of them holds 1.
    ExpectNear(Eval(grid, {0.5, 0.5}), {0.25}, 1e-12, "grid middle, bilinear");
    // 32 bits.
    const auto wide = StreamOf("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 32 >>",
                               std::string("\x00\x00\x00\x00\x80\x00\x00\x00", 8));
    // The sample has its top bit set and the divisor is 2^32 - 1; neither fits a signed 32-bit
    // integer.
    ExpectNear(Eval(wide, {1}), {2147483648.0 / 4294967295.0}, 1e-12, "32-bit node");
    // Padding after the samples is taken; far more data than the grid holds is not.
    const auto padded = StreamOf("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
                                 std::string("\x00\xff\n\n\n", 5));
    ExpectNear(Eval(padded, {1}), {1}, 1e-12, "padded");
    EXPECT_THROW(tavproof::ReadPdfFunction(StreamOf("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
                                                    std::string(10000, 'x'))),
                 PdfFunctionError);
}

TEST_F(PdfFunctions, CalculatorStreamsUseTheirRange) {
    const auto calculator = StreamOf("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1] >>", "{ dup 2 mul exch 0.5 mul }");
    // The program leaves 1.5 and 0.375, and the first is cut to 1. The two pairs of /Range match
    // the two results.
    ExpectNear(Eval(calculator, {0.75}), {1, 0.375}, 1e-12, "clipped to the range");
}

TEST_F(PdfFunctions, RefusesBrokenFunctionsAndCycles) {
    // Three sides of 65536 make 2^48 samples, a product that does not fit 32 bits.
    const std::pair<std::string, std::string> streams[] = {
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8 >>", "\x01\x02"},  // short
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 7 >>", "\x01\x02"},
        {"<< /FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 >>", "\x01\x02"},  // no range
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8 >>", ""},
        {"<< /FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1] /Size [65536 65536 65536] /BitsPerSample 8 >>", ""},
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Order 2 >>", "\x01\x02"},
        {"<< /FunctionType 4 /Domain [0 1] >>", "{ }"},  // no range
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{ 1 foo }"},
        {"<< /FunctionType 7 /Domain [0 1] /Range [0 1] >>", ""},
    };
    // Nothing is evaluated here: reading alone has to refuse these, the unknown operator inside a
    // calculator stream included.
    for (const auto& [dict, data] : streams)
        EXPECT_THROW(tavproof::ReadPdfFunction(StreamOf(dict, data)), PdfFunctionError) << dict;
    const char* dicts[] = {
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1] /N 1 >>",
        "<< /FunctionType 2 /Domain [1 0] /N 1 >>",
        "<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>",
        "<< /FunctionType 2 /Domain [0 1] >>",
        "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [] >>",
        "<< /FunctionType 3 /Domain [0 1] /Bounds [2] /Encode [0 1 0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /N 1 >> "
        "<< /FunctionType 2 /Domain [0 1] /N 1 >>] >>",
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] >>",  // a sampled function must be a stream
        "<< /Domain [0 1] >>",
        "[1 2]",
    };
    for (const char* dict : dicts) EXPECT_THROW(tavproof::ReadPdfFunction(Dict(dict)), PdfFunctionError) << dict;
    // Evaluation errors: a fractional power of a negative domain.
    const auto root = tavproof::ReadPdfFunction(Dict("<< /FunctionType 2 /Domain [-1 1] /N 0.5 >>"));
    // Reading accepts the function, since -0.5 lies in its domain; the root of a negative number
    // is met when it is evaluated.
    EXPECT_THROW(root->Evaluate({-0.5}), PdfFunctionError);
    EXPECT_THROW(root->Evaluate({0.5, 0.5}), PdfFunctionError);
    // A stitching function that contains itself ends at the depth bound.
    QPDFObjectHandle cycle = pdf_.makeIndirectObject(Dict("<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] >>"));
    // The object must be indirect before it can refer to itself, so /Functions is added
    // afterwards. With one part, no bounds and one Encode pair its shape is right, which leaves
    // the endless nesting as the reason to refuse it.
    cycle.replaceKey("/Functions", QPDFObjectHandle::newArray({cycle}));
    EXPECT_THROW(tavproof::ReadPdfFunction(cycle), PdfFunctionError);
}

}  // namespace
