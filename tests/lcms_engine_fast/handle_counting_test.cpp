// References taken and given back from many threads at once, without a lock on the handle
// table: counts stay exact, the last reference frees the object once, and a freed handle
// is never revived by a reference that raced with its freeing.
#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "lcms_engine/engine_fixture.h"

namespace lcmstest {
namespace {

using namespace tavhost::lcms_result;

TEST_F(LcmsEngineTest, ReferencePairsFromManyThreadsLeaveTheCountAsItWas) {
    const uint32_t transform = NullWhite();
    constexpr int kThreads = 8, kPairs = 20000;
    std::atomic<int> failures{0};
    std::latch start(kThreads);
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; ++t)
        pool.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < kPairs; ++i)
                if (tiz.referenceTransform(transform) != 0 || tiz.unReferenceTransform(transform) != 0) ++failures;
        });
    for (auto& thread : pool) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(engine.RefCount(transform), 1u);
}

// Holders give back their references while other threads try to take new ones. A taker
// that succeeds holds the object alive, so its own give-back must succeed too; once all are
// done the object is gone and its handle refused.
TEST_F(LcmsEngineTest, LastReferenceRacingWithNewReferencesFreesExactlyOnce) {
    constexpr int kRounds = 300, kHolders = 4, kTakers = 4;
    for (int round = 0; round < kRounds; ++round) {
        uint32_t profile = 0;
        ASSERT_EQ(tiz.profileFromCode(&profile, tavhost::kLcmsProfileXYZ), 0);
        for (int i = 1; i < kHolders; ++i) ASSERT_EQ(tiz.referenceProfile(profile), 0);

        std::atomic<int> failedGiveBacks{0}, taken{0};
        std::latch start(kHolders + kTakers);
        std::vector<std::thread> pool;
        for (int i = 0; i < kHolders; ++i)
            pool.emplace_back([&] {
                start.arrive_and_wait();
                if (tiz.unReferenceProfile(profile) != 0) ++failedGiveBacks;
            });
        for (int i = 0; i < kTakers; ++i)
            pool.emplace_back([&] {
                start.arrive_and_wait();
                for (int attempt = 0; attempt < 4; ++attempt) {
                    const int32_t result = tiz.referenceProfile(profile);
                    if (result == kBadReference) return;  // already freed: stays freed
                    ++taken;
                    if (tiz.unReferenceProfile(profile) != 0) ++failedGiveBacks;
                }
            });
        for (auto& thread : pool) thread.join();

        ASSERT_EQ(failedGiveBacks.load(), 0) << "round " << round << ", " << taken.load() << " taken";
        ASSERT_EQ(engine.LiveProfiles(), 0u) << "round " << round;
        ASSERT_EQ(engine.RefCount(profile), 0u);
        ASSERT_EQ(tiz.referenceProfile(profile), kBadReference);
        ASSERT_EQ(tiz.unReferenceProfile(profile), kBadReference);
    }
}

// The table grows (past its first block of slots) and reuses freed slots while other threads
// count references on objects made before.
TEST_F(LcmsEngineTest, CountingGoesOnWhileTheTableGrowsAndReusesSlots) {
    const uint32_t transform = NullWhite();
    const uint32_t profile = Profile(tavhost::kLcmsProfileSRGB);
    std::atomic<bool> building{true};
    std::atomic<int> failures{0};
    std::vector<std::thread> counters;
    for (int t = 0; t < 4; ++t)
        counters.emplace_back([&, t] {
            while (building.load()) {
                const bool onProfile = t % 2 == 0;
                const int32_t taken = onProfile ? tiz.referenceProfile(profile) : tiz.referenceTransform(transform);
                const int32_t given = onProfile ? tiz.unReferenceProfile(profile) : tiz.unReferenceTransform(transform);
                if (taken != 0 || given != 0) ++failures;
            }
        });
    std::vector<uint32_t> made;
    for (int i = 0; i < 3000; ++i) {
        uint32_t handle = 0;
        ASSERT_EQ(tiz.profileFromCode(&handle, tavhost::kLcmsProfileXYZ), 0);
        made.push_back(handle);
        if (i % 3 == 2) {  // free some as we go, so slots are reused too
            ASSERT_EQ(tiz.unReferenceProfile(made[i - 1]), 0);
            made[i - 1] = 0;
        }
    }
    building = false;
    for (auto& thread : counters) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(engine.RefCount(transform), 1u);
    EXPECT_EQ(engine.RefCount(profile), 1u);
    for (uint32_t handle : made) {
        if (handle == 0) continue;
        EXPECT_EQ(engine.RefCount(handle), 1u) << handle;
        EXPECT_EQ(tiz.unReferenceProfile(handle), 0) << handle;
    }
}

}  // namespace
}  // namespace lcmstest
