// ICC profile bytes: read from files (size-limited), checked with LittleCMS for what the
// tool needs, and the two profiles the tool makes itself (gray gamma 2.2, sRGB).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavproof {

using IccBytes = std::vector<uint8_t>;

// The process profile when none is given.
constexpr const char* kDefaultProcessProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Profiles larger than this are refused before they are read.
constexpr uint64_t kMaxProfileBytes = 64u << 20;

enum class ProfileSpace { Cmyk, Rgb, Gray, Other };

struct ProfileFacts {
    ProfileSpace space = ProfileSpace::Other;
    bool outputCapable = false;  // can be the destination of a transform
    std::string description;
};

// Reads a whole profile file; throws a RunError naming the path.
IccBytes ReadProfileFile(const std::string& path);
// What LittleCMS makes of the bytes; throws a RunError naming `culprit` when it cannot open them.
ProfileFacts InspectProfile(const IccBytes& bytes, const std::string& culprit);

// A gray profile with a gamma 2.2 curve on the D50 white.
IccBytes GrayGamma22Profile();
// The sRGB profile, to embed in the PNG when the output is sRGB.
IccBytes SrgbProfile();

}  // namespace tavproof
