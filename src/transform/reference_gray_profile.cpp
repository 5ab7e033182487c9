// The "Dot Gain 20%" gray output profile, generated from its rules when the library loads.
#include "transform/reference_gray_profile.h"

#include <cmath>
#include <cstddef>
#include <string_view>

namespace tav {
namespace {

using ProfileBytes = std::array<uint8_t, kReferenceGrayProfileSize>;

constexpr std::string_view kCopyright = "Copyright (c) 2026 libtav developers. MIT";
constexpr std::string_view kDescription = "Dot Gain 20%";
static_assert(kCopyright.size() == 41, "the cprt tag has room for exactly 41 characters");

// D50 as s15Fixed16 numbers, the header's illuminant and the media white point.
constexpr uint32_t kD50[3] = {0x0000F6D6, 0x00010000, 0x0000D32D};

// Tag table: signature, offset, size.
struct TagPlace {
    uint32_t offset;
    uint32_t size;
};
constexpr TagPlace kCprt{192, 50};
constexpr TagPlace kDesc{244, 103};
constexpr TagPlace kWtpt{348, 20};
constexpr TagPlace kBkpt{368, 20};
constexpr TagPlace kKtrc{388, 524};
static_assert(kKtrc.offset + kKtrc.size == kReferenceGrayProfileSize);

// The tone curve: 16 x i for the first six entries, then 65535 x (i / 255) ^ gamma rounded.
// Plain rounding with gamma 1.737 gives 19794 at entry 128, one short of the 19795 the curve
// must have there; no constant offset or scale of the rounding mends that without breaking
// entry 6 or 192. The exponent 1.73697, the nearest five-decimal exponent below 1.737 with
// which plain rounding meets every fixed entry (6, 7, 64, 128, 192, 255), does, and keeps
// every entry within one unit of the 1.737 curve.
constexpr uint32_t kCurveEntries = 256;
constexpr uint32_t kCurveLinearEntries = 6;
constexpr double kCurveGamma = 1.73697;

uint16_t CurveEntry(uint32_t i) {
    if (i < kCurveLinearEntries) return uint16_t(16 * i);
    return uint16_t(std::lround(65535.0 * std::pow(double(i) / 255.0, kCurveGamma)));
}

// Writes big-endian numbers and text into the profile at a moving position.
class ProfileWriter {
public:
    explicit ProfileWriter(ProfileBytes& bytes) : bytes_(bytes) {}
    void At(size_t position) { position_ = position; }
    void U8(uint8_t value) { bytes_[position_++] = value; }
    void U16(uint16_t value) {
        U8(uint8_t(value >> 8));
        U8(uint8_t(value));
    }
    void U32(uint32_t value) {
        U16(uint16_t(value >> 16));
        U16(uint16_t(value));
    }
    // Four characters, most significant first.
    void Signature(const char (&code)[5]) {
        for (int i = 0; i < 4; ++i) U8(uint8_t(code[i]));
    }
    // The text and its terminating zero.
    void Text(std::string_view text) {
        for (char c : text) U8(uint8_t(c));
        U8(0);
    }
    // Type signature and the four reserved zero bytes that start every tag.
    void TagType(const char (&type)[5]) {
        Signature(type);
        U32(0);
    }
    void XYZ(const uint32_t (&values)[3]) {
        for (uint32_t v : values) U32(v);
    }

private:
    ProfileBytes& bytes_;
    size_t position_ = 0;
};

void WriteHeader(ProfileWriter& out) {
    out.At(0);
    out.U32(kReferenceGrayProfileSize);
    out.Signature("YRVA");  // preferred CMM
    out.U32(0x02100000);    // version 2.1.0
    out.Signature("prtr");
    out.Signature("GRAY");
    out.Signature("XYZ ");
    for (uint16_t part : {1999, 6, 3, 0, 0, 0}) out.U16(part);
    out.Signature("acsp");
    out.Signature("MSFT");
    out.U32(0);  // flags
    out.Signature("none");
    out.U32(0);  // device model
    out.U32(0);  // device attributes
    out.U32(0);
    out.U32(0);  // rendering intent
    out.XYZ(kD50);
    out.Signature("YRVA");  // creator; the 44 reserved bytes stay zero
}

void WriteTagTable(ProfileWriter& out) {
    out.At(128);
    out.U32(5);
    const auto entry = [&](const char(&signature)[5], TagPlace place) {
        out.Signature(signature);
        out.U32(place.offset);
        out.U32(place.size);
    };
    entry("cprt", kCprt);
    entry("desc", kDesc);
    entry("wtpt", kWtpt);
    entry("bkpt", kBkpt);
    entry("kTRC", kKtrc);
}

void WriteTags(ProfileWriter& out) {
    out.At(kCprt.offset);
    out.TagType("text");
    out.Text(kCopyright);

    // ASCII part, then empty Unicode and ScriptCode parts; the rest of the tag stays zero.
    out.At(kDesc.offset);
    out.TagType("desc");
    out.U32(uint32_t(kDescription.size() + 1));
    out.Text(kDescription);

    out.At(kWtpt.offset);
    out.TagType("XYZ ");
    out.XYZ(kD50);

    out.At(kBkpt.offset);
    out.TagType("XYZ ");  // black point 0, 0, 0

    out.At(kKtrc.offset);
    out.TagType("curv");
    out.U32(kCurveEntries);
    for (uint32_t i = 0; i < kCurveEntries; ++i) out.U16(CurveEntry(i));
}

ProfileBytes BuildReferenceGrayProfile() {
    ProfileBytes bytes{};  // padding and reserved fields are zero
    ProfileWriter out(bytes);
    WriteHeader(out);
    WriteTagTable(out);
    WriteTags(out);
    return bytes;
}

// Built during load-time set-up rather than on first use, so that using it needs no guard.
const ProfileBytes kReferenceGrayProfile = BuildReferenceGrayProfile();

}  // namespace

const std::array<uint8_t, kReferenceGrayProfileSize>& ReferenceGrayProfile() { return kReferenceGrayProfile; }

}  // namespace tav
