// An independent oracle for the tint ramp: the float rules (expressions in double from float
// operands, float on assignment, bytes from the truncation to a 64-bit integer) emulated with
// exact binary fractions and explicit round-to-nearest-even, without float arithmetic.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace modeltest {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// mantissa x 2^exponent, exactly.
struct Exact {
    Int128 mantissa = 0;
    int exponent = 0;
};

inline int BitLength(Int128 value) {
    UInt128 magnitude = value < 0 ? -UInt128(value) : UInt128(value);
    int bits = 0;
    while (magnitude != 0) {
        magnitude >>= 1;
        ++bits;
    }
    return bits;
}

inline Exact FromFloat(float value) {
    int exponent = 0;
    const float fraction = std::frexp(value, &exponent);  // value = fraction x 2^exponent, |fraction| in [0.5, 1)
    return Exact{Int128(std::ldexp(double(fraction), 24)), exponent - 24};
}

inline Exact FromInt(int64_t value) { return Exact{Int128(value), 0}; }

inline Exact Add(Exact a, Exact b) {
    const int exponent = std::min(a.exponent, b.exponent);
    EXPECT_LT(BitLength(a.mantissa) + (a.exponent - exponent), 126) << "oracle range exceeded";
    EXPECT_LT(BitLength(b.mantissa) + (b.exponent - exponent), 126) << "oracle range exceeded";
    return Exact{(a.mantissa << (a.exponent - exponent)) + (b.mantissa << (b.exponent - exponent)), exponent};
}

inline Exact Negate(Exact a) { return Exact{-a.mantissa, a.exponent}; }

inline Exact Multiply(Exact a, Exact b) {
    EXPECT_LT(BitLength(a.mantissa) + BitLength(b.mantissa), 126) << "oracle range exceeded";
    return Exact{a.mantissa * b.mantissa, a.exponent + b.exponent};
}

// Rounds to `bits` significant bits, ties to even (normal range only: the ramp stays there).
inline Exact Round(Exact value, int bits) {
    const int length = BitLength(value.mantissa);
    if (length <= bits) return value;
    const int shift = length - bits;
    const bool negative = value.mantissa < 0;
    const Int128 magnitude = negative ? -value.mantissa : value.mantissa;
    Int128 kept = magnitude >> shift;
    const Int128 rest = magnitude & ((Int128(1) << shift) - 1);
    const Int128 half = Int128(1) << (shift - 1);
    if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
    return Exact{negative ? -kept : kept, value.exponent + shift};
}

inline Exact ToDouble(Exact value) { return Round(value, 53); }
inline Exact ToFloat(Exact value) { return Round(value, 24); }

// Low 8 bits of the truncation toward zero.
inline uint8_t ByteOf(Exact value) {
    Int128 whole = 0;
    if (value.exponent >= 0) {
        whole = value.mantissa << value.exponent;
    } else if (value.exponent > -126) {
        whole = value.mantissa / (Int128(1) << -value.exponent);  // division truncates toward zero
    }
    return uint8_t(uint64_t(whole) & 0xffu);
}

// The ramp for CMYK (start 0), GRAY, RGB, XYZ (start 1): running values in byte units.
inline std::vector<uint8_t> ExactByteRamp(int start, const std::vector<float>& components) {
    std::vector<Exact> running, step;
    for (float component : components) {
        running.push_back(ToFloat(ToDouble(Add(ToDouble(Multiply(FromInt(255), FromInt(start))), Exact{1, -1}))));
        step.push_back(ToFloat(ToDouble(Add(FromFloat(component), Negate(FromInt(start))))));
    }
    std::vector<uint8_t> ramp;
    for (int k = 0; k < 256; ++k) {
        for (size_t i = 0; i < components.size(); ++i) {
            ramp.push_back(ByteOf(running[i]));
            running[i] = ToFloat(ToDouble(Add(running[i], step[i])));
        }
    }
    return ramp;
}

// The Lab ramp: running values in L*a*b* units from (100, 0, 0).
inline std::vector<uint8_t> ExactLabRamp(const std::vector<float>& components) {
    const Exact perEntry = FromFloat(std::bit_cast<float>(uint32_t{0x3b808081}));
    const Exact lightnessScale = FromFloat(std::bit_cast<float>(uint32_t{0x40233333}));
    const Exact half{1, -1};
    const Exact offset{257, -1};  // 128.5
    std::array<Exact, 3> running{FromInt(100), FromInt(0), FromInt(0)};
    std::array<Exact, 3> step;
    for (size_t i = 0; i < 3; ++i) {
        const Exact difference = ToDouble(Add(FromFloat(components[i]), Negate(running[i])));
        step[i] = ToFloat(ToDouble(Multiply(difference, perEntry)));
    }
    std::vector<uint8_t> ramp;
    for (int k = 0; k < 256; ++k) {
        ramp.push_back(ByteOf(ToDouble(Add(ToDouble(Multiply(running[0], lightnessScale)), half))));
        ramp.push_back(ByteOf(ToDouble(Add(running[1], offset))));
        ramp.push_back(ByteOf(ToDouble(Add(running[2], offset))));
        for (size_t i = 0; i < 3; ++i) running[i] = ToFloat(ToDouble(Add(running[i], step[i])));
    }
    return ramp;
}

}  // namespace modeltest
