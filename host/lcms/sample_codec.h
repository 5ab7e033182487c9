// Sample encodings shared by the pixel loops: 8- and 16-bit samples (unaligned-safe), the
// 8/16-bit conversions lcms2 itself uses, and the unit of XYZ in 1.15 fixed point.
#pragma once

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

}  // namespace tavhost
