/*
 * Turns a PDF function object into an evaluator for one of four function types, checking its
 * tables and parameters when it is read so that evaluation can index them directly.
 * ReadPdfFunction validates /Domain and /Range, then picks a subclass by /FunctionType, and that
 * subclass's constructor reads the rest. Evaluate clips the inputs, runs the subclass's Compute
 * and clips the results. Stitching closes the loop: its constructor calls ReadPdfFunction for its
 * parts, and its Compute calls their Evaluate.
 */
#include "pdf_function.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "pdf_stream.h"

namespace tavproof {
namespace {

// Stitching levels; deeper ones (or an object cycle) are refused.
constexpr int kMaxFunctionDepth = 8;
// Values a sampled function may hold (grid nodes x outputs), and the inputs and outputs of any function.
constexpr uint64_t kMaxSampleValues = uint64_t(1) << 24;
constexpr size_t kMaxFunctionInputs = 32;
constexpr size_t kMaxFunctionOutputs = 32;

// Maps x linearly from x0..x1 to y0..y1 without clipping. y0 may exceed y1, which reverses the
// direction: 0.25 from 0..1 to 10..0 gives 7.5. An interval of no width gives y0 instead of a
// division by zero; a domain with equal ends or two equal stitching bounds lead there.
double Interpolate(double x, double x0, double x1, double y0, double y1) {
    if (x1 == x0) return y0;
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

std::vector<double> Numbers(QPDFObjectHandle array, const char* what) {
    if (!array.isArray()) throw PdfFunctionError(std::string(what) + " is not an array");
    const int count = array.getArrayNItems();
    // Tested before any item is read, so the loop and the vector stay small whatever the file
    // holds.
    if (count > 4096) throw PdfFunctionError(std::string(what) + " is too long");
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        if (!item.isNumber()) throw PdfFunctionError(std::string(what) + " holds something that is not a number");
        const double value = item.getNumericValue();
        // NaN would slip through later tests, since comparisons such as the order test in
        // CheckPairs are false for it.
        if (!std::isfinite(value)) throw PdfFunctionError(std::string(what) + " holds a number that is not finite");
        values.push_back(value);
    }
    return values;
}

// qpdf gives null for a missing key as well as for an explicit null. Both become nullopt, so that
// the caller can put in its default; a value that is present but not an array still throws.
std::optional<std::vector<double>> OptionalNumbers(QPDFObjectHandle dict, const char* key) {
    QPDFObjectHandle value = dict.getKey(key);
    if (value.isNull()) return std::nullopt;
    return Numbers(value, key);
}

// std::clamp needs a low bound that is not above the high one, and Evaluate hands it these pairs
// without another look. Only /Domain and /Range come here; /Encode and /Decode pairs may descend,
// which reverses their mapping. Equal ends are allowed.
void CheckPairs(const std::vector<double>& values, const char* what) {
    if (values.empty() || values.size() % 2 != 0) throw PdfFunctionError(std::string(what) + " needs pairs of numbers");
    for (size_t i = 0; i < values.size(); i += 2)
        if (values[i] > values[i + 1]) throw PdfFunctionError(std::string(what) + " has a pair in the wrong order");
}

// ---- type 0: sampled -------------------------------------------------------------------

class SampledFunction : public PdfFunction {
public:
    // The checks build on one another: grid size, then bit depth, then the byte count both imply.
    // Afterwards size_ has one entry per input, encode_ a pair per input and decode_ a pair per
    // output, which Compute relies on.
    SampledFunction(QPDFObjectHandle stream, std::vector<double> domain, std::vector<double> range)
        : PdfFunction(std::move(domain), std::move(range)) {
        QPDFObjectHandle dict = stream.getDict();
        const auto sizes = Numbers(dict.getKey("/Size"), "/Size");
        if (sizes.size() != Inputs()) throw PdfFunctionError("sampled function: /Size does not fit /Domain");
        uint64_t nodes = 1;
        for (const double size : sizes) {
            if (size < 1 || size != std::floor(size) || size > double(kMaxSampleValues))
                throw PdfFunctionError("sampled function: a /Size is not a positive integer");
            size_.push_back(uint64_t(size));
            // Both factors are at most 2^24, so the product cannot overflow before it is tested.
            // Testing inside the loop keeps that true for the next size.
            nodes *= uint64_t(size);
            if (nodes > kMaxSampleValues) throw PdfFunctionError("sampled function: too many samples");
        }
        QPDFObjectHandle bits = dict.getKey("/BitsPerSample");
        if (!bits.isInteger()) throw PdfFunctionError("sampled function: no /BitsPerSample");
        bits_ = int(bits.getIntValue());
        if (bits_ != 1 && bits_ != 2 && bits_ != 4 && bits_ != 8 && bits_ != 12 && bits_ != 16 && bits_ != 24 && bits_ != 32)
            throw PdfFunctionError("sampled function: /BitsPerSample " + std::to_string(bits.getIntValue()));
        QPDFObjectHandle order = dict.getKey("/Order");
        if (!order.isNull() && !(order.isInteger() && (order.getIntValue() == 1 || order.getIntValue() == 3)))
            throw PdfFunctionError("sampled function: /Order is neither 1 nor 3");
        // The base class takes the number of outputs from /Range, and the sample count below
        // depends on it.
        if (range_.empty()) throw PdfFunctionError("sampled function: no /Range");
        const uint64_t values = nodes * outputs_;
        if (values > kMaxSampleValues) throw PdfFunctionError("sampled function: too many samples");
        encode_ = OptionalNumbers(dict, "/Encode").value_or(std::vector<double>{});
        // An absent and an empty /Encode both get the default, which spreads the domain over the
        // whole grid: a size of 5 gives the pair 0, 4, its first and last node.
        if (encode_.empty())
            for (const uint64_t size : size_) encode_.insert(encode_.end(), {0.0, double(size - 1)});
        if (encode_.size() != 2 * Inputs()) throw PdfFunctionError("sampled function: /Encode does not fit /Domain");
        decode_ = OptionalNumbers(dict, "/Decode").value_or(range_);
        if (decode_.size() != range_.size()) throw PdfFunctionError("sampled function: /Decode does not fit /Range");
        // Some producers pad the samples; more than twice what the grid needs is refused.
        const uint64_t needed = (values * uint64_t(bits_) + 7) / 8;
        std::optional<std::string> data;
        try {
            // The extra 4096 bytes leave room for small grids: 1024 samples of 8 bits need 1024
            // bytes and may decode to 6144.
            data = ReadPdfStream(stream, size_t(2 * needed + 4096));
        } catch (const PdfStreamTooLarge&) {
            throw PdfFunctionError("sampled function: far more samples than its grid holds");
        }
        if (!data) throw PdfFunctionError("sampled function: its samples cannot be decoded");
        // Refusing short data here keeps Sample inside samples_, as the largest index it is given
        // is values - 1.
        if (uint64_t(data->size()) * 8 < values * uint64_t(bits_))
            throw PdfFunctionError("sampled function: " + std::to_string(data->size()) + " bytes of samples where " +
                                   std::to_string((values * uint64_t(bits_) + 7) / 8) + " are needed");
        samples_ = std::move(*data);
    }

protected:
    // Order 3 asks for cubic interpolation between nodes; at a node both orders give the node's
    // value, and between nodes this takes the linear value (full tints are nodes).
    std::vector<double> Compute(const std::vector<double>& in) const override {
        // Each input becomes a grid position, split into the node below it and a fraction, and the
        // result is the weighted sum of the surrounding nodes. With one input at position 2.25,
        // node 2 counts 0.75 and node 3 counts 0.25.
        const size_t m = Inputs();
        std::vector<uint64_t> base(m);
        std::vector<double> fraction(m);
        std::vector<size_t> fractional;  // inputs that lie between nodes
        for (size_t i = 0; i < m; ++i) {
            double e = Interpolate(in[i], domain_[2 * i], domain_[2 * i + 1], encode_[2 * i], encode_[2 * i + 1]);
            // Keeps the position inside the grid even when /Encode points past it. At the last
            // node the fraction is 0, so the node above it is never asked for.
            e = std::clamp(e, 0.0, double(size_[i] - 1));
            base[i] = uint64_t(std::floor(e));
            if (base[i] >= size_[i] - 1) base[i] = size_[i] - 1;
            fraction[i] = e - double(base[i]);
            if (fraction[i] > 0) fractional.push_back(i);
        }
        // The number of corners doubles with each such input, so 20 already mean 2^20 corners. The
        // grid limit alone would let 24 inputs have two nodes each.
        if (fractional.size() > 20) throw PdfFunctionError("sampled function: too many inputs between nodes");
        std::vector<double> out(outputs_, 0.0);
        const uint64_t corners = uint64_t(1) << fractional.size();
        // Each bit of `corner` picks the lower or upper node for one entry of `fractional`; inputs
        // that sit on a node keep that node. With two fractional inputs, corner 2 (binary 10)
        // takes the lower node of the first and the upper node of the second. The weights of all
        // corners add up to 1.
        for (uint64_t corner = 0; corner < corners; ++corner) {
            double weight = 1;
            uint64_t index = 0, stride = 1;
            for (size_t i = 0, f = 0; i < m; ++i) {
                uint64_t node = base[i];
                if (f < fractional.size() && fractional[f] == i) {
                    const bool upper = (corner >> f) & 1;
                    weight *= upper ? fraction[i] : 1 - fraction[i];
                    node += upper ? 1 : 0;
                    ++f;
                }
                // The first input varies fastest: in a 3 x 2 grid, node (1, 1) has index 1 + 1 * 3
                // = 4.
                index += node * stride;
                stride *= size_[i];
            }
            if (weight == 0) continue;
            for (size_t j = 0; j < outputs_; ++j) out[j] += weight * Sample(index * outputs_ + j);
        }
        // The largest sample, 255 at 8 bits, maps to the second number of the /Decode pair and 0
        // to the first. As this mapping is linear and the weights add up to 1, decoding the sum
        // once equals decoding every sample.
        const double maximum = std::ldexp(1.0, bits_) - 1;
        for (size_t j = 0; j < outputs_; ++j) out[j] = Interpolate(out[j], 0, maximum, decode_[2 * j], decode_[2 * j + 1]);
        return out;
    }

private:
    // `index` counts samples over all nodes and outputs; the result is the raw unsigned value,
    // from 0 to 2^bits_ - 1.
    double Sample(uint64_t index) const {
        const uint64_t bit = index * uint64_t(bits_);
        uint64_t value = 0;
        // Big-endian bit order, no padding between samples.
        for (int taken = 0; taken < bits_;) {
            const uint64_t at = bit + uint64_t(taken);
            const auto byte = static_cast<unsigned char>(samples_[at / 8]);
            const int offset = int(at % 8);
            // Takes what is left of the byte or of the sample, whichever is less. At 12 bits,
            // sample 1 starts at bit 12: it takes the low 4 bits of byte 1, then all 8 of byte 2.
            const int take = std::min(8 - offset, bits_ - taken);
            value = (value << take) | ((byte >> (8 - offset - take)) & ((1u << take) - 1));
            taken += take;
        }
        return double(value);
    }

    std::vector<uint64_t> size_;
    int bits_ = 8;
    std::vector<double> encode_, decode_;
    std::string samples_;
};

// ---- type 2: exponential ----------------------------------------------------------------

class ExponentialFunction : public PdfFunction {
public:
    ExponentialFunction(QPDFObjectHandle dict, std::vector<double> domain, std::vector<double> range)
        : PdfFunction(std::move(domain), std::move(range)) {
        if (Inputs() != 1) throw PdfFunctionError("exponential function: not one input");
        // The defaults give one output that runs from 0 to 1. Lengths are compared after they are
        // filled in, so a file that gives only one of the two arrays must give a single number in
        // it.
        c0_ = OptionalNumbers(dict, "/C0").value_or(std::vector<double>{0.0});
        c1_ = OptionalNumbers(dict, "/C1").value_or(std::vector<double>{1.0});
        if (c0_.size() != c1_.size() || c0_.empty() || c0_.size() > kMaxFunctionOutputs)
            throw PdfFunctionError("exponential function: /C0 and /C1 differ in length");
        if (!range_.empty() && range_.size() != 2 * c0_.size())
            throw PdfFunctionError("exponential function: /Range does not fit /C0");
        QPDFObjectHandle n = dict.getKey("/N");
        if (!n.isNumber() || !std::isfinite(n.getNumericValue())) throw PdfFunctionError("exponential function: no /N");
        n_ = n.getNumericValue();
        // Replaces the count the base class took from /Range, which is 0 when there is no range.
        outputs_ = c0_.size();
    }

protected:
    std::vector<double> Compute(const std::vector<double>& in) const override {
        const double x = in[0];
        // std::pow would give NaN here and infinity in the next case. Throwing first names the
        // cause, where Evaluate could only report a result that is not finite.
        if (x < 0 && n_ != std::floor(n_)) throw PdfFunctionError("exponential function: a negative input to a fractional power");
        if (x == 0 && n_ < 0) throw PdfFunctionError("exponential function: zero to a negative power");
        const double power = std::pow(x, n_);
        std::vector<double> out(c0_.size());
        // With C0 0, C1 0.8 and N 2, an input of 0.5 gives 0 + 0.25 * 0.8 = 0.2.
        for (size_t j = 0; j < out.size(); ++j) out[j] = c0_[j] + power * (c1_[j] - c0_[j]);
        return out;
    }

private:
    std::vector<double> c0_, c1_;
    double n_ = 1;
};

// ---- type 3: stitching ------------------------------------------------------------------

class StitchingFunction : public PdfFunction {
public:
    StitchingFunction(QPDFObjectHandle dict, int depth, std::vector<double> domain, std::vector<double> range)
        : PdfFunction(std::move(domain), std::move(range)) {
        if (Inputs() != 1) throw PdfFunctionError("stitching function: not one input");
        QPDFObjectHandle functions = dict.getKey("/Functions");
        if (!functions.isArray() || functions.getArrayNItems() < 1 || functions.getArrayNItems() > 256)
            throw PdfFunctionError("stitching function: no /Functions");
        for (int i = 0; i < functions.getArrayNItems(); ++i) {
            // The depth grows with each level, so a function that lists itself ends in the nesting
            // error instead of endless recursion.
            parts_.push_back(ReadPdfFunction(functions.getArrayItem(i), depth + 1));
            if (parts_.back()->Inputs() != 1) throw PdfFunctionError("stitching function: a part has not one input");
            // Comparing with the first part makes the output count the same whichever part Compute
            // picks.
            if (parts_.back()->Outputs() != parts_.front()->Outputs())
                throw PdfFunctionError("stitching function: its parts differ in outputs");
        }
        bounds_ = Numbers(dict.getKey("/Bounds"), "/Bounds");
        encode_ = Numbers(dict.getKey("/Encode"), "/Encode");
        // Parts meet at bounds and each has its own /Encode pair, so three parts need two bounds
        // and six numbers.
        if (bounds_.size() + 1 != parts_.size() || encode_.size() != 2 * parts_.size())
            throw PdfFunctionError("stitching function: /Bounds or /Encode does not fit /Functions");
        double previous = domain_[0];
        for (const double bound : bounds_) {
            // Equal bounds pass and leave a part without width.
            if (bound < previous || bound > domain_[1]) throw PdfFunctionError("stitching function: /Bounds out of order");
            previous = bound;
        }
        outputs_ = parts_.front()->Outputs();
        if (!range_.empty() && range_.size() != 2 * outputs_)
            throw PdfFunctionError("stitching function: /Range does not fit its parts");
    }

protected:
    std::vector<double> Compute(const std::vector<double>& in) const override {
        const double x = in[0];
        // Part i covers [bound i-1, bound i); the last part includes the domain's end, and the
        // first its start even when the first bound equals it.
        size_t i = 0;
        while (i < bounds_.size() && x >= bounds_[i]) ++i;
        if (x == domain_[0] && !bounds_.empty() && bounds_[0] == domain_[0]) i = 0;
        const double low = i == 0 ? domain_[0] : bounds_[i - 1];
        const double high = i == bounds_.size() ? domain_[1] : bounds_[i];
        // With domain 0..1, one bound at 0.5 and a second pair of 0, 1, an input of 0.75 goes to
        // part 1 and becomes 0.5. Calling Evaluate rather than Compute makes the part clip to its
        // own domain and range.
        return parts_[i]->Evaluate({Interpolate(x, low, high, encode_[2 * i], encode_[2 * i + 1])});
    }

private:
    std::vector<std::unique_ptr<PdfFunction>> parts_;
    std::vector<double> bounds_, encode_;
};

// ---- type 4: PostScript calculator --------------------------------------------------------

class CalculatorFunction : public PdfFunction {
public:
    CalculatorFunction(QPDFObjectHandle stream, std::vector<double> domain, std::vector<double> range)
        : PdfFunction(std::move(domain), std::move(range)) {
        if (range_.empty()) throw PdfFunctionError("calculator function: no /Range");
        const auto text = ReadPdfStream(stream, kMaxCalculatorProgramBytes);
        if (!text) throw PdfFunctionError("calculator function: its program cannot be decoded");
        // The program is compiled once, on reading; Compute only runs it, with the output count
        // that /Range gives.
        program_ = CalculatorProgram::Compile(*text);
    }

protected:
    std::vector<double> Compute(const std::vector<double>& in) const override { return program_.Run(in, outputs_); }

private:
    CalculatorProgram program_;
};

}  // namespace

std::vector<double> PdfFunction::Evaluate(const std::vector<double>& inputs) const {
    if (inputs.size() != Inputs())
        throw PdfFunctionError("a function of " + std::to_string(Inputs()) + " inputs given " +
                               std::to_string(inputs.size()));
    std::vector<double> clipped(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        // Has to come before the clamp, which lets NaN through and would turn an infinity into an
        // end of the domain.
        if (!std::isfinite(inputs[i])) throw PdfFunctionError("an input that is not finite");
        clipped[i] = std::clamp(inputs[i], domain_[2 * i], domain_[2 * i + 1]);
    }
    std::vector<double> out = Compute(clipped);
    for (size_t j = 0; j < out.size(); ++j) {
        if (!std::isfinite(out[j])) throw PdfFunctionError("a result that is not finite");
        // The index test skips the clamp for a function without a range.
        if (2 * j + 1 < range_.size()) out[j] = std::clamp(out[j], range_[2 * j], range_[2 * j + 1]);
    }
    return out;
}

std::unique_ptr<PdfFunction> ReadPdfFunction(QPDFObjectHandle object, int depth) {
    // The outermost function has depth 0, so eight levels of parts may lie below it.
    if (depth > kMaxFunctionDepth) throw PdfFunctionError("functions nested too deep");
    // The common keys are read from a stream's dictionary, but types 0 and 4 are handed the stream
    // itself, because their samples or program are its data.
    QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
    if (!dict.isDictionary()) throw PdfFunctionError("a function that is not a dictionary");
    QPDFObjectHandle type = dict.getKey("/FunctionType");
    if (!type.isInteger()) throw PdfFunctionError("a function without /FunctionType");
    const auto domain = Numbers(dict.getKey("/Domain"), "/Domain");
    CheckPairs(domain, "/Domain");
    if (domain.size() / 2 > kMaxFunctionInputs) throw PdfFunctionError("a function of too many inputs");
    std::vector<double> range;
    if (!dict.getKey("/Range").isNull()) {
        range = Numbers(dict.getKey("/Range"), "/Range");
        CheckPairs(range, "/Range");
        if (range.size() / 2 > kMaxFunctionOutputs) throw PdfFunctionError("a function of too many outputs");
    }
    switch (type.getIntValue()) {
    case 0:
        if (!object.isStream()) throw PdfFunctionError("a sampled function that is not a stream");
        return std::make_unique<SampledFunction>(object, domain, range);
    case 2:
        return std::make_unique<ExponentialFunction>(dict, domain, range);
    case 3:
        return std::make_unique<StitchingFunction>(dict, depth, domain, range);
    case 4:
        if (!object.isStream()) throw PdfFunctionError("a calculator function that is not a stream");
        return std::make_unique<CalculatorFunction>(object, domain, range);
    default:
        throw PdfFunctionError("function type " + std::to_string(type.getIntValue()) + " is not a PDF function type");
    }
}

}  // namespace tavproof
