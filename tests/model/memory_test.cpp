// Memory exhaustion inside the plug-in: New and Copy answer null, other operations let
// bad_alloc out, and no object is left claiming what it does not hold. Each operation is run
// with each of its allocations failing in turn; the sanitizer build checks for leaks.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "allocation_failure.h"
#include "model_session.h"

namespace {

using modeltest::EscapedFrom;
using modeltest::FailPluginAllocation;
using modeltest::ModelSession;
using modeltest::Owned;
using modeltest::StopFailingAllocations;
using tav::kResultOk;

// Drives the loaded plug-in through its procedure table while the test program makes one chosen
// allocation fail, then examines what is left through the same table and through the recording
// engine's reference counts. The fixture builds a nested spot colour whose copying allocates at
// several depths, and a loop repeats an operation with the failure one allocation further on until
// it completes. The loop's last run is therefore a success, and the code after it checks the
// finished result. Runs of one loop share their target, so what a failed run leaves behind is the
// next run's starting state.
class Memory : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session_.Start()); }
    const tavhost::TavApi& api() const { return session_.Api(); }
    // The procedure's address serves only as a point inside the plug-in's image, by which its
    // allocations are told from the test's own.
    const void* Plugin() const { return reinterpret_cast<const void*>(api().NewTable); }

    // Runs `operation` with its n-th plug-in allocation failing, for n = 1, 2, ... until it
    // runs through without reaching a failure; `check` sees each failed run. Answers the
    // number of allocations that were failed.
    uint32_t EachAllocationFailing(const std::function<void()>& operation,
                                   const std::function<void(uint32_t n, const modeltest::Escaped&)>& check) {
        // An operation with five allocations fails in runs 1 to 5 and passes in run 6, which
        // answers 5. The bound ends the loop if the count never settles.
        for (uint32_t n = 1; n < 100; ++n) {
            FailPluginAllocation(Plugin(), n);
            const auto escaped = EscapedFrom(operation);
            // Disarm before anything else runs: a countdown that was not reached would otherwise
            // hit a later plug-in call. This answer, not the exception, tells a failed run,
            // because the copy procedures turn the failure into null.
            const bool failed = StopFailingAllocations();
            if (!failed) {
                EXPECT_FALSE(escaped.thrown) << escaped.what;
                return n - 1;
            }
            SCOPED_TRACE(testing::Message() << "allocation " << n << " failing");
            check(n, escaped);
        }
        ADD_FAILURE() << "the operation never ran through";
        return 0;
    }

    // A spot colour with a CMYK ramp and an alternate profile of type 2 that holds `handle`
    // and two spots with ramps of their own.
    Owned RichSpot(uint32_t handle) {
        const float cmyk[4] = {1.0f, 0.5f, 0.25f, 0.0f};
        Owned inner = session_.NewSpotColor();
        api().SpotSetAltSpaceAndColors(inner.get(), tav::kSpaceCMYK, cmyk);
        Owned alternate = session_.NewProfile(2);
        EXPECT_EQ(api().ProfileSetProcessProfileData(alternate.get(), handle), kResultOk);
        // Naming one spot twice still gives the profile two elements with a table each, so a later
        // copy has two inner allocations to fail.
        void* spots[] = {inner.get(), inner.get()};
        const int32_t one = 1;
        EXPECT_EQ(api().ProfileMake(alternate.get(), &one, spots, 2), kResultOk);
        Owned spot = session_.NewSpotColor();
        api().SpotSetName(spot.get(), "Rich", nullptr);
        api().SpotSetAltSpaceAndColors(spot.get(), tav::kSpaceCMYK, cmyk);
        // The spot keeps its own copy of the profile, with its own engine reference. The local
        // profile gives its reference back on return, so a handle that came in with count 1 leaves
        // with 2.
        api().SpotSetAlternateSpaceProfile(spot.get(), alternate.get());
        return spot;
    }

    // Outlives the Owned locals of a test body, whose deleters are procedures of the plug-in.
    ModelSession session_;
};

TEST_F(Memory, NewProceduresAnswerNull) {
    const std::pair<const char*, std::function<void*()>> makers[] = {
        {"NewTable", [&] { return api().NewTable(); }},
        {"NewSpotColor", [&] { return api().NewSpotColor(); }},
        {"NewProfile", [&] { return api().NewProfile(); }},
    };
    for (const auto& [name, make] : makers) {
        FailPluginAllocation(Plugin(), 1);
        void* made = make();
        // Confirms that the null came from the armed failure and not from some other refusal.
        EXPECT_TRUE(StopFailingAllocations()) << name;
        EXPECT_EQ(made, nullptr) << name;
    }
}

TEST_F(Memory, CopySpotColorAnswersNullAtEveryAllocationAndGivesItsReferencesBack) {
    const uint32_t handle = session_.NewEngineProfile();
    Owned spot = RichSpot(handle);
    ASSERT_EQ(session_.Engine().RefCount(handle), 2u);
    void* copy = nullptr;
    const uint32_t allocations = EachAllocationFailing(
        [&] { copy = api().CopySpotColor(spot.get()); },
        [&](uint32_t, const modeltest::Escaped& escaped) {
            EXPECT_FALSE(escaped.thrown) << escaped.type;
            EXPECT_EQ(copy, nullptr);
            EXPECT_EQ(session_.Engine().RefCount(handle), 2u) << "the partial copy kept a reference";
        });
    // The object, its table, the profile's spot array and the two inner tables.
    EXPECT_GE(allocations, 5u);
    ASSERT_NE(copy, nullptr);
    // One reference each for the host, the original and the copy.
    EXPECT_EQ(session_.Engine().RefCount(handle), 3u);
    api().DeleteSpotColor(copy);
    spot.reset();
    EXPECT_EQ(session_.Engine().RefCount(handle), 1u);
    session_.ReleaseEngineProfile(handle);
}

TEST_F(Memory, MakeLetsBadAllocOutAndClaimsNoSpotsItDoesNotHold) {
    const uint32_t handle = session_.NewEngineProfile();
    Owned rich = RichSpot(handle);
    Owned profile = session_.NewProfile(3);
    void* spots[] = {rich.get(), rich.get()};
    const int32_t one = 1;
    EachAllocationFailing([&] { api().ProfileMake(profile.get(), &one, spots, 2); },
                          [&](uint32_t n, const modeltest::Escaped& escaped) {
                              EXPECT_TRUE(escaped.IsBadAlloc()) << escaped.type;
                              // The array failing leaves no spots; a later failure leaves both
                              // elements, each a whole spot colour.
                              EXPECT_EQ(api().ProfileGetSpotCount(profile.get()), n == 1 ? 0u : 2u);
                              Owned out = session_.NewSpotColor();
                              const uint32_t count = api().ProfileGetSpotCount(profile.get());
                              for (uint32_t i = 0; i < count; ++i) {
                                  // Reading an element out copies it whole, nested profile
                                  // included, so a half-built element would show here. The failure
                                  // is already disarmed, so these copies can allocate.
                                  EXPECT_EQ(api().ProfileGetSpotColor(profile.get(), out.get(), i), kResultOk);
                              }
                          });
    EXPECT_EQ(api().ProfileGetSpotCount(profile.get()), 2u);
    profile.reset();
    rich.reset();
    // Only the host's reference may remain; a partial copy that kept one would leave the count
    // higher.
    EXPECT_EQ(session_.Engine().RefCount(handle), 1u);
    EXPECT_EQ(session_.Engine().StaleReleases(), 0u);
    session_.ReleaseEngineProfile(handle);
}

TEST_F(Memory, ProfileAssignmentLetsBadAllocOutWithAConsistentTarget) {
    const uint32_t handle = session_.NewEngineProfile();
    Owned rich = RichSpot(handle);
    Owned target = session_.NewProfile();
    EachAllocationFailing([&] { api().SpotGetAlternateSpaceProfile(rich.get(), target.get()); },
                          [&](uint32_t n, const modeltest::Escaped& escaped) {
                              EXPECT_TRUE(escaped.IsBadAlloc()) << escaped.type;
                              // It took the type and its reference before the spot array.
                              EXPECT_EQ(api().ProfileGetType(target.get()), 2);
                              EXPECT_EQ(api().ProfileGetSpotCount(target.get()), n == 1 ? 0u : 2u);
                              // Host, source and target hold one each. From the second run on the
                              // target already holds the handle, so assignment must give the old
                              // reference back as it takes the new one, or the count would grow
                              // with each run.
                              EXPECT_EQ(session_.Engine().RefCount(handle), 3u);
                          });
    EXPECT_EQ(api().ProfileGetSpotCount(target.get()), 2u);
    target.reset();
    rich.reset();
    EXPECT_EQ(session_.Engine().RefCount(handle), 1u);
    session_.ReleaseEngineProfile(handle);
}

TEST_F(Memory, TableOperationsLeaveTheTargetAsItWas) {
    Owned table = session_.NewTable();
    api().TableSetBaseSpace(table.get(), tav::kSpaceRGB);
    // 256 entries of three bytes make the 768 that the call answers.
    const std::vector<uint8_t> rgb(768, 1);
    ASSERT_EQ(api().TableSetIndexTable(table.get(), rgb.data()), 768u);
    const std::vector<uint8_t> other(768, 2);
    EachAllocationFailing([&] { api().TableSetIndexTable(table.get(), other.data()); },
                          [&](uint32_t, const modeltest::Escaped& escaped) {
                              EXPECT_TRUE(escaped.IsBadAlloc()) << escaped.type;
                              EXPECT_EQ(session_.TableBytes(table.get()), rgb);
                          });

    // A copy into a spot colour, and a new ramp, either happen whole or not at all.
    Owned spot = session_.NewSpotColor();
    const float gray[1] = {0.0f};
    api().SpotSetAltSpaceAndColors(spot.get(), tav::kSpaceGray, gray);
    // The baseline is a one-component ramp, so a half-done replacement by the RGB table would show
    // in the length as well as in the bytes.
    const auto before = session_.SpotTableBytes(spot.get());
    EachAllocationFailing([&] { api().SpotSetIndexTable(spot.get(), table.get()); },
                          [&](uint32_t, const modeltest::Escaped& escaped) {
                              EXPECT_TRUE(escaped.IsBadAlloc()) << escaped.type;
                              uint32_t baseSpace = 0;
                              // This call also fills baseSpace, so it has to come before the check
                              // of the space.
                              EXPECT_EQ(session_.SpotTableBytes(spot.get(), &baseSpace), before);
                              EXPECT_EQ(baseSpace, tav::kSpaceGray);
                          });
    EXPECT_EQ(session_.SpotTableBytes(spot.get()), other);

    // The loop above ended with the RGB table in place; the same gray input restores the ramp that
    // the checks below compare with.
    api().SpotSetAltSpaceAndColors(spot.get(), tav::kSpaceGray, gray);
    const float cmyk[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    EachAllocationFailing([&] { api().SpotSetAltSpaceAndColors(spot.get(), tav::kSpaceCMYK, cmyk); },
                          [&](uint32_t, const modeltest::Escaped& escaped) {
                              EXPECT_TRUE(escaped.IsBadAlloc()) << escaped.type;
                              EXPECT_EQ(api().SpotGetAlternateSpace(spot.get()), tav::kSpaceGray);
                              EXPECT_EQ(session_.SpotTableBytes(spot.get()), before);
                          });
    EXPECT_EQ(api().SpotGetAlternateSpace(spot.get()), tav::kSpaceCMYK);
}

TEST_F(Memory, SetNameAllocatesNothing) {
    Owned spot = session_.NewSpotColor();
    // Longer than the 512-element buffers, so the name has to be cut, and long enough that keeping
    // it in a growing string would need the heap.
    const std::string name(700, '\xe9');
    const uint32_t allocations =
        EachAllocationFailing([&] { api().SpotSetName(spot.get(), name.c_str(), nullptr); },
                              [](uint32_t, const modeltest::Escaped&) {});
    EXPECT_EQ(allocations, 0u);
    char out[512];
    char16_t wide[512];
    api().SpotGetName(spot.get(), out, wide);
    // 511 characters and the terminator fill the buffer. Each byte is widened with its sign: 0xE9
    // is -23 in 8 bits, and -23 in 16 bits is 0xFFE9.
    EXPECT_EQ(std::u16string(wide), std::u16string(511, u'\xffe9'));
}

}  // namespace
