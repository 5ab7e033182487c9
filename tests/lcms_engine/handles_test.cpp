// Counted handles: references, generations, live counts, and the procedure table itself.
#include <functional>
#include <set>
#include <string>

#include "engine_fixture.h"
#include "host/testing/test_broker.h"

namespace lcmstest {
namespace {

using namespace tavhost::lcms_result;

TEST_F(LcmsEngineTest, ReferencesCountUpAndFreeAtZero) {
    uint32_t profile = 0;
    // The handle is not passed to Own, because the test gives back all its references itself and
    // TearDown would then release a dead handle.
    ASSERT_EQ(tiz.profileFromCode(&profile, tavhost::kLcmsProfileSRGB), 0);
    EXPECT_EQ(engine.RefCount(profile), 1u);
    EXPECT_EQ(tiz.referenceProfile(profile), 0);
    EXPECT_EQ(tiz.referenceProfile(profile), 0);
    EXPECT_EQ(engine.RefCount(profile), 3u);
    EXPECT_EQ(tiz.unReferenceProfile(profile), 0);
    EXPECT_EQ(tiz.unReferenceProfile(profile), 0);
    // Three references less two leaves one. LiveProfiles counts objects, not references, so it
    // stays at 1 until the last release.
    EXPECT_EQ(engine.LiveProfiles(), 1u);
    EXPECT_EQ(tiz.unReferenceProfile(profile), 0);
    EXPECT_EQ(engine.LiveProfiles(), 0u);
    // Once the count has reached zero the number is dead for both calls; taking a reference must
    // not bring the object back.
    EXPECT_EQ(tiz.unReferenceProfile(profile), kBadReference);
    EXPECT_EQ(tiz.referenceProfile(profile), kBadReference);
}

TEST_F(LcmsEngineTest, TransformOutlivesTheProfilesItWasMadeFrom) {
    uint32_t srgb = 0, lab = 0, transform = 0;
    ASSERT_EQ(tiz.profileFromCode(&srgb, tavhost::kLcmsProfileSRGB), 0);
    ASSERT_EQ(tiz.profileFromCode(&lab, tavhost::kLcmsProfileLab), 0);
    ASSERT_EQ(tiz.makeColorTransform(&transform, srgb, lab, 1, 0), 0);
    // These are the only references to the two profiles, so both are gone before the transform is
    // used. The conversion below therefore needs whatever the transform took from them when it was
    // made.
    EXPECT_EQ(tiz.unReferenceProfile(srgb), 0);
    EXPECT_EQ(tiz.unReferenceProfile(lab), 0);
    EXPECT_EQ(engine.LiveProfiles(), 0u);
    EXPECT_EQ(engine.LiveTransforms(), 1u);
    const uint8_t white[3] = {255, 255, 255};
    uint8_t out[3] = {};
    EXPECT_EQ(tiz.applyTransform(transform, white, out, 1, tav::kPackingRGB, tav::kPackingLab, 0), 0);
    // White has L 100, which is 255 in 8-bit Lab; one step of rounding is allowed.
    EXPECT_NEAR(out[0], 255, 1);
    EXPECT_EQ(tiz.unReferenceTransform(transform), 0);
}

TEST_F(LcmsEngineTest, ReferenceCallsRefuseZeroUnknownFreedAndOtherKind) {
    const uint32_t profile = Profile(tavhost::kLcmsProfileXYZ);
    const uint32_t transform = NullWhite();
    uint32_t freed = 0;
    // Made and released at once, which gives a number that was valid and no longer is.
    ASSERT_EQ(tiz.profileFromCode(&freed, tavhost::kLcmsProfileXYZ), 0);
    ASSERT_EQ(tiz.unReferenceProfile(freed), 0);
    const auto before = engine.LiveHandles();

    // Four kinds of bad handle: zero, a number not handed out, a freed one, and a live object of
    // the other kind. The last shows that profile calls check the kind as well as whether the
    // object lives.
    for (uint32_t handle : {0u, 0xdeadbeefu, freed, transform}) {
        EXPECT_EQ(tiz.referenceProfile(handle), kBadReference) << handle;
        EXPECT_EQ(tiz.unReferenceProfile(handle), kBadReference) << handle;
    }
    for (uint32_t handle : {0u, 0xdeadbeefu, freed, profile}) {
        EXPECT_EQ(tiz.referenceTransform(handle), kBadReference) << handle;
        EXPECT_EQ(tiz.unReferenceTransform(handle), kBadReference) << handle;
    }
    // Compares handles and counts together, so a refused call that still moved a count, for
    // instance that of the live transform, would be noticed.
    EXPECT_EQ(engine.LiveHandles(), before);
}

TEST_F(LcmsEngineTest, FreedHandleNumbersAreNeverHandedOutAgain) {
    // Free and remake one object many times: each slot comes back with a new generation.
    std::set<uint32_t> seen;
    uint32_t previous = 0;
    // The many rounds would expose a generation that wraps early: one of 8 bits on a single reused
    // slot would repeat a number after 256 rounds, and the insert below would fail.
    for (int i = 0; i < 5000; ++i) {
        uint32_t handle = 0;
        ASSERT_EQ(tiz.profileFromCode(&handle, tavhost::kLcmsProfileXYZ), 0);
        ASSERT_TRUE(seen.insert(handle).second) << "handle " << handle << " handed out twice";
        ASSERT_EQ(tiz.unReferenceProfile(handle), 0);
        // In the first round there is no earlier handle to try.
        if (previous != 0) {
            ASSERT_EQ(tiz.referenceProfile(previous), kBadReference);
        }
        previous = handle;
    }
    // A stale number does not reach the object now living in its slot.
    uint32_t live = 0;
    // One more object is left alive, so that the stale number from the last round has something it
    // could wrongly hit.
    ASSERT_EQ(tiz.profileFromCode(&live, tavhost::kLcmsProfileXYZ), 0);
    EXPECT_EQ(tiz.unReferenceProfile(previous), kBadReference);
    // The count is still 1, so the refused release did not touch the new object.
    EXPECT_EQ(engine.RefCount(live), 1u);
    EXPECT_EQ(tiz.unReferenceProfile(live), 0);
}

TEST_F(LcmsEngineTest, LiveHandlesReportsEveryObjectWithItsCount) {
    const uint32_t profile = Profile(tavhost::kLcmsProfileSRGB);
    const uint32_t transform = NullWhite();
    // Own holds one reference to each object. This second one on the transform makes the two
    // counts differ, so a report that gave 1 for everything would fail.
    ASSERT_EQ(tiz.referenceTransform(transform), 0);
    const std::map<uint32_t, uint32_t> expected = {{profile, 1}, {transform, 2}};
    EXPECT_EQ(engine.LiveHandles(), expected);
    EXPECT_EQ(engine.LiveProfiles(), 1u);
    EXPECT_EQ(engine.LiveTransforms(), 1u);
    // Gives back the extra reference; TearDown releases just one for each owned handle and then
    // expects nothing alive.
    EXPECT_EQ(tiz.unReferenceTransform(transform), 0);
}

// Each refused call: its result, no handle written, and no count changed.
TEST_F(LcmsEngineTest, EveryRefusalLeavesOutputsAndCountsUnchanged) {
    // Valid objects of the kinds that the cases need, so that a refused call is wrong in the one
    // respect its name tells. The mixer and the merged transform are built from the same parts as
    // in a normal chain.
    const uint32_t srgb = Profile(tavhost::kLcmsProfileSRGB);
    const uint32_t xyz = Profile(tavhost::kLcmsProfileXYZ);
    const uint32_t press = PressProfile();
    const uint32_t gray = DotGainProfile();
    const uint32_t toXYZ = ColorTransform(press, xyz);
    const uint32_t toRGB = ColorTransform(press, srgb);
    const uint32_t fromXYZ = ColorTransform(xyz, srgb);
    const SolidXYZ solid{{20000, 18000, 9000, 0}};
    const uint32_t mixer = Mixer(solid, 0.5, gray);
    const uint32_t merged = Merge(toXYZ, mixer);
    // Longer than the 128-byte ICC header, so the refusal has to come from the content and not
    // from the length alone.
    const std::vector<uint8_t> garbage(400, 0x5A);
    std::vector<uint8_t> truncated = ReadFile(kPressProfilePath);
    // Keeps the whole header but cuts off the profile's data, so a check of the header signature
    // alone would let it through.
    truncated.resize(200);

    // The call receives the address where the handle would go, so the loop can watch that place.
    // The cases for a null output ignore it and pass a null pointer themselves.
    struct Case {
        std::string name;
        int32_t expected;
        std::function<int32_t(uint32_t*)> call;
    };
    // Some cases sit right at a limit. Rendering intents run from 0 to 3, so -1 and 4 are the
    // nearest values outside. Joining toRGB to fromXYZ has three channels on both sides of the
    // joint, so the colour spaces must be compared and not just the channel counts. A merged
    // transform contains a mixer but also a base, and so is refused as a mixer.
    const std::vector<Case> cases = {
        {"ProfileFromCode unknown code", kBadCode, [&](uint32_t* out) { return tiz.profileFromCode(out, tav::FourCC("CMYK")); }},
        {"ProfileFromCode null out", kNullPointer, [&](uint32_t*) { return tiz.profileFromCode(nullptr, tavhost::kLcmsProfileXYZ); }},
        {"MakeBufferProfile garbage", kBadProfile, [&](uint32_t* out) { return tiz.makeBufferProfile(out, garbage.data(), uint32_t(garbage.size())); }},
        {"MakeBufferProfile truncated", kBadProfile, [&](uint32_t* out) { return tiz.makeBufferProfile(out, truncated.data(), uint32_t(truncated.size())); }},
        {"MakeBufferProfile no bytes", kBadProfile, [&](uint32_t* out) { return tiz.makeBufferProfile(out, nullptr, 0); }},
        {"MakeColorTransform intent 4", kBadIntent, [&](uint32_t* out) { return tiz.makeColorTransform(out, press, xyz, 4, 0); }},
        {"MakeColorTransform intent -1", kBadIntent, [&](uint32_t* out) { return tiz.makeColorTransform(out, press, xyz, -1, 0); }},
        {"MakeColorTransform unknown source", kBadReference, [&](uint32_t* out) { return tiz.makeColorTransform(out, 0x7ffff, xyz, 0, 0); }},
        {"MakeColorTransform transform as profile", kBadReference, [&](uint32_t* out) { return tiz.makeColorTransform(out, press, toXYZ, 0, 0); }},
        {"MakeColorTransform null out", kNullPointer, [&](uint32_t*) { return tiz.makeColorTransform(nullptr, press, xyz, 0, 0); }},
        {"MakeSpotMixerXYZ colour tint profile", kBadProfile, [&](uint32_t* out) { return tiz.makeSpotMixerXYZ(out, solid.words, 1.0, srgb); }},
        {"MakeSpotMixerXYZ transform as tint", kBadReference, [&](uint32_t* out) { return tiz.makeSpotMixerXYZ(out, solid.words, 1.0, toXYZ); }},
        {"MakeSpotMixerXYZ null solid", kNullPointer, [&](uint32_t* out) { return tiz.makeSpotMixerXYZ(out, nullptr, 1.0, gray); }},
        {"MergeTransforms base gives RGB", kBadTransform, [&](uint32_t* out) { return tiz.mergeTransforms(out, toRGB, mixer, 0); }},
        {"MergeTransforms mixer is a conversion", kBadTransform, [&](uint32_t* out) { return tiz.mergeTransforms(out, toXYZ, toXYZ, 0); }},
        {"MergeTransforms mixer already merged", kBadTransform, [&](uint32_t* out) { return tiz.mergeTransforms(out, toXYZ, merged, 0); }},
        {"MergeTransforms profile as base", kBadReference, [&](uint32_t* out) { return tiz.mergeTransforms(out, xyz, mixer, 0); }},
        {"ConcatTransforms first gives RGB", kBadTransform, [&](uint32_t* out) { return tiz.concatTransforms(out, toRGB, fromXYZ); }},
        {"ConcatTransforms second takes CMYK", kBadTransform, [&](uint32_t* out) { return tiz.concatTransforms(out, toXYZ, toRGB); }},
        {"ConcatTransforms second takes a tint", kBadTransform, [&](uint32_t* out) { return tiz.concatTransforms(out, toXYZ, mixer); }},
        {"ConcatTransforms freed second", kBadReference, [&](uint32_t* out) { return tiz.concatTransforms(out, toXYZ, 0); }},
        {"MakeNullWhiteXYZ null out", kNullPointer, [&](uint32_t*) { return tiz.makeNullWhiteXYZ(nullptr); }},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, so a changed count is blamed on the call that caused it.
        const auto before = engine.LiveHandles();
        // An arbitrary nonzero marker: a refusal that stored a zero handle would be caught too.
        uint32_t out = 0x12345678;
        EXPECT_EQ(c.call(&out), c.expected) << c.name;
        EXPECT_EQ(out, 0x12345678u) << c.name << ": output written";
        EXPECT_EQ(engine.LiveHandles(), before) << c.name << ": counts changed";
    }
}

TEST(LcmsEngineTable, OtherSlotsAnswerUnimplementedAndAllHaveTheirOwnAddress) {
    tavhost::LcmsEngine engine;
    // The slots with a working procedure. The loop must not call these, because it passes no
    // arguments and they would read some.
    const std::set<unsigned> real = {tiz::kProfileFromCode.index,      tiz::kMakeBufferProfile.index,  tiz::kReferenceProfile.index,
                                     tiz::kUnReferenceProfile.index,   tiz::kMakeColorTransform.index, tiz::kReferenceTransform.index,
                                     tiz::kUnReferenceTransform.index, tiz::kApplyTransform.index,     tiz::kApplyGeneral.index,
                                     tiz::kConcatTransforms.index,     tiz::kMergeTransforms.index,    tiz::kMakeSpotMixerXYZ.index,
                                     tiz::kMakeNullWhiteXYZ.index};
    std::set<void*> addresses;
    for (unsigned slot = 0; slot < tiz::kMethodCount; ++slot) {
        void* proc = engine.Procedure(slot);
        ASSERT_NE(proc, nullptr) << slot;
        addresses.insert(proc);
        if (!real.count(slot)) {
            // Called through a type without parameters: these slots have to answer with the code
            // alone, whatever their real signature is.
            EXPECT_EQ(reinterpret_cast<int32_t (*)()>(proc)(), kUnimplemented) << tiz::kMethods[slot].method;
        }
    }
    // The set drops duplicates, so two slots sharing one stub would make it smaller than the
    // table.
    EXPECT_EQ(addresses.size(), tiz::kMethodCount);
    // The last valid slot is one below the count; the first index beyond it gives null instead of
    // an address.
    EXPECT_EQ(engine.Procedure(tiz::kMethodCount), nullptr);
    // Calling the unimplemented slots must not have created any object.
    EXPECT_TRUE(engine.LiveHandles().empty());
}

TEST(LcmsEngineTable, RegistersAllSlotsUnderTheirProcedureTypeNames) {
    tavhost::LcmsEngine engine;
    tavhost::TestBroker broker;
    engine.RegisterWith(broker);
    EXPECT_EQ(broker.Procedures(tiz::kInterface).size(), tiz::kMethodCount);
    for (unsigned slot = 0; slot < tiz::kMethodCount; ++slot) {
        const std::string method = tiz::kMethods[slot].method;
        // The procedure type name is built from the method name: ProfileFromCode gives
        // TIZ_ProfileFromCodeProc2. The address must be the one Procedure returns for the same
        // slot, so both ways of reaching a procedure agree.
        EXPECT_EQ(broker.Find(tiz::kInterface, method, "TIZ_" + method + "Proc2"), engine.Procedure(slot)) << method;
    }
}

TEST(LcmsEngineTable, TheNewestLiveEngineServesTheProcedures) {
    // The engine here is a temporary that is gone once the address has been taken. The address
    // stays callable because it is a plain function that finds its engine at the time of the call,
    // not one bound to this object.
    auto profileFromCode = [] {
        return reinterpret_cast<TIZ_ProfileFromCodeProc2>(tavhost::LcmsEngine().Procedure(tiz::kProfileFromCode.index));
    }();
    uint32_t handle = 0;
    // Needs a moment with no engine alive in the process, so it has to come before the two engines
    // below are made.
    EXPECT_EQ(profileFromCode(&handle, tavhost::kLcmsProfileXYZ), kNoEngine);

    tavhost::LcmsEngine older;
    {
        tavhost::LcmsEngine newer;
        // Making an engine puts it in front of those already alive, and the same address now works
        // on it.
        EXPECT_EQ(tavhost::LcmsEngine::Current(), &newer);
        ASSERT_EQ(profileFromCode(&handle, tavhost::kLcmsProfileXYZ), 0);
        EXPECT_EQ(newer.LiveProfiles(), 1u);
        EXPECT_EQ(older.LiveProfiles(), 0u);
    }
    // With the newer engine destroyed, the older one serves again without being registered or
    // selected anew.
    EXPECT_EQ(tavhost::LcmsEngine::Current(), &older);
    ASSERT_EQ(profileFromCode(&handle, tavhost::kLcmsProfileXYZ), 0);
    EXPECT_EQ(older.LiveProfiles(), 1u);
    // The older engine is current by now, so the handle is released in the engine that made it.
    EXPECT_EQ(reinterpret_cast<TIZ_UnReferenceProfileProc2>(older.Procedure(tiz::kUnReferenceProfile.index))(handle), 0);
}

}  // namespace
}  // namespace lcmstest
