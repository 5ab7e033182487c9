// XYZ in the four lanes of a vector register (X, Y, Z and a spare lane), and the arithmetic
// of the spot path on it: decoding lcms2's 16-bit XYZ, the mixers' multiply-add, and the
// encodings for the next lcms2 transform. Every lane is computed on its own in IEEE single
// precision, so a pixel's result never depends on its neighbours or on how an image is cut
// into runs and bands.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tavhost {

using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));
using Words8 = uint16_t __attribute__((vector_size(16)));
using Long2 = uint64_t __attribute__((vector_size(16)));

// The same value in every lane. Constants are written out whole, so that the compiler loads
// each one as it stands instead of spreading a scalar on every use.
constexpr Float4 Splat(float v) { return Float4{v, v, v, v}; }

// Four 16-bit words at p (the fourth read but unused by callers that need three), as floats.
inline Float4 LoadWords(const uint16_t* p) {
    uint64_t bits;
    std::memcpy(&bits, p, sizeof bits);
    // Zero-extended into 32-bit lanes by interleaving with zeros.
    const Words8 words = std::bit_cast<Words8>(Long2{bits, 0});
    const Words8 widened = __builtin_shufflevector(words, Words8{}, 0, 8, 1, 9, 2, 10, 3, 11);
    return __builtin_convertvector(std::bit_cast<Int4>(widened), Float4);
}
// Rounds to the nearest integer in 0..65535 and stores four words at p.
inline void StoreWords(uint16_t* p, Float4 v) {
    constexpr Float4 kHalf = Splat(0.5f), kZero = Splat(0.0f), kTop = Splat(65535.0f);
    v += kHalf;
    v = v > kZero ? v : kZero;
    v = v < kTop ? v : kTop;
    // Each lane's value fits its low word: fold lanes 1 and 3 into the high words of lanes
    // 0 and 2, then take those two.
    Long2 pairs = std::bit_cast<Long2>(__builtin_convertvector(v, Int4));
    pairs |= pairs >> 16;
    const Int4 folded = std::bit_cast<Int4>(pairs);
    const Int4 packed = __builtin_shufflevector(folded, folded, 0, 2, 0, 2);
    std::memcpy(p, &packed, 8);
}

// XYZ in unsigned 1.15 fixed point (32768 = 1.0).
inline Float4 DecodeXYZ16(const uint16_t* p) { return LoadWords(p) * Splat(1.0f / 32768.0f); }
inline void EncodeXYZ16(uint16_t* p, Float4 xyz) { StoreWords(p, xyz * Splat(32768.0f)); }

// CIELAB's f(t) of each lane, in place: the cube root above (6/29)^3, the straight segment
// below. The cube root: an exponent-thirding first guess (good to a few per cent), one
// Newton step, then one Halley step, which leaves a few parts in 10^7, about single
// precision itself. For vectors of any width (FloatV), so that wider registers can be used
// where the processor has them; taken by reference, so that no wide vector crosses a call.
template <class FloatV>
inline __attribute__((always_inline)) void ApplyLabF(FloatV& t) {
    using IntV = decltype(t > t);
    const FloatV limit = FloatV{} + 216.0f / 24389.0f;
    const IntV above = t > limit;
    const FloatV x = above ? t : limit;  // small lanes take the straight segment anyway
    const FloatV third = FloatV{} + 1.0f / 3.0f;
    // fdlibm's cbrtf constant: (127 - 127/3 - 0.0330624) * 2^23, the biased exponent thirded.
    const IntV bias = IntV{} + 709958130;
    // Bits moved with memcpy rather than std::bit_cast, a call that would return a wide vector.
    IntV bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = __builtin_convertvector(__builtin_convertvector(bits, FloatV) * third, IntV) + bias;
    FloatV y;
    std::memcpy(&y, &bits, sizeof y);
    y = (y + y + x / (y * y)) * third;
    const FloatV y3 = y * y * y;
    const FloatV cube = y * (y3 + x + x) / (y3 + y3 + x);
    t = above ? cube : t * (841.0f / 108.0f) + 4.0f / 29.0f;
}

// CIELAB's f(t) of `count` floats in place, in vectors of 4 lanes, or of 8 where the processor has
// AVX2 (the same operations lane by lane, so the same results). Reads and writes up to 7
// floats past `count`.
void LabFInPlace(float* values, uint32_t count);

// Runs of XYZ between passes: three floats a pixel, side by side, so that a pass over all of
// them wastes no lane. A buffer for n pixels has room for 3 n + 8 floats: a pixel is stored
// and loaded as four floats, and the last vector of a pass may reach past the last pixel.
constexpr uint32_t XYZRunFloats(uint32_t pixels) { return 3 * pixels + 8; }
inline void StoreXYZ(float* p, Float4 xyz) { std::memcpy(p, &xyz, sizeof xyz); }
inline Float4 LoadXYZ(const float* p) {
    Float4 xyz;
    std::memcpy(&xyz, p, sizeof xyz);
    return xyz;
}

// Scales XYZ (D50) to XYZ relative to the media white, as the connection encoding takes it.
constexpr Float4 kRelativeToWhite = {1.0f / 0.9642f, 1.0f, 1.0f / 0.8249f, 1.0f};

// `count` pixels of relative XYZ (`relative`, used as working space) to the engine's
// connection encoding, three words a pixel (and one spare word after the last): CIELAB as
// 65535 L / 100, 65535 (a + 128) / 255, 65535 (b + 128) / 255. In passes, not one pixel at a
// time: each cube root is one long chain of dependent operations, and a short loop lets the
// processor overlap many of them.
inline void EncodeConnection(float* relative, uint16_t* encoded, uint32_t count) {
    LabFInPlace(relative, 3 * count);
    constexpr float kAB = 65535.0f / 255.0f;
    constexpr Float4 kScale = {116.0f * 655.35f, 500.0f * kAB, 200.0f * kAB, 0.0f};
    constexpr Float4 kSubtrahendScale = {0.0f, 500.0f * kAB, 200.0f * kAB, 0.0f};
    constexpr Float4 kOffset = {-16.0f * 655.35f, 128.0f * kAB, 128.0f * kAB, 0.0f};
    for (uint32_t u = 0; u < count; ++u) {
        const Float4 f = LoadXYZ(relative + 3 * u);
        // L from f(Y), a from f(X) - f(Y), b from f(Y) - f(Z).
        const Float4 minuend = __builtin_shufflevector(f, f, 1, 0, 1, 3);
        const Float4 subtrahend = __builtin_shufflevector(f, f, 1, 1, 2, 3);
        StoreWords(encoded + 3 * u, minuend * kScale - subtrahend * kSubtrahendScale + kOffset);
    }
}

// `count` pixels of XYZ to 1.15 fixed point, three words a pixel (and one spare word).
inline void EncodeXYZ16(const float* xyz, uint16_t* encoded, uint32_t count) {
    for (uint32_t u = 0; u < count; ++u) EncodeXYZ16(encoded + 3 * u, LoadXYZ(xyz + 3 * u));
}

}  // namespace tavhost
