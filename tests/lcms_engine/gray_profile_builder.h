// Writes ICC version 2.1 gray output profiles like the plug-in's "Dot Gain 20%" tint
// profile: a 128-byte header, then "cprt", "desc", "wtpt", "bkpt" and a 256-entry "kTRC"
// curve, 912 bytes in all.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lcmstest {

// The plug-in's dot-gain curve: 16 i for the first six entries, then 65535 (i/255)^1.737.
std::array<uint16_t, 256> DotGainCurve();
// A power curve 65535 (i/255)^gamma; gamma 1 is a straight line.
std::array<uint16_t, 256> PowerCurve(double gamma);

std::vector<uint8_t> GrayOutputProfile(const std::array<uint16_t, 256>& curve,
                                       const std::string& description = "Dot Gain 20%");

}  // namespace lcmstest
