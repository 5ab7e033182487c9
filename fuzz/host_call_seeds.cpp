// Writes the seed corpus of host_calls_fuzzer: a few programs of host calls that a host
// really makes (a whole overprint build and apply, the same with engine failures, tables,
// names, copies), so that fuzzing starts from deep paths. The opcodes and engine procedures
// come from host_call_ops.h, the fuzzer's own definitions; the operands follow Session::Step.
//
// Usage: host_call_seeds DIR   writes every seed into DIR (made if missing), replacing it.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host_call_ops.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace tavfuzz;

template <class T>
Bytes Raw(T value) {
    // The size comes from the static type, so callers go through the fixed-width helpers below: a
    // value of the wrong width would shift each operand after it.
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);  // little-endian, as the fuzzer reads
    return bytes;
}
Bytes U8(uint8_t v) { return {v}; }
Bytes U16(uint16_t v) { return Raw(v); }
Bytes U32(uint32_t v) { return Raw(v); }
Bytes I32(int32_t v) { return Raw(v); }
Bytes F64(double v) { return Raw(v); }
// Writes no count in front: the fuzzer works out from the colour space how many floats to read.
Bytes F32s(std::initializer_list<float> values) {
    Bytes bytes;
    for (float v : values) {
        const Bytes one = Raw(v);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// The fuzzer's colour-space choices and the engine codes of HostNewProfile.
enum SpaceChoice : uint8_t { kCmyk, kGray, kLab, kRgb, kXyz, kLowerCmyk, kNoSpace };
// The values are indexes into the fuzzer's kCodes array and must keep its order: fXYZ, fLab, sRGB,
// CMYK.
enum HostCode : uint8_t { kHostXyz, kHostLab, kHostSrgb, kHostCmyk };

Bytes Space(SpaceChoice space) { return U8(space); }
// The fuzzer takes the byte modulo the number of profiles the host holds, so with three held, 2 is
// the third and 3 would be the first again.
Bytes HostHandle(uint8_t i) { return U8(i); }  // below 0x60: the host's i-th engine profile
// From 4 on the fuzzer maps the byte to something else: 4 becomes type 7 and 5 becomes -1.
Bytes ProfileType(uint8_t t) { return U8(t); }  // 0..3 as themselves

// The leading 0 tells the fuzzer to read the characters from the input. The length is taken modulo
// 2048 there, so a longer text would be cut and its remaining bytes run as operations.
Bytes Text(std::string_view s) { return Join({U8(0), U16(uint16_t(s.size())), Bytes(s.begin(), s.end())}); }
// The leading 1 asks for the repeating A to Z pattern, so a name of any length costs three bytes.
Bytes PatternText(uint16_t length) { return Join({U8(1), U16(length)}); }
// The length counts UTF-16 units, not bytes: a text of 7 units takes 1 + 2 + 14 bytes.
Bytes WideText(std::u16string_view s) {
    Bytes bytes = Join({U8(0), U16(uint16_t(s.size()))});
    for (char16_t c : s) {
        const Bytes unit = U16(uint16_t(c));
        bytes.insert(bytes.end(), unit.begin(), unit.end());
    }
    return bytes;
}

// The four words after the space fill the descriptor's header in order. The seed is the start of
// the channel entries' words, which the fuzzer numbers upwards from it, four to a channel.
Bytes Descriptor(uint8_t channels, SpaceChoice space, uint32_t width, uint32_t rows, uint32_t seed) {
    return Join({U8(channels), Space(space), U32(width), U32(rows), U32(8), U32(0), U32(seed)});
}

// Collects the bytes of one input. Nothing here checks operands against their opcode: a missing or
// extra byte makes the fuzzer read the rest of the program out of step.
class Program {
public:
    // The first byte is the flags byte that Session reads before any operation. It is kept in
    // lenient_ too, because it changes how Arm must number the procedures.
    explicit Program(bool giveBacksMayFail = false) : bytes_{uint8_t(giveBacksMayFail ? 1 : 0)}, lenient_(giveBacksMayFail) {}

    Program& Do(Op op, std::initializer_list<Bytes> operands = {}) {
        bytes_.push_back(op);
        for (const Bytes& operand : operands) bytes_.insert(bytes_.end(), operand.begin(), operand.end());
        return *this;
    }

    // Fails the k-th call of an engine procedure; strict programs cannot pick the give-backs.
    Program& Arm(std::string_view method, uint8_t k) {
        size_t index = 0;
        while (index < kEngineMethods.size() && method != kEngineMethods[index]) ++index;
        // An unknown name or a give-back in a strict program ends the tool, since any byte written
        // instead would silently arm a different procedure.
        if (index == kEngineMethods.size() || (!lenient_ && index < kGiveBackMethods)) {
            std::fprintf(stderr, "host_call_seeds: %.*s cannot be armed here\n", int(method.size()), method.data());
            std::exit(1);
        }
        // The fuzzer adds the skipped give-backs and the 1 back on. In a strict program the
        // procedure at index 5 is written as 3 and read as 2 + 3, and k = 2 is written as 1. As
        // the fuzzer takes that byte modulo 16, k must lie in 1 to 16.
        return Do(kArmFailure, {U8(uint8_t(index - (lenient_ ? 0 : kGiveBackMethods))), U8(uint8_t(k - 1))});
    }

    void Save(const std::filesystem::path& directory, const char* name) const {
        std::ofstream file(directory / name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes_.data()), std::streamsize(bytes_.size()));
        // One test covers both a file that could not be opened and a failed write, because either
        // leaves the stream in a failed state.
        if (!file) {
            std::fprintf(stderr, "host_call_seeds: cannot write %s\n", (directory / name).c_str());
            std::exit(1);
        }
    }

private:
    Bytes bytes_;
    bool lenient_;
};

struct Ink {
    const char* name;
    double solidity;
    std::array<float, 3> lab;
};

// The profile slot named here must be filled before this runs; the fuzzer skips
// SetAlternateSpaceProfile when it is empty.
void Spot(Program& program, uint8_t slot, const Ink& ink, uint8_t alternateProfile = 0) {
    program.Do(kNewSpot, {U8(slot)});
    program.Do(kSetName, {U8(slot), Text(ink.name), U8(0)});
    program.Do(kSetAlternateSpaceProfile, {U8(slot), U8(alternateProfile)});
    program.Do(kSetSolidity, {U8(slot), F64(ink.solidity)});
    program.Do(kSetAltSpaceAndColors, {U8(slot), Space(kLab), F32s({ink.lab[0], ink.lab[1], ink.lab[2]})});
}

struct Failure {
    const char* method;
    uint8_t k;
};

// Host profiles 0 CMYK, 1 sRGB, 2 fLab; profile 0 alternate, 1 source, 2 output; transform 0.
Program OverprintBuild(Program program, uint8_t sourceType = 2, uint8_t spots = 2,
                       std::initializer_list<Failure> failures = {}) {
    // The order fixes the handle numbers used below: CMYK becomes 0, sRGB 1 and fLab 2.
    for (HostCode code : {kHostCmyk, kHostSrgb, kHostLab}) program.Do(kHostNewProfile, {U8(code)});
    program.Do(kNewProfile, {U8(0)}).Do(kSetType, {U8(0), ProfileType(1)});
    program.Do(kSetProcessProfileData, {U8(0), HostHandle(2)});
    const Ink inks[] = {{"Warm Red", 0.9, {52, 68, 48}}, {"Reflex Blue", 1.0, {24, 20, -62}}, {"Green", 0.4, {60, -70, 20}}};
    for (uint8_t i = 0; i < spots; ++i) Spot(program, i, inks[i % std::size(inks)]);
    program.Do(kNewProfile, {U8(1)}).Do(kSetType, {U8(1), ProfileType(sourceType)});
    // With any other source type the profile gets no process data, and the picture further down
    // has spot channels only.
    if (sourceType == 2) program.Do(kSetProcessProfileData, {U8(1), HostHandle(0)});
    // Operands of ProfileMake: profile slot 1, a byte that is no multiple of 4 and so selects the
    // flag value 1, the spot count, then one slot per spot. The fuzzer takes the count modulo 6,
    // so spots may be at most 5.
    Bytes make = Join({U8(1), U8(1), U8(spots)});
    for (uint8_t i = 0; i < spots; ++i) make.push_back(i);
    program.Do(kProfileMake, {make});
    program.Do(kNewProfile, {U8(2)}).Do(kSetType, {U8(2), ProfileType(1)});
    program.Do(kSetProcessProfileData, {U8(2), HostHandle(1)});
    // Armed only now, so that no failure can hit the building of the profiles and spots, and the
    // transform calls below meet them.
    for (const Failure& failure : failures) program.Arm(failure.method, failure.k);
    program.Do(kNewTransform, {U8(0)});
    // The even byte after the three slots selects intent 1; an odd one would be followed by a
    // 32-bit intent.
    program.Do(kTransformMake, {U8(0), U8(1), U8(2), U8(0), U32(0), U32(0)});
    // The channel count must match the source built above: type 2 with two spots gives 4 + 2 = 6
    // channels, type 3 with three spots gives 0 + 3 = 3.
    const uint8_t process = sourceType == 2 ? 4 : 0;
    program.Do(kTransformApply, {U8(0), Descriptor(uint8_t(process + spots), kCmyk, 16, 4, 0x10000),
                                 Descriptor(3, kRgb, 16, 4, 0x20000), U32(0), U32(0), U32(0), U32(0)});
    program.Do(kTransformGetData, {U8(0)});
    return program;
}

void WriteSeeds(const std::filesystem::path& directory) {
    OverprintBuild(Program()).Save(directory, "overprint_build");
    OverprintBuild(Program(), 3, 3).Save(directory, "spot_only_build");
    OverprintBuild(Program(), 2, 2, {{"MakeSpotMixerXYZ", 2}}).Save(directory, "second_mixer_fails");
    OverprintBuild(Program(), 2, 2, {{"ConcatTransforms", 1}}).Save(directory, "concat_fails");
    OverprintBuild(Program(), 2, 2, {{"ReferenceProfile", 3}}).Save(directory, "reference_refused");
    // Needs the lenient program: in a strict one Arm would end the tool for a give-back.
    OverprintBuild(Program(true), 2, 2, {{"UnReferenceTransform", 2}}).Save(directory, "give_back_refused");

    Program rebuild = OverprintBuild(Program());
    // Makes the transform in slot 0 a second time over the finished one, now with intent 4 given
    // explicitly behind the odd byte.
    rebuild.Do(kTransformMake, {U8(0), U8(1), U8(2), U8(1), I32(4), U32(0), U32(0)});
    // The descriptors are far from a real picture: 70 channels with space code 0 as the source,
    // and a destination with no channel entries at all. The four closing numbers differ so that
    // they can be told apart.
    rebuild.Do(kTransformApply, {U8(0), Descriptor(70, kNoSpace, 1, 1, 0), Descriptor(0, kXyz, 1, 1, 0), U32(1),
                                 U32(2), U32(3), U32(4)});
    rebuild.Save(directory, "rebuild_and_odd_descriptors");

    Program tables;
    tables.Do(kNewTable, {U8(0)}).Do(kTableSetBaseSpace, {U8(0), Space(kCmyk)});
    tables.Do(kTableSetIndexTable, {U8(0), U8(7)}).Do(kTableGetIndexTable, {U8(0)});
    // The base space changes after a table was stored, so the next read offers a 256-byte block
    // where 1024 bytes were written.
    tables.Do(kTableSetBaseSpace, {U8(0), Space(kGray)}).Do(kTableGetIndexTable, {U8(0)});
    tables.Do(kNewSpot, {U8(0)}).Do(kSpotSetIndexTable, {U8(0), U8(0)});
    tables.Do(kNewTable, {U8(1)}).Do(kSpotGetIndexTable, {U8(0), U8(1)}).Do(kTableGetIndexTable, {U8(1)});
    // Space code 0 has no channels for the fuzzer, so the table is set from a block of zero bytes.
    tables.Do(kTableSetBaseSpace, {U8(1), Space(kNoSpace)}).Do(kTableSetIndexTable, {U8(1), U8(1)});
    tables.Save(directory, "tables");

    Program names;
    // 600 characters are more than the 512 that the fuzzer's GetName buffers hold, so the read
    // must cut the name.
    names.Do(kNewSpot, {U8(0)}).Do(kSetName, {U8(0), PatternText(600), U8(0)}).Do(kGetName, {U8(0)});
    names.Do(kSetName, {U8(0), Text("Pantone\xe9"), U8(1), WideText(u"Pant\u00f6ne")}).Do(kGetName, {U8(0)});
    // An empty 8-bit name beside a wide name of 700 units, which is again longer than the buffer.
    names.Do(kSetName, {U8(0), Text(""), U8(1), Join({U8(1), U16(700)})}).Do(kGetName, {U8(0)});
    // Ends with a spot assigned to itself, which the fuzzer lets through.
    names.Do(kCopySpot, {U8(1), U8(0)}).Do(kGetName, {U8(1)}).Do(kAssignSpot, {U8(1), U8(1)});
    names.Save(directory, "names");

    Program copies;
    copies.Do(kHostNewProfile, {U8(kHostLab)});
    copies.Do(kNewProfile, {U8(0)}).Do(kSetType, {U8(0), ProfileType(2)});
    copies.Do(kSetProcessProfileData, {U8(0), HostHandle(0)});
    Spot(copies, 0, {"Orange", 0.5, {70, 40, 70}});
    copies.Do(kProfileMake, {U8(0), U8(1), U8(1), U8(0)});
    // Profile 0 already holds spot 0, and now becomes the alternate profile of that spot, so the
    // spot comes to hold a profile that holds a spot. This is the nesting that the fuzzer's
    // weights count.
    copies.Do(kSetAlternateSpaceProfile, {U8(0), U8(0)});
    copies.Do(kNewProfile, {U8(1)}).Do(kGetAlternateSpaceProfile, {U8(0), U8(1)});
    // Index 0 asks for the spot that came with the nested profile; index 5 lies beyond the single
    // spot that was made.
    copies.Do(kNewSpot, {U8(1)}).Do(kGetSpotColor, {U8(1), U8(1), U8(0)}).Do(kGetSpotColor, {U8(1), U8(1), U8(5)});
    copies.Do(kCopySpot, {U8(2), U8(1)}).Do(kAssignSpot, {U8(0), U8(2)});
    copies.Do(kGetProcessProfileData, {U8(1)}).Do(kIsValidProfile, {U8(2), U8(1)});
    // The byte 4 stands for type 7, so the validity of the same profile is asked once before and
    // once after an odd type is set.
    copies.Do(kSetType, {U8(1), U8(4)}).Do(kIsValidProfile, {U8(2), U8(1)});
    // 0x61 is 97, past the range of host handles, and 97 modulo 24 gives the handle 1.
    copies.Do(kSetProcessProfileData, {U8(0), U8(0x61)});  // a small number, maybe no live handle
    copies.Do(kHostReleaseProfile, {U8(0)}).Do(kDeleteProfile, {U8(0)});
    copies.Save(directory, "profile_copies");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: host_call_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path directory(argv[1]);
    std::error_code error;
    // Removes DIR with everything in it, not just earlier seeds, so it must not hold anything
    // else. A directory that does not exist is no error here.
    std::filesystem::remove_all(directory, error);
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "host_call_seeds: %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    WriteSeeds(directory);
    return 0;
}
