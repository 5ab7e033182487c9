// Composite profiles through the loaded plug-in: type rules, the process profile's engine
// references, spot colours copied in and out, and IsValidProfile.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model_session.h"

namespace {

using modeltest::EscapedFrom;
using modeltest::ModelSession;
using modeltest::Owned;
using tav::kResultBidx;
using tav::kResultEngn;
using tav::kResultIpft;
using tav::kResultOk;

// Each test runs on a fixture object of its own, so it starts with a new ModelSession. The tests
// create profiles and spot colours through the session, drive them through the api() table and
// then read the recording engine's reference counts and call log, because a reference kept or
// dropped wrongly shows there and not in the objects themselves.
class Profile : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test calls through a
    // session that did not start.
    void SetUp() override { ASSERT_TRUE(session_.Start()); }
    const tavhost::TavApi& api() const { return session_.Api(); }
    tavhost::RecordingEngine& engine() { return session_.Engine(); }

    // A spot colour named `name` whose alternate profile is of type 1 with `handle`, so that
    // it holds an engine reference of its own.
    Owned SpotHolding(uint32_t handle, const char* name) {
        // With the host's reference counted as 1, the alternate profile raises it to 2 and the
        // spot's copy of that profile to 3. The alternate dies on return, leaving 2: the host's
        // and the returned spot's.
        Owned spot = session_.NewSpotColor();
        api().SpotSetName(spot.get(), name, nullptr);
        Owned alternate = session_.NewProfile(1);
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_EQ(api().ProfileSetProcessProfileData(alternate.get(), handle), kResultOk);
        api().SpotSetAlternateSpaceProfile(spot.get(), alternate.get());
        return spot;
    }
    // The flag is taken by value so that its address can be passed on; the pointer is good only
    // for the length of the call. An empty vector passes a count of 0, and its data() may be null.
    uint32_t Make(void* profile, int32_t processAndSpot, const std::vector<void*>& spots) {
        return api().ProfileMake(profile, &processAndSpot, spots.data(), uint32_t(spots.size()));
    }
    // Reads the spot through a temporary copy, leaving the profile as it was. If the index is
    // refused, the expectation fails and the result is the empty name of a new spot colour.
    std::string SpotName(void* profile, uint32_t index) {
        Owned spot = session_.NewSpotColor();
        EXPECT_EQ(api().ProfileGetSpotColor(profile, spot.get(), index), kResultOk);
        char name[512];
        char16_t wide[512];
        api().SpotGetName(spot.get(), name, wide);
        return name;
    }

    // The Owned objects in a test body are locals, so they are destroyed before this member, while
    // the session they came from still exists.
    ModelSession session_;
};

// ---- type rules ----

TEST_F(Profile, EachOperationAppliesOnlyToItsTypes) {
    // The results expected for one type, in the order the loop asks for them. The last two are for
    // Make with the integer 1 and then 0.
    struct Case {
        int32_t type;
        uint32_t setProcess, getProcess, getSpot, makeWithOne, makeWithZero;
    };
    // Type 2 and 3 answer kResultBidx for a spot and not kResultIpft: the type allows the request,
    // but the profile is still empty, so index 0 is already out of range.
    const Case cases[] = {
        {0, kResultIpft, kResultIpft, kResultIpft, kResultIpft, kResultIpft},
        {1, kResultOk, kResultOk, kResultIpft, kResultIpft, kResultIpft},
        {2, kResultOk, kResultOk, kResultBidx, kResultOk, kResultIpft},
        {3, kResultIpft, kResultIpft, kResultBidx, kResultOk, kResultOk},
        {7, kResultIpft, kResultIpft, kResultIpft, kResultIpft, kResultIpft},
        {-1, kResultIpft, kResultIpft, kResultIpft, kResultIpft, kResultIpft},
    };
    // The test holds this one reference throughout; the count must be back at 1 when the loop has
    // destroyed its profiles.
    const uint32_t handle = session_.NewEngineProfile();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        Owned profile = session_.NewProfile(c.type);
        EXPECT_EQ(api().ProfileGetType(profile.get()), c.type);
        // Cleared just before Set and Get, so that an empty log below speaks for these two calls
        // alone.
        engine().ClearCalls();
        EXPECT_EQ(api().ProfileSetProcessProfileData(profile.get(), handle), c.setProcess);
        // A marker value, so that a Get that writes nothing can be told from one that writes 0.
        uint32_t out = 0xdeadbeef;
        EXPECT_EQ(api().ProfileGetProcessProfileData(profile.get(), &out), c.getProcess);
        // Set and Get expect the same result in each row of the table, so testing getProcess alone
        // decides for both.
        if (c.getProcess == kResultIpft) {
            EXPECT_EQ(out, 0xdeadbeefu) << "a refused Get wrote the handle";
            EXPECT_TRUE(engine().Calls().empty()) << "a refused operation reached the engine";
        } else {
            EXPECT_EQ(out, handle);
            // A successful Get gives the caller a reference of its own. Without this release the
            // final count would be 3, since types 1 and 2 both come through here.
            session_.ReleaseEngineProfile(out);
        }
        Owned spot = session_.NewSpotColor();
        EXPECT_EQ(api().ProfileGetSpotColor(profile.get(), spot.get(), 0), c.getSpot);
        EXPECT_EQ(Make(profile.get(), 1, {spot.get()}), c.makeWithOne);
        // The first Make decides the count that a refused second Make must leave. Type 2 goes to 1
        // and stays there, type 3 goes to 1 and then 2, and the other types stay at 0.
        const uint32_t spotsAfterFirstMake = c.makeWithOne == kResultOk ? 1 : 0;
        EXPECT_EQ(Make(profile.get(), 0, {spot.get(), spot.get()}), c.makeWithZero);
        EXPECT_EQ(api().ProfileGetSpotCount(profile.get()), c.makeWithZero == kResultOk ? 2 : spotsAfterFirstMake);
    }
    EXPECT_EQ(engine().RefCount(handle), 1u);
    session_.ReleaseEngineProfile(handle);
}

TEST_F(Profile, ANewProfileIsEmptyAndRefusesEverything) {
    Owned profile = session_.NewProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(api().ProfileGetType(profile.get()), 0);
    EXPECT_EQ(api().ProfileGetSpotCount(profile.get()), 0u);
    // IsValidProfile takes the address of a variable holding the object pointer, not the object
    // pointer itself, so the pointer needs a variable here.
    void* reference = profile.get();
    EXPECT_EQ(api().IsValidProfile(&reference), 0);
}

TEST_F(Profile, TypeTwoMakeNeedsTheIntegerOneAndARefusalKeepsTheSpots) {
    Owned profile = session_.NewProfile(2);
    Owned a = session_.NewSpotColor();
    api().SpotSetName(a.get(), "A", nullptr);
    ASSERT_EQ(Make(profile.get(), 1, {a.get()}), kResultOk);
    // The refused calls pass no spots. Had one of them been carried out, the count below would be
    // 0 and not 1.
    for (int32_t flag : {0, 2, -1}) EXPECT_EQ(Make(profile.get(), flag, {}), kResultIpft) << flag;
    EXPECT_EQ(api().ProfileGetSpotCount(profile.get()), 1u);
    EXPECT_EQ(SpotName(profile.get(), 0), "A");
}

TEST_F(Profile, SpotIndicesAtOrAboveTheCountAreRefused) {
    Owned profile = session_.NewProfile(3);
    Owned spot = session_.NewSpotColor();
    // An empty list is a valid Make for type 3. It succeeds and leaves a count of 0, which makes
    // even index 0 out of range.
    EXPECT_EQ(Make(profile.get(), 0, {}), kResultOk);
    EXPECT_EQ(api().ProfileGetSpotCount(profile.get()), 0u);
    EXPECT_EQ(api().ProfileGetSpotColor(profile.get(), spot.get(), 0), kResultBidx);

    Owned a = session_.NewSpotColor(), b = session_.NewSpotColor(), c = session_.NewSpotColor();
    api().SpotSetName(a.get(), "A", nullptr);
    api().SpotSetName(b.get(), "B", nullptr);
    api().SpotSetName(c.get(), "C", nullptr);
    ASSERT_EQ(Make(profile.get(), 0, {a.get(), b.get(), c.get()}), kResultOk);
    EXPECT_EQ(api().ProfileGetSpotCount(profile.get()), 3u);
    // Gives the output spot a known name, so that a refused Get that still wrote to it would show.
    api().SpotSetName(spot.get(), "untouched", nullptr);
    EXPECT_EQ(api().ProfileGetSpotColor(profile.get(), spot.get(), 3), kResultBidx);
    // Index 3 is the first one past the end. The largest 32-bit value would pass a signed
    // comparison as -1, or a check that adds 1 and wraps to 0.
    EXPECT_EQ(api().ProfileGetSpotColor(profile.get(), spot.get(), 0xffffffffu), kResultBidx);
    char name[512];
    char16_t wide[512];
    api().SpotGetName(spot.get(), name, wide);
    EXPECT_STREQ(name, "untouched");
    // In order, and copies: changing and deleting the caller's spots changes nothing.
    api().SpotSetName(a.get(), "changed", nullptr);
    // One spot is renamed and another deleted, so a profile that kept pointers would fail on \"A\"
    // or read a destroyed \"B\".
    b.reset();
    EXPECT_EQ(SpotName(profile.get(), 0), "A");
    EXPECT_EQ(SpotName(profile.get(), 1), "B");
    EXPECT_EQ(SpotName(profile.get(), 2), "C");
}

TEST_F(Profile, ChangingTheTypeKeepsTheFields) {
    const uint32_t handle = session_.NewEngineProfile();
    Owned profile = session_.NewProfile(2);
    ASSERT_EQ(api().ProfileSetProcessProfileData(profile.get(), handle), kResultOk);
    Owned spot = session_.NewSpotColor();
    ASSERT_EQ(Make(profile.get(), 1, {spot.get(), spot.get()}), kResultOk);

    // Type 7 allows neither process data nor spots, yet the count of 2 can still be read: changing
    // the type only changes which operations are accepted.
    api().ProfileSetType(profile.get(), 7);
    EXPECT_EQ(api().ProfileGetType(profile.get()), 7);
    EXPECT_EQ(api().ProfileGetSpotCount(profile.get()), 2u);
    void* reference = profile.get();
    EXPECT_EQ(api().IsValidProfile(&reference), 0);

    // Type 1 accepts the process profile again, which shows that the handle outlived the time
    // under type 7.
    api().ProfileSetType(profile.get(), 1);
    uint32_t out = 0;
    EXPECT_EQ(api().ProfileGetProcessProfileData(profile.get(), &out), kResultOk);
    EXPECT_EQ(out, handle);
    session_.ReleaseEngineProfile(out);
    // Released at destruction whatever the type.
    api().ProfileSetType(profile.get(), 3);
    // The profile is destroyed as type 3, which refuses Set and Get of process data, and it must
    // still give back the reference taken as type 2.
    profile.reset();
    EXPECT_EQ(engine().RefCount(handle), 1u);
    session_.ReleaseEngineProfile(handle);
}

// ---- engine references ----

TEST_F(Profile, ReferencesBalanceThroughSetGetAssignmentCopyAndDestruction) {
    const uint32_t first = session_.NewEngineProfile();
    const uint32_t second = session_.NewEngineProfile();
    {
        // Everything that takes a reference lives inside this block, so the counts after it show
        // what destruction gave back.
        Owned profile = session_.NewProfile(1);
        EXPECT_EQ(api().ProfileSetProcessProfileData(profile.get(), first), kResultOk);
        EXPECT_EQ(engine().RefCount(first), 2u);  // the host's and the profile's
        uint32_t out = 0;
        EXPECT_EQ(api().ProfileGetProcessProfileData(profile.get(), &out), kResultOk);
        EXPECT_EQ(out, first);
        EXPECT_EQ(engine().RefCount(first), 3u);  // plus the caller's
        // Gives back the caller's reference, so that replacing the handle next takes the count of
        // the first profile from 2 to 1.
        session_.ReleaseEngineProfile(out);

        // Replacing gives the old reference back.
        EXPECT_EQ(api().ProfileSetProcessProfileData(profile.get(), second), kResultOk);
        EXPECT_EQ(engine().RefCount(first), 1u);
        EXPECT_EQ(engine().RefCount(second), 2u);

        // Assignment into a spot colour, copies of it, and a profile holding those copies.
        Owned spot = session_.NewSpotColor();
        api().SpotSetAlternateSpaceProfile(spot.get(), profile.get());
        // Three holders now: the host, the profile and the copy of the profile inside the spot
        // colour.
        EXPECT_EQ(engine().RefCount(second), 3u);
        Owned copy = session_.CopySpotColor(spot.get());
        EXPECT_EQ(engine().RefCount(second), 4u);
        Owned assigned = session_.NewSpotColor();
        api().AssignSpotColor(assigned.get(), spot.get());
        EXPECT_EQ(engine().RefCount(second), 5u);
        Owned composite = session_.NewProfile(3);
        EXPECT_EQ(Make(composite.get(), 0, {spot.get(), copy.get()}), kResultOk);
        // The composite copies both spots, and each copy carries an alternate profile with a
        // reference of its own: 5 + 2 = 7.
        EXPECT_EQ(engine().RefCount(second), 7u);
        Owned read = session_.NewProfile();
        api().SpotGetAlternateSpaceProfile(spot.get(), read.get());
        EXPECT_EQ(engine().RefCount(second), 8u);
        // Overwriting an assigned spot gives its reference back before taking the new one.
        api().AssignSpotColor(assigned.get(), copy.get());
        // One reference given back and one taken leave the total at 8. A missed release would show
        // as 9.
        EXPECT_EQ(engine().RefCount(second), 8u);
        Owned fromComposite = session_.NewSpotColor();
        EXPECT_EQ(api().ProfileGetSpotColor(composite.get(), fromComposite.get(), 1), kResultOk);
        // The holders are the host, profile, spot, copy, assigned, two spots in the composite,
        // read and fromComposite: nine in all.
        EXPECT_EQ(engine().RefCount(second), 9u);
    }
    EXPECT_EQ(engine().RefCount(first), 1u);
    // Leaving the block destroys the eight holders other than the host, so 9 falls to 1.
    EXPECT_EQ(engine().RefCount(second), 1u);
    session_.ReleaseEngineProfile(first);
    session_.ReleaseEngineProfile(second);
    EXPECT_EQ(engine().LiveProfiles(), 0u);
    EXPECT_EQ(engine().StaleReleases(), 0u);
}

TEST_F(Profile, MakeTwiceReplacesAndReleasesTheFirstSpots) {
    const uint32_t handle = session_.NewEngineProfile();
    Owned profile = session_.NewProfile(3);
    {
        // The three spots die at the end of this block. Only the copies made by the profile keep
        // references after it.
        Owned a = SpotHolding(handle, "A"), b = SpotHolding(handle, "B"), c = SpotHolding(handle, "C");
        ASSERT_EQ(Make(profile.get(), 0, {a.get(), b.get(), c.get()}), kResultOk);
    }
    EXPECT_EQ(engine().RefCount(handle), 4u);  // the host's and the three copies'
    Owned plain = session_.NewSpotColor();
    api().SpotSetName(plain.get(), "D", nullptr);
    // The integer 5 is accepted because type 3 does not require a particular value, unlike type 2,
    // which needs 1.
    ASSERT_EQ(Make(profile.get(), 5, {plain.get()}), kResultOk);
    // Replacing the list destroyed the three copied spots together with their references, 4 - 3 =
    // 1; the new spot holds none.
    EXPECT_EQ(engine().RefCount(handle), 1u);
    EXPECT_EQ(api().ProfileGetSpotCount(profile.get()), 1u);
    EXPECT_EQ(SpotName(profile.get(), 0), "D");
    session_.ReleaseEngineProfile(handle);
}

TEST_F(Profile, AssigningASpotOnlySourceDropsTheTargetsProcessProfile) {
    const uint32_t handle = session_.NewEngineProfile();
    Owned target = session_.NewProfile(1);
    ASSERT_EQ(api().ProfileSetProcessProfileData(target.get(), handle), kResultOk);
    EXPECT_EQ(engine().RefCount(handle), 2u);

    Owned source = session_.NewProfile(3);
    Owned x = session_.NewSpotColor(), y = session_.NewSpotColor();
    api().SpotSetName(x.get(), "X", nullptr);
    api().SpotSetName(y.get(), "Y", nullptr);
    ASSERT_EQ(Make(source.get(), 0, {x.get(), y.get()}), kResultOk);
    // The holder carries one profile's contents into another: setting its alternate profile copies
    // the source in, and getting it assigns that copy over the target.
    Owned holder = session_.NewSpotColor();
    api().SpotSetAlternateSpaceProfile(holder.get(), source.get());
    api().SpotGetAlternateSpaceProfile(holder.get(), target.get());

    // The source has no process profile, so the assignment has to give back the target's
    // reference, 2 to 1, and not leave the old handle behind.
    EXPECT_EQ(engine().RefCount(handle), 1u);
    EXPECT_EQ(api().ProfileGetType(target.get()), 3);
    EXPECT_EQ(api().ProfileGetSpotCount(target.get()), 2u);
    EXPECT_EQ(SpotName(target.get(), 0), "X");
    EXPECT_EQ(SpotName(target.get(), 1), "Y");
    // Made type 1 again, it holds no process profile: the engine is asked about 0.
    api().ProfileSetType(target.get(), 1);
    uint32_t out = 0xdeadbeef;
    EXPECT_EQ(api().ProfileGetProcessProfileData(target.get(), &out), kResultEngn);
    EXPECT_EQ(out, 0u);
    session_.ReleaseEngineProfile(handle);
}

TEST_F(Profile, AssigningATypeOneSourceCopiesNoSpots) {
    Owned source = session_.NewProfile(3);
    Owned spot = session_.NewSpotColor();
    ASSERT_EQ(Make(source.get(), 0, {spot.get(), spot.get()}), kResultOk);
    // Changing the type leaves the two spots stored, so the source is now a type 1 profile with a
    // spot count of 2.
    api().ProfileSetType(source.get(), 1);
    Owned holder = session_.NewSpotColor();
    engine().ClearCalls();
    // The source's Get of its process profile references 0, which the engine refuses.
    api().SpotSetAlternateSpaceProfile(holder.get(), source.get());
    Owned target = session_.NewProfile();
    api().SpotGetAlternateSpaceProfile(holder.get(), target.get());
    // The count is copied even for a type 1 source, although the spots' contents are not.
    EXPECT_EQ(api().ProfileGetSpotCount(target.get()), 2u);
    // Type 1 refuses ProfileGetSpotColor, so the target is made type 3 to look at its elements.
    api().ProfileSetType(target.get(), 3);
    char name[512];
    char16_t wide[512];
    Owned out = session_.NewSpotColor();
    // Named beforehand, so that the empty name found afterwards must have been written by the Get.
    api().SpotSetName(out.get(), "before", nullptr);
    EXPECT_EQ(api().ProfileGetSpotColor(target.get(), out.get(), 1), kResultOk);
    api().SpotGetName(out.get(), name, wide);
    EXPECT_STREQ(name, "") << "elements stay newly constructed";
    EXPECT_EQ(engine().StaleReleases(), 0u);
}

TEST_F(Profile, GetWithoutAProcessProfileAsksTheEngineAboutZero) {
    Owned profile = session_.NewProfile(1);
    uint32_t out = 0xdeadbeef;
    EXPECT_EQ(api().ProfileGetProcessProfileData(profile.get(), &out), kResultEngn);
    EXPECT_EQ(out, 0u);
    const auto calls = engine().Calls();
    // Exactly one engine call is expected: the handle 0 is passed on to the engine and its refusal
    // becomes kResultEngn, with no check for 0 beforehand.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "ReferenceProfile");
    EXPECT_EQ(calls[0].args, std::vector<uint64_t>{0});
}

// ---- engine refusals ----

TEST_F(Profile, ARefusedReferenceIsNeverGivenBack) {
    const uint32_t first = session_.NewEngineProfile();
    const uint32_t second = session_.NewEngineProfile();
    Owned profile = session_.NewProfile(2);
    // Makes the next ReferenceProfile call fail, and that one only: the Get further down makes the
    // same call and succeeds.
    engine().FailOnCall("ReferenceProfile", 1);
    EXPECT_EQ(api().ProfileSetProcessProfileData(profile.get(), first), kResultEngn);
    EXPECT_EQ(engine().RefCount(first), 1u);
    // The handle stays stored and is handed out as usual.
    uint32_t out = 0;
    // This Get takes a reference for the caller although the profile itself has none: the count
    // goes from 1 to 2, and the release below brings it back.
    EXPECT_EQ(api().ProfileGetProcessProfileData(profile.get(), &out), kResultOk);
    EXPECT_EQ(out, first);
    session_.ReleaseEngineProfile(out);
    // Replacing it gives back nothing for it.
    engine().ClearCalls();
    EXPECT_EQ(api().ProfileSetProcessProfileData(profile.get(), second), kResultOk);
    // The profile must remember that its reference was refused. Giving one back here would take
    // the host's only reference, 1 to 0.
    EXPECT_EQ(session_.EngineCallCount("UnReferenceProfile"), 0u);
    EXPECT_EQ(engine().RefCount(first), 1u);
    EXPECT_EQ(engine().RefCount(second), 2u);

    // Refused again and destroyed: nothing given back for the refused handle.
    engine().FailOnCall("ReferenceProfile", 1);
    EXPECT_EQ(api().ProfileSetProcessProfileData(profile.get(), first), kResultEngn);
    // The old reference is given back before the new one is asked for, so the second profile drops
    // from 2 to 1 even though this Set fails.
    EXPECT_EQ(engine().RefCount(second), 1u);
    engine().ClearCalls();
    profile.reset();
    // The handle is still stored at destruction, so the stored value alone cannot decide whether
    // there is something to release.
    EXPECT_EQ(session_.EngineCallCount("UnReferenceProfile"), 0u);
    EXPECT_EQ(engine().RefCount(first), 1u);
    session_.ReleaseEngineProfile(first);
    session_.ReleaseEngineProfile(second);
    EXPECT_EQ(engine().StaleReleases(), 0u);
}

TEST_F(Profile, ACopyWhoseReferenceWasRefusedGivesNothingBack) {
    const uint32_t handle = session_.NewEngineProfile();
    Owned profile = session_.NewProfile(1);
    ASSERT_EQ(api().ProfileSetProcessProfileData(profile.get(), handle), kResultOk);
    Owned spot = session_.NewSpotColor();
    // The 1 counts from this point and not from the start of the session, since the Set above has
    // already referenced the profile once.
    engine().FailOnCall("ReferenceProfile", 1);
    api().SpotSetAlternateSpaceProfile(spot.get(), profile.get());
    // Host and profile make 2; a copy that had got its reference would make 3.
    EXPECT_EQ(engine().RefCount(handle), 2u);
    // The copy keeps the handle, so reading it back still gives it.
    Owned read = session_.NewProfile();
    api().SpotGetAlternateSpaceProfile(spot.get(), read.get());
    // Reading the copy out asks the engine again, this time with success, so the third reference
    // belongs to read and not to the spot.
    EXPECT_EQ(engine().RefCount(handle), 3u);
    read.reset();
    spot.reset();
    // Were the copy to give back a reference it never got, the profile's own would be gone.
    EXPECT_EQ(engine().RefCount(handle), 2u);
    profile.reset();
    EXPECT_EQ(engine().RefCount(handle), 1u);
    session_.ReleaseEngineProfile(handle);
    EXPECT_EQ(engine().StaleReleases(), 0u);
}

TEST_F(Profile, AFailedGiveBackKeepsTheOldHandleAndItsReference) {
    const uint32_t first = session_.NewEngineProfile();
    const uint32_t second = session_.NewEngineProfile();
    Owned profile = session_.NewProfile(1);
    ASSERT_EQ(api().ProfileSetProcessProfileData(profile.get(), first), kResultOk);
    // Any nonzero engine answer becomes "engn".
    engine().FailOnCall("UnReferenceProfile", 1, 0x12345);
    EXPECT_EQ(api().ProfileSetProcessProfileData(profile.get(), second), kResultEngn);
    // The release is tried first, and its failure stops the Set: the old profile keeps both
    // references and the new one is never referenced.
    EXPECT_EQ(engine().RefCount(first), 2u);
    EXPECT_EQ(engine().RefCount(second), 1u);
    uint32_t out = 0;
    EXPECT_EQ(api().ProfileGetProcessProfileData(profile.get(), &out), kResultOk);
    EXPECT_EQ(out, first);
    session_.ReleaseEngineProfile(out);
    // The failure was for one call only, so destruction can now give the kept reference back, 2 to
    // 1.
    profile.reset();
    EXPECT_EQ(engine().RefCount(first), 1u);
    session_.ReleaseEngineProfile(first);
    session_.ReleaseEngineProfile(second);
}

TEST_F(Profile, ARefusedGetStillWritesTheHandle) {
    const uint32_t handle = session_.NewEngineProfile();
    Owned profile = session_.NewProfile(1);
    ASSERT_EQ(api().ProfileSetProcessProfileData(profile.get(), handle), kResultOk);
    engine().FailOnCall("ReferenceProfile", 1);
    uint32_t out = 0;
    EXPECT_EQ(api().ProfileGetProcessProfileData(profile.get(), &out), kResultEngn);
    // After a refused Get the handle is filled in but carries no reference, so the result and not
    // the handle tells the caller whether to release. Releasing here would take a reference owned
    // by the host or the profile.
    EXPECT_EQ(out, handle);
    EXPECT_EQ(engine().RefCount(handle), 2u);
    profile.reset();
    // Destroying the profile took the count from 2 to 1; this release takes it to 0, leaving no
    // live profile.
    session_.ReleaseEngineProfile(handle);
    EXPECT_EQ(engine().LiveProfiles(), 0u);
}

// ---- IsValidProfile ----

TEST_F(Profile, IsValidProfileAcceptsTypesOneToThree) {
    EXPECT_EQ(api().IsValidProfile(nullptr), 0);
    void* none = nullptr;
    // A null address and the address of a null pointer are separate cases, and both answer 0
    // without an object to look at.
    EXPECT_EQ(api().IsValidProfile(&none), 0);
    // Pairs of type and expected answer. 0 and 4 lie just outside the accepted range on either
    // side.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 0}, {7, 0}, {-1, 0}};
    for (const auto& [type, valid] : cases) {
        Owned profile = session_.NewProfile(type);
        void* reference = profile.get();
        EXPECT_EQ(api().IsValidProfile(&reference), valid) << "type " << type;
    }
}

// The TAVProfileInterface lookups since the log was cleared.
size_t ProfileInterfaceLookups(tavhost::TestBroker& broker) {
    size_t lookups = 0;
    for (const auto& event : broker.Log()) {
        // Other broker events and lookups of other interfaces share the log, so both the kind and
        // the interface name are checked.
        if (event.kind == tavhost::BrokerEvent::Kind::Lookup && event.interfaceName == tav::kProfileInterface) {
            ++lookups;
        }
    }
    return lookups;
}

TEST_F(Profile, IsValidProfileGoesThroughTheBrokerAndRefillsAfterAnUnregistration) {
    Owned profile = session_.NewProfile(2);
    void* reference = profile.get();
    EXPECT_EQ(api().IsValidProfile(&reference), 1);
    // The first call looks up nine entries of the interface and keeps them; the second call,
    // counted after clearing the log, needs none.
    EXPECT_EQ(ProfileInterfaceLookups(session_.Broker()), 9u);
    session_.Broker().ClearLog();
    EXPECT_EQ(api().IsValidProfile(&reference), 1);
    EXPECT_EQ(ProfileInterfaceLookups(session_.Broker()), 0u);

    // The registered address only has to be a function pointer, so the helper above serves;
    // nothing in this test looks up or calls this entry.
    ASSERT_TRUE(session_.Broker().Register("SomeOtherInterface", "M", "P", reinterpret_cast<void*>(&ProfileInterfaceLookups)));
    ASSERT_TRUE(session_.Broker().UnregisterInterface("SomeOtherInterface"));
    session_.Broker().ClearLog();
    EXPECT_EQ(api().IsValidProfile(&reference), 1);
    // Unregistering an unrelated interface is enough to drop the kept entries: all nine are looked
    // up again, although the profile interface itself never changed.
    EXPECT_EQ(ProfileInterfaceLookups(session_.Broker()), 9u);
}

TEST_F(Profile, IsValidProfileWithoutItsInterfaceRaisesOnceReadyAndAnswersZeroUnbound) {
    Owned profile = session_.NewProfile(1);
    void* reference = profile.get();
    // Done before the first IsValidProfile call, so no entries from an earlier call are at hand
    // and the lookup has to fail.
    ASSERT_TRUE(session_.Broker().UnregisterInterface(tav::kProfileInterface));
    // The exception is caught and described by EscapedFrom, so its type can be checked here
    // without ending the test.
    const auto escaped = EscapedFrom([&] { api().IsValidProfile(&reference); });
    EXPECT_TRUE(escaped.IsCKEBError()) << escaped.type;
    EXPECT_EQ(session_.Broker().LiveErrorCount(), 0u) << "the exception's broker error was not released";

    // After termination the same call must answer 0 for a type 1 profile without raising, and
    // without asking the broker, which is set to count forbidden calls.
    session_.Session().Plugin().Terminate();
    session_.Broker().ForbidCalls(true);
    EXPECT_EQ(api().IsValidProfile(&reference), 0);
    EXPECT_EQ(session_.Broker().ForbiddenCallCount(), 0u);
    // Lifted before the test ends, so that the ban does not reach into the destruction of the
    // profile and the session.
    session_.Broker().ForbidCalls(false);
}

}  // namespace
