// Four-character codes, colour-space codes, result codes and profile types of libtav.
#pragma once

#include <cstdint>

namespace tav {

// A four-character code as a number: "CMYK" is 0x434d594b whatever the byte order of memory.
constexpr uint32_t FourCC(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// Colour spaces understood by the overprint model (ICC data-colour-space signatures).
constexpr uint32_t kSpaceCMYK = FourCC("CMYK");  // 4 channels: cyan, magenta, yellow, black
constexpr uint32_t kSpaceGray = FourCC("GRAY");  // 1 channel: gray
constexpr uint32_t kSpaceLab = FourCC("Lab ");   // 3 channels: CIE L*a*b*
constexpr uint32_t kSpaceRGB = FourCC("RGB ");   // 3 channels: red, green, blue
constexpr uint32_t kSpaceXYZ = FourCC("XYZ ");   // 3 channels: CIE XYZ

// Colour-engine pixel packings, one per colour space.
constexpr uint32_t kPackingCMYK = FourCC("cmyw");  // 4 bytes C, M, Y, K
constexpr uint32_t kPackingGray = FourCC("g8k0");  // 1 byte gray, 0 = black
constexpr uint32_t kPackingLab = FourCC("lab ");   // 3 bytes L*2.55, a+128, b+128
constexpr uint32_t kPackingRGB = FourCC("rgb ");   // 3 bytes R, G, B
constexpr uint32_t kPackingXYZ = FourCC("PXYZ");   // four 16-bit words X, Y, Z, 0 (1.15 fixed point)

// Engine profile codes accepted by ProfileFromCode.
constexpr uint32_t kProfileCodeXYZ = FourCC("fXYZ");  // the D50 XYZ connection-space profile

// Results of the profile and transform procedures.
constexpr uint32_t kResultOk = 0;
constexpr uint32_t kResultIpft = FourCC("ipft");  // operation does not apply to the profile's type
constexpr uint32_t kResultEngn = FourCC("engn");  // a colour-engine call failed
constexpr uint32_t kResultBidx = FourCC("bidx");  // spot index not below the spot count

// Composite profile types.
constexpr int32_t kProfileProcess = 1;      // process inks only
constexpr int32_t kProfileProcessSpot = 2;  // process and spot inks
constexpr int32_t kProfileSpot = 3;         // spot inks only

// Rendering intents handed to the colour engine; any other value means perceptual.
constexpr int32_t kIntentPerceptual = 0;
constexpr int32_t kIntentRelative = 1;
constexpr int32_t kIntentSaturation = 2;
constexpr int32_t kIntentAbsolute = 3;

// The value TAVGetVersion answers: version 1.2.5.
constexpr uint32_t kVersion = 0x00010205;

}  // namespace tav
