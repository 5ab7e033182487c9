// Sample encodings shared by the pixel loops: 8- and 16-bit samples (unaligned-safe), the
// 8/16-bit conversions lcms2 itself uses, XYZ in 1.15 fixed point, and XYZ to the engine's
// 16-bit connection encoding (see EngineProfile::ConnectionEncoding).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tavhost {

inline uint16_t LoadU16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void StoreU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }

// 8 to 16 bits and back as lcms2 converts them (255 <-> 65535, rounding to nearest).
inline uint16_t WidenTo16(uint8_t v) { return uint16_t(v * 257u); }
inline uint8_t NarrowTo8(uint16_t v) { return uint8_t((uint32_t(v) * 65281u + 8388608u) >> 24); }

// A sample of `Bytes` bytes at p as a 16-bit value, and a 16-bit value stored as `Bytes` bytes.
template <uint32_t Bytes>
inline uint16_t LoadAs16(const uint8_t* p) {
    if constexpr (Bytes == 1) return WidenTo16(*p);
    else return LoadU16(p);
}
template <uint32_t Bytes>
inline void StoreFrom16(uint8_t* p, uint16_t v) {
    if constexpr (Bytes == 1) *p = NarrowTo8(v);
    else StoreU16(p, v);
}

// XYZ in unsigned 1.15 fixed point: 32768 is 1.0.
constexpr float kXYZUnit = 32768.0f;
inline float DecodeXYZ16(uint16_t v) { return float(v) * (1.0f / kXYZUnit); }
inline uint16_t EncodeXYZ16(float x) {
    const float scaled = x * kXYZUnit + 0.5f;
    return scaled <= 0.0f ? 0 : scaled >= 65535.0f ? 65535 : uint16_t(scaled);
}

// XYZ (D50, Y = 1 at white) to the connection encoding: CIELAB as 65535 L / 100,
// 65535 (a + 128) / 256, 65535 (b + 128) / 256. The cube-root part of CIELAB comes from a
// table with linear interpolation, exact to far below one 16-bit step.
class ConnectionEncoder {
public:
    static const ConnectionEncoder& Instance() {
        static const ConnectionEncoder encoder;
        return encoder;
    }
    void Encode(const float xyz[3], uint16_t lab[3]) const {
        const float fx = F(xyz[0] * (1.0f / 0.9642f));
        const float fy = F(xyz[1]);
        const float fz = F(xyz[2] * (1.0f / 0.8249f));
        constexpr float kAB = 65535.0f / 256.0f;
        lab[0] = Quantize((116.0f * fy - 16.0f) * 655.35f);
        lab[1] = Quantize((500.0f * (fx - fy) + 128.0f) * kAB);
        lab[2] = Quantize((200.0f * (fy - fz) + 128.0f) * kAB);
    }

private:
    static constexpr int kSteps = 8192;
    static constexpr float kRange = 2.5f;  // relative XYZ beyond white, up to 1.15's 2.0 / 0.8249

    ConnectionEncoder() {
        for (int i = 0; i <= kSteps; ++i) f_[i] = float(Exact(double(i) * kRange / kSteps));
    }
    static double Exact(double t) {
        constexpr double kLimit = 216.0 / 24389.0;  // (6/29)^3
        return t > kLimit ? std::cbrt(t) : t * (841.0 / 108.0) + 4.0 / 29.0;
    }
    float F(float t) const {
        const float position = std::clamp(t, 0.0f, kRange) * (kSteps / kRange);
        const int index = std::min(int(position), kSteps - 1);
        const float fraction = position - float(index);
        return f_[index] + (f_[index + 1] - f_[index]) * fraction;
    }
    static uint16_t Quantize(float v) {
        const float rounded = v + 0.5f;
        return rounded <= 0.0f ? 0 : rounded >= 65535.0f ? 65535 : uint16_t(rounded);
    }

    float f_[kSteps + 1];
};

}  // namespace tavhost
