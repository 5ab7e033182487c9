// Spot colours through the loaded plug-in: tint ramps, names, fields, and deep copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model_session.h"

namespace {

using modeltest::ModelSession;
using modeltest::Owned;
using tav::FourCC;

// Each test starts its own ModelSession and works on spot colours only through the plug-in's
// function table. Tint ramps are checked against integer formulas and written-out bytes, names
// against full buffers, and copies by reading a spot's state back into ordinary C++ values and
// comparing it before and after a change.
class SpotColor : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session_.Start()); }
    const tavhost::TavApi& api() const { return session_.Api(); }

    // Outlives the Owned objects in a test body, which are locals and are deleted before the
    // fixture.
    ModelSession session_;
};

// ---- tint ramps ----

// An exact expected byte, or none where float rounding alone decides (those entries are
// checked byte for byte against an exact emulation in tint_ramp_test.cpp).
using ExpectedByte = std::function<int(int k, int channel)>;
// Negative, so it cannot be mistaken for an expected byte, which lies in 0 to 255.
constexpr int kDecidedByRounding = -1;

// The byte of a rational value num / den: the truncation toward zero, low 8 bits; an exact
// integer lies on the edge that float rounding decides.
int Truncated(int64_t numerator, int64_t denominator) {
    // In LabMid the lightness at entry 1 is (25550 - 50) / 100 = 255 exactly. A float result
    // slightly below would truncate to 254, so no byte is predicted there.
    if (numerator % denominator == 0) return kDecidedByRounding;
    // The conversion to unsigned makes the low byte of a negative value well defined: -2 becomes
    // 254.
    return int(uint64_t(numerator / denominator) & 0xffu);  // integer division truncates toward zero
}

// CMYK (start 0) and the start-1 spaces, for components that are multiples of 1/4, which the
// float steps hold exactly: 255 s + 0.5 + k (c - s), in quarters.
ExpectedByte ByteRamp(int start, std::vector<double> components) {
    // Captures by value, because the returned function is used long after the parameters are gone.
    return [=](int k, int i) {
        // The step per entry in quarters: 0.5 from start 0 gives 2, and 0 from start 1 gives -4.
        const int64_t quarterStep = int64_t(components[i] * 4) - 4 * start;
        // The 2 is the rounding half in quarters. For CMYK 0.5 at entry 128 this is (0 + 2 + 128 *
        // 2) / 4 = 258 / 4 = 64. No entry is left to rounding here, since the float steps are
        // exact even when the division leaves no remainder.
        return int(uint64_t((4 * 255 * start + 2 + k * quarterStep) / 4) & 0xffu);
    };
}

// Lab for integer components, with 1/255 and 2.55 taken exactly: L x 2.55 + 0.5 is
// (25550 + k (L - 100)) / 100, a + 128.5 is (65535 + 2 k a) / 510.
ExpectedByte LabRamp(int L, int a, int b) {
    return [=](int k, int i) {
        // Channel 0 is lightness and starts at 255, while a and b start at 128. With a = -128 at
        // entry 255, (65535 - 65280) / 510 is below 1 and gives 0; with b = 127, 130305 / 510 is
        // 255.5 and gives 255.
        switch (i) {
            case 0: return Truncated(25550 + int64_t(k) * (L - 100), 100);
            case 1: return Truncated(65535 + 2 * int64_t(k) * a, 510);
            default: return Truncated(65535 + 2 * int64_t(k) * b, 510);
        }
    };
}

// One ramp with two independent checks: a formula for all its entries and a few bytes written out
// by hand, so that an error in the formula does not go unnoticed. The number of components is also
// the number of channels in the table.
struct DocumentedRamp {
    const char* name;
    uint32_t space;
    std::vector<float> components;
    ExpectedByte expected;
    // Entries stated outright: {entry, bytes}.
    std::vector<std::pair<int, std::vector<int>>> stated;
};

const std::vector<DocumentedRamp>& DocumentedRamps() {
    // Built once, on the first call, and then returned by reference.
    static const std::vector<DocumentedRamp> ramps = {
        {"GrayToBlack", tav::kSpaceGray, {0.0f}, ByteRamp(1, {0.0}), {{0, {255}}, {255, {0}}}},
        {"Cmyk",
         tav::kSpaceCMYK,
         {1.0f, 0.5f, 0.0f, 0.25f},
         ByteRamp(0, {1.0, 0.5, 0.0, 0.25}),
         {{128, {128, 64, 0, 32}}, {255, {255, 128, 0, 64}}}},
        {"Rgb", tav::kSpaceRGB, {0.0f, 0.5f, 1.0f}, ByteRamp(1, {0.0, 0.5, 1.0}), {{0, {255, 255, 255}}, {255, {0, 128, 255}}}},
        {"XyzQuarters", tav::kSpaceXYZ, {0.25f, 0.75f, 2.0f}, ByteRamp(1, {0.25, 0.75, 2.0}), {{0, {255, 255, 255}}}},
        {"LabToBlack", tav::kSpaceLab, {0.0f, 0.0f, 0.0f}, LabRamp(0, 0, 0), {{0, {255, 128, 128}}, {255, {0, 128, 128}}}},
        {"LabWhite", tav::kSpaceLab, {100.0f, 0.0f, 0.0f}, LabRamp(100, 0, 0), {{0, {255, 128, 128}}, {255, {255, 128, 128}}}},
        {"LabMid", tav::kSpaceLab, {50.0f, -128.0f, 127.0f}, LabRamp(50, -128, 127), {{0, {255, 128, 128}}, {255, {128, 0, 255}}}},
        // Out-of-range components wrap: cyan 1.5 reaches 383, stored as 127.
        {"CmykCyanWraps", tav::kSpaceCMYK, {1.5f, 0.0f, 0.0f, 0.0f}, ByteRamp(0, {1.5, 0, 0, 0}), {{255, {127, 0, 0, 0}}}},
        // Gray -1: 1 at entry 127, -0.5 truncated to 0 at 128, -2.5 to -2 (254) at 129.
        {"GrayBelowZeroWraps", tav::kSpaceGray, {-1.0f}, ByteRamp(1, {-1.0}), {{127, {1}}, {128, {0}}, {129, {254}}}},
    };
    return ramps;
}

TEST_F(SpotColor, TintRampsMatchTheirExactValuesAtAll256Entries) {
    for (const auto& ramp : DocumentedRamps()) {
        SCOPED_TRACE(ramp.name);
        Owned spot = session_.NewSpotColor();
        api().SpotSetAltSpaceAndColors(spot.get(), ramp.space, ramp.components.data());
        EXPECT_EQ(api().SpotGetAlternateSpace(spot.get()), ramp.space);
        uint32_t baseSpace = 0;
        const auto bytes = session_.SpotTableBytes(spot.get(), &baseSpace);
        EXPECT_EQ(baseSpace, ramp.space);
        const int channels = int(ramp.components.size());
        // Fatal, because the loops below index the table up to its last byte and would read past
        // the end of a shorter one.
        ASSERT_EQ(bytes.size(), size_t(channels) * 256);
        int checked = 0;
        for (int k = 0; k < 256; ++k) {
            for (int i = 0; i < channels; ++i) {
                const int expected = ramp.expected(k, i);
                if (expected == kDecidedByRounding) continue;
                ++checked;
                // The channels of one entry lie side by side, so channel i of entry k is at k *
                // channels + i. The first wrong byte ends the test, which avoids hundreds of
                // further failures.
                ASSERT_EQ(int(bytes[size_t(k * channels + i)]), expected) << "entry " << k << " channel " << i;
            }
        }
        // At least half of the bytes must really have been compared. LabMid skips the 128 odd
        // entries of its lightness and still checks 640 of 768.
        EXPECT_GT(checked, 256 * channels / 2 - 1);
        // These also reach bytes that the formula leaves open: LabMid's lightness at entry 255 is
        // 12800 / 100, exactly 128, and is checked only here.
        for (const auto& [k, values] : ramp.stated) {
            for (int i = 0; i < channels; ++i) {
                EXPECT_EQ(int(bytes[size_t(k * channels + i)]), values[size_t(i)]) << "entry " << k << " channel " << i;
            }
        }
    }
}

TEST_F(SpotColor, UnsupportedSpaceCodesChangeNothing) {
    Owned spot = session_.NewSpotColor();
    const float rgb[3] = {0.2f, 0.4f, 0.6f};
    api().SpotSetAltSpaceAndColors(spot.get(), tav::kSpaceRGB, rgb);
    api().SpotSetName(spot.get(), "Reflex Blue", nullptr);
    api().SpotSetSolidity(spot.get(), 0.75);
    // The state to be preserved: three channels of 256 entries make 768 bytes.
    const auto before = session_.SpotTableBytes(spot.get());
    ASSERT_EQ(before.size(), 768u);

    // Four components, so the array is long enough even if a code were taken for a four-channel
    // space.
    const float components[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (uint32_t space : {FourCC("cmyk"), 0u, FourCC("lab "), FourCC("XYZ\0")}) {
        api().SpotSetAltSpaceAndColors(spot.get(), space, components);
        uint32_t baseSpace = 0;
        EXPECT_EQ(session_.SpotTableBytes(spot.get(), &baseSpace), before) << std::hex << space;
        // Table and spot each keep a space of their own, so both are checked for the old value.
        EXPECT_EQ(baseSpace, tav::kSpaceRGB);
        EXPECT_EQ(api().SpotGetAlternateSpace(spot.get()), tav::kSpaceRGB);
    }
    char name[512];
    char16_t wide[512];
    api().SpotGetName(spot.get(), name, wide);
    EXPECT_STREQ(name, "Reflex Blue");
    // 0.75 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(api().SpotGetSolidity(spot.get()), 0.75);
}

TEST_F(SpotColor, ANewRampReplacesTheWholeTable) {
    Owned spot = session_.NewSpotColor();
    const float cmyk[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    api().SpotSetAltSpaceAndColors(spot.get(), tav::kSpaceCMYK, cmyk);
    const float gray[1] = {0.0f};
    api().SpotSetAltSpaceAndColors(spot.get(), tav::kSpaceGray, gray);
    uint32_t baseSpace = 0;
    const auto bytes = session_.SpotTableBytes(spot.get(), &baseSpace);
    EXPECT_EQ(baseSpace, tav::kSpaceGray);
    // The CMYK table had 4 * 256 = 1024 bytes. A size of 256 shows that the new ramp replaced it
    // and did not just overwrite its beginning.
    ASSERT_EQ(bytes.size(), 256u);
    // Gray 0 runs from 255 down by one per entry: 255.5 - k truncates to 255 - k.
    for (int k = 0; k < 256; ++k) ASSERT_EQ(int(bytes[size_t(k)]), 255 - k);
}

// ---- names ----

struct NameCase {
    const char* label;
    std::string name;
    std::u16string wide;  // given only when haveWide
    // Separates a missing UTF-16 name, passed as null and filled in from the 8-bit one, from an
    // empty one, which is kept as empty.
    bool haveWide;
    std::string expectedName;
    std::u16string expectedWide;
};

TEST_F(SpotColor, NamesAreCutTo511AndWidenedWhenNoUtf16NameIsGiven) {
    const std::string long8(600, 'x');
    std::string distinct600;
    // Running through the alphabet makes each position recognisable, so a cut that starts at the
    // wrong character shows, which 600 equal letters would hide.
    for (int i = 0; i < 600; ++i) distinct600 += char('a' + i % 26);
    std::u16string distinctWide;
    for (char c : distinct600.substr(0, 511)) distinctWide += char16_t(c);
    const NameCase cases[] = {
        {"short", "PANTONE 185 C", u"", false, "PANTONE 185 C", u"PANTONE 185 C"},
        {"600 characters", distinct600, u"", false, distinct600.substr(0, 511), distinctWide},
        {"exactly 511", long8.substr(0, 511), u"", false, long8.substr(0, 511), std::u16string(511, u'x')},
        {"empty", "", u"", false, "", u""},
        // High bytes widen as signed 8-bit values.
        {"e acute", "Caf\xe9", u"", false, "Caf\xe9", u"Caf\xffe9"},
        {"0x80 and 0xff", "\x80\xff", u"", false, "\x80\xff", u"\xff80\xffff"},
        // A UTF-16 name wins and is cut on its own.
        {"both", "Rot", u"Rouge \u00e9", true, "Rot", u"Rouge \u00e9"},
        {"long utf16", "r", std::u16string(600, u'\u4e2d'), true, "r", std::u16string(511, u'\u4e2d')},
        {"empty utf16", "named", u"", true, "named", u""},
    };
    // One spot colour serves all cases, so each name also has to replace the one before it,
    // including the 511-character ones.
    Owned spot = session_.NewSpotColor();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        api().SpotSetName(spot.get(), c.name.c_str(), c.haveWide ? c.wide.c_str() : nullptr);
        char name[512];
        // Room for the 511 characters a name may keep and the terminating zero.
        char16_t wide[512];
        // Filled with a nonzero value, so that bytes the call does not write, a missing terminator
        // among them, stand out from written zeros.
        std::fill(std::begin(name), std::end(name), '\x5a');
        std::fill(std::begin(wide), std::end(wide), u'\x5a5a');
        api().SpotGetName(spot.get(), name, wide);
        EXPECT_EQ(std::string(name), c.expectedName);
        // All 512 bytes are written: the rest is zero.
        for (size_t i = c.expectedName.size(); i < 512; ++i) ASSERT_EQ(name[i], 0) << "byte " << i;
        EXPECT_EQ(std::u16string(wide), c.expectedWide);
    }
}

TEST_F(SpotColor, AShorterNameLeavesNoTraceOfTheLongerOne) {
    Owned spot = session_.NewSpotColor();
    api().SpotSetName(spot.get(), std::string(300, 'L').c_str(), nullptr);
    api().SpotSetName(spot.get(), "ab", nullptr);
    // Read through a copy, so that the copied name field is checked for remains of the longer name
    // too.
    Owned copy = session_.CopySpotColor(spot.get());
    char name[512];
    char16_t wide[512];
    api().SpotGetName(copy.get(), name, wide);
    // Built with an explicit length, which takes in all 512 bytes; a plain conversion would stop
    // at the first zero and miss an L behind it.
    EXPECT_EQ(std::string(name, 512), std::string("ab") + std::string(510, '\0'));
    EXPECT_EQ(std::u16string(wide), u"ab");
}

TEST_F(SpotColor, ANewSpotColorIsEmpty) {
    Owned spot = session_.NewSpotColor();
    ASSERT_NE(spot, nullptr);
    char name[512];
    char16_t wide[512];
    api().SpotGetName(spot.get(), name, wide);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(api().SpotGetSolidity(spot.get()), 0.0);
    EXPECT_EQ(api().SpotGetAlternateSpace(spot.get()), 0u);
    // Both start at 1, so the zeros expected below must have been written by the call.
    uint32_t baseSpace = 1, answered = 1;
    session_.SpotTableBytes(spot.get(), &baseSpace, &answered);
    EXPECT_EQ(baseSpace, 0u);
    EXPECT_EQ(answered, 0u);
    // Starts as type 1, so that reading type 0 afterwards proves that the empty alternate profile
    // was assigned over it.
    Owned profile = session_.NewProfile(1);
    api().SpotGetAlternateSpaceProfile(spot.get(), profile.get());
    EXPECT_EQ(api().ProfileGetType(profile.get()), 0);
    EXPECT_EQ(api().ProfileGetSpotCount(profile.get()), 0u);
}

// ---- fields and copies ----

TEST_F(SpotColor, SpaceAndTableAreSeparateFields) {
    Owned spot = session_.NewSpotColor();
    api().SpotSetAlternateSpace(spot.get(), tav::kSpaceCMYK);
    EXPECT_EQ(api().SpotGetAlternateSpace(spot.get()), tav::kSpaceCMYK);
    uint32_t baseSpace = 1;
    session_.SpotTableBytes(spot.get(), &baseSpace);
    EXPECT_EQ(baseSpace, 0u) << "SetAlternateSpace touched the table";

    Owned table = session_.NewTable();
    // The base space is set before the bytes, since TableSetIndexTable is given no length; one
    // gray channel makes 256 bytes.
    api().TableSetBaseSpace(table.get(), tav::kSpaceGray);
    std::vector<uint8_t> gray(256);
    // A scrambled order that no linear ramp produces: entry 0 is 90 and entry 1 is 91, but entry 2
    // is 88. A table computed from the spot's space could not match it.
    for (int i = 0; i < 256; ++i) gray[size_t(i)] = uint8_t(i ^ 0x5a);
    api().TableSetIndexTable(table.get(), gray.data());
    api().SpotSetIndexTable(spot.get(), table.get());
    EXPECT_EQ(api().SpotGetAlternateSpace(spot.get()), tav::kSpaceCMYK) << "SetIndexTable touched the space";
    EXPECT_EQ(session_.SpotTableBytes(spot.get(), &baseSpace), gray);
    EXPECT_EQ(baseSpace, tav::kSpaceGray);
}

TEST_F(SpotColor, SolidityIsStoredUnchanged) {
    Owned spot = session_.NewSpotColor();
    // -2.5 would reveal clamping to 0 to 1. The one-third value, 1e300 and 5e-324, the smallest
    // positive double, would not survive a detour through float.
    for (double solidity : {0.0, 1.0, 0.3333333333333333, -2.5, 1e300, 5e-324}) {
        api().SpotSetSolidity(spot.get(), solidity);
        EXPECT_EQ(api().SpotGetSolidity(spot.get()), solidity);
    }
}

// Fills every field of a spot colour, the alternate profile with a spot of its own.
void FillSpot(ModelSession& session, void* spot, const char* name, float cyan, double solidity) {
    const auto& api = session.Api();
    api.SpotSetName(spot, name, nullptr);
    const float cmyk[4] = {cyan, 0.5f, 0.25f, 0.0f};
    api.SpotSetAltSpaceAndColors(spot, tav::kSpaceCMYK, cmyk);
    api.SpotSetSolidity(spot, solidity);
    // Both the inner spot and the profile are locals that die on return, so what the outer spot
    // holds afterwards must be copies.
    Owned inner = session.NewSpotColor();
    api.SpotSetName(inner.get(), "inner", nullptr);
    Owned profile = session.NewProfile(3);
    void* spots[] = {inner.get()};
    // The profile is type 3, for which Make accepts 0.
    const int32_t any = 0;
    EXPECT_EQ(api.ProfileMake(profile.get(), &any, spots, 1), 0u);
    api.SpotSetAlternateSpaceProfile(spot, profile.get());
}

// A spot colour's state as plain values, independent of the plug-in's objects, so it can still be
// compared after the spot has been deleted.
struct SpotSnapshot {
    std::string name;
    std::u16string wide;
    uint32_t space;
    double solidity;
    std::vector<uint8_t> table;
    int32_t profileType;
    uint32_t profileSpots;
    std::string innerName;
    // Compares member by member, with the solidity compared exactly, and also provides the != used
    // below.
    bool operator==(const SpotSnapshot&) const = default;
};

SpotSnapshot Snapshot(ModelSession& session, void* spot) {
    const auto& api = session.Api();
    SpotSnapshot s;
    char name[512];
    char16_t wide[512];
    api.SpotGetName(spot, name, wide);
    s.name = name;
    s.wide = wide;
    s.space = api.SpotGetAlternateSpace(spot);
    s.solidity = api.SpotGetSolidity(spot);
    s.table = session.SpotTableBytes(spot);
    // The alternate profile and its spot are read into new objects, so taking a snapshot leaves
    // the spot colour unchanged.
    Owned profile = session.NewProfile();
    api.SpotGetAlternateSpaceProfile(spot, profile.get());
    s.profileType = api.ProfileGetType(profile.get());
    s.profileSpots = api.ProfileGetSpotCount(profile.get());
    Owned inner = session.NewSpotColor();
    // Fails when the alternate profile has no spot 0 or its type allows none; the inner name then
    // stays empty, which is itself part of the comparison.
    if (api.ProfileGetSpotColor(profile.get(), inner.get(), 0) == 0) {
        api.SpotGetName(inner.get(), name, wide);
        s.innerName = name;
    }
    return s;
}

TEST_F(SpotColor, CopiesAndAssignmentsAreDeepAndIndependent) {
    Owned original = session_.NewSpotColor();
    FillSpot(session_, original.get(), "Original", 1.0f, 0.25);
    const SpotSnapshot originalState = Snapshot(session_, original.get());
    EXPECT_EQ(originalState.profileType, 3);
    EXPECT_EQ(originalState.innerName, "inner");

    Owned copy = session_.CopySpotColor(original.get());
    ASSERT_NE(copy, nullptr);
    Owned assigned = session_.NewSpotColor();
    // The assignment returns its target, as a C++ assignment operator does.
    EXPECT_EQ(api().AssignSpotColor(assigned.get(), original.get()), assigned.get());
    EXPECT_EQ(Snapshot(session_, copy.get()), originalState);
    EXPECT_EQ(Snapshot(session_, assigned.get()), originalState);

    // Changing the original changes neither; then deleting it leaves them intact.
    FillSpot(session_, original.get(), "Changed", 0.0f, 0.9);
    // FillSpot gave the original the same kind of alternate profile as before, type 3 with
    // \"inner\". A type 1 profile makes this part differ as well, so that a shared alternate
    // profile would show.
    Owned other = session_.NewProfile(1);
    api().SpotSetAlternateSpaceProfile(original.get(), other.get());
    // Confirms that the original really changed; otherwise the two comparisons after it would
    // prove nothing.
    EXPECT_NE(Snapshot(session_, original.get()), originalState);
    // After the deletion, a copy still relying on memory of the original would have nothing valid
    // left to read.
    original.reset();
    EXPECT_EQ(Snapshot(session_, copy.get()), originalState);
    EXPECT_EQ(Snapshot(session_, assigned.get()), originalState);
}

TEST_F(SpotColor, SelfAssignmentChangesNothing) {
    Owned spot = session_.NewSpotColor();
    FillSpot(session_, spot.get(), "Self", 0.5f, 0.5);
    const SpotSnapshot before = Snapshot(session_, spot.get());
    // An assignment that cleared its target before copying would lose the name, table and
    // alternate profile here, as source and target are the same object.
    EXPECT_EQ(api().AssignSpotColor(spot.get(), spot.get()), spot.get());
    EXPECT_EQ(Snapshot(session_, spot.get()), before);
}

TEST_F(SpotColor, ObjectsHandedInAndOutAreCopies) {
    Owned spot = session_.NewSpotColor();
    Owned table = session_.NewTable();
    api().TableSetBaseSpace(table.get(), tav::kSpaceGray);
    std::vector<uint8_t> ramp(256, 7);
    api().TableSetIndexTable(table.get(), ramp.data());
    api().SpotSetIndexTable(spot.get(), table.get());
    std::vector<uint8_t> changed(256, 9);
    // The caller's table changes after it was handed in; the spot must still hold the 7s.
    api().TableSetIndexTable(table.get(), changed.data());
    EXPECT_EQ(session_.SpotTableBytes(spot.get()), ramp);

    Owned out = session_.NewTable();
    api().SpotGetIndexTable(spot.get(), out.get());
    // The reverse direction: changing the table that was handed out must not reach the one in the
    // spot.
    api().TableSetIndexTable(out.get(), changed.data());
    EXPECT_EQ(session_.SpotTableBytes(spot.get()), ramp);

    Owned profile = session_.NewProfile(3);
    api().SpotSetAlternateSpaceProfile(spot.get(), profile.get());
    // The spot took its copy while the type was 3, so this later change must not appear when it is
    // read back.
    api().ProfileSetType(profile.get(), 7);
    Owned read = session_.NewProfile();
    api().SpotGetAlternateSpaceProfile(spot.get(), read.get());
    EXPECT_EQ(api().ProfileGetType(read.get()), 3);
    // Changes the profile that was read out; a second read still giving type 3 shows that the
    // first one was not the spot's own.
    api().ProfileSetType(read.get(), 1);
    Owned again = session_.NewProfile();
    api().SpotGetAlternateSpaceProfile(spot.get(), again.get());
    EXPECT_EQ(api().ProfileGetType(again.get()), 3);
}

TEST_F(SpotColor, DeletingNullDoesNothing) {
    api().DeleteSpotColor(nullptr);
    api().DeleteTable(nullptr);
    api().DeleteProfile(nullptr);
    // With no object there is no reference to give back, so the engine's log must stay empty.
    EXPECT_TRUE(session_.Engine().Calls().empty());
}

}  // namespace
