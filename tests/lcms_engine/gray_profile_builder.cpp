/*
 * Builds small gray ICC profiles in memory for the engine tests. A curve function fills 256 tone
 * values, and GrayOutputProfile writes them with a header, a tag table and the tag data into one
 * buffer at fixed offsets. The writes go through a small big-endian writer, because ICC numbers
 * are stored high byte first whatever the machine. The offsets in the tag table and those used for
 * the data must agree, so they have to be changed together.
 */
#include "gray_profile_builder.h"

#include <cmath>
#include <cstring>

namespace lcmstest {
namespace {

// Writes at absolute offsets without a range check; the caller's buffer must already be large
// enough and outlive the writer. Sig drops the literal's closing zero.
class BigEndianWriter {
public:
    explicit BigEndianWriter(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    void U8(size_t at, uint8_t v) { bytes_[at] = v; }
    void U16(size_t at, uint16_t v) {
        bytes_[at] = uint8_t(v >> 8);
        bytes_[at + 1] = uint8_t(v);
    }
    void U32(size_t at, uint32_t v) {
        U16(at, uint16_t(v >> 16));
        U16(at + 2, uint16_t(v));
    }
    void Sig(size_t at, const char (&text)[5]) { std::memcpy(&bytes_[at], text, 4); }
    void Text(size_t at, const std::string& text) { std::memcpy(&bytes_[at], text.data(), text.size()); }

private:
    std::vector<uint8_t>& bytes_;
};

// XYZ as 16.16 fixed point: 0xF6D6 / 65536 is about 0.9642, then 1.0 and about 0.8249.
constexpr uint32_t kD50[3] = {0x0000F6D6, 0x00010000, 0x0000D32D};

}  // namespace

std::array<uint16_t, 256> DotGainCurve() {
    std::array<uint16_t, 256> curve{};
    // The pieces nearly continue each other: entry 5 is 80 and entry 6 rounds to 97.
    for (int i = 0; i < 256; ++i)
        curve[i] = i < 6 ? uint16_t(16 * i) : uint16_t(std::lround(65535.0 * std::pow(i / 255.0, 1.737)));
    return curve;
}

std::array<uint16_t, 256> PowerCurve(double gamma) {
    std::array<uint16_t, 256> curve{};
    for (int i = 0; i < 256; ++i) curve[i] = uint16_t(std::lround(65535.0 * std::pow(i / 255.0, gamma)));
    return curve;
}

std::vector<uint8_t> GrayOutputProfile(const std::array<uint16_t, 256>& curve, const std::string& description) {
    // The zero fill supplies reserved fields, text terminators and the black point's values.
    std::vector<uint8_t> bytes(912, 0);
    BigEndianWriter w(bytes);
    // Header.
    w.U32(0, 912);
    w.Sig(4, "YRVA");
    w.U32(8, 0x02100000);
    w.Sig(12, "prtr");
    w.Sig(16, "GRAY");
    w.Sig(20, "XYZ ");
    const uint16_t date[6] = {1999, 6, 3, 0, 0, 0};
    for (int i = 0; i < 6; ++i) w.U16(24 + 2 * i, date[i]);
    w.Sig(36, "acsp");
    w.Sig(40, "MSFT");
    w.Sig(48, "none");
    for (int i = 0; i < 3; ++i) w.U32(68 + 4 * i, kD50[i]);
    w.Sig(80, "YRVA");
    // Tag table.
    struct Tag {
        const char sig[5];
        uint32_t offset, size;
    };
    // Data starts at 128 + 4 + 5 * 12 = 192. Offsets are rounded up to multiples of four: 192 + 50
    // = 242 becomes 244.
    const Tag tags[5] = {{"cprt", 192, 50}, {"desc", 244, 103}, {"wtpt", 348, 20}, {"bkpt", 368, 20},
                         {"kTRC", 388, 524}};
    w.U32(128, 5);
    for (int i = 0; i < 5; ++i) {
        w.Sig(132 + 12 * i, tags[i].sig);
        w.U32(136 + 12 * i, tags[i].offset);
        w.U32(140 + 12 * i, tags[i].size);
    }
    // cprt: "text", 41 characters and a zero.
    w.Sig(192, "text");
    w.Text(200, "Copyright test profile, free to use 2024.");
    // desc: ASCII count 13 and the text; Unicode and ScriptCode parts empty.
    w.Sig(244, "desc");
    w.U32(252, uint32_t(description.size() + 1));
    w.Text(256, description);
    // wtpt D50, bkpt 0.
    w.Sig(348, "XYZ ");
    for (int i = 0; i < 3; ++i) w.U32(356 + 4 * i, kD50[i]);
    w.Sig(368, "XYZ ");
    // kTRC: 256 entries.
    w.Sig(388, "curv");
    w.U32(396, 256);
    for (int i = 0; i < 256; ++i) w.U16(400 + 2 * i, curve[i]);
    return bytes;
}

}  // namespace lcmstest
