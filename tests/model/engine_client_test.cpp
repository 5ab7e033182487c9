// The engine client's wrappers on the plug-in's sources linked statically, started against a
// broker that serves the recording engine: arguments and results pass through unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_client.h"
#include "host/testing/test_broker.h"
#include "host/recording/recording_engine.h"
#include "tav/tav.h"

namespace {

class EngineClient : public ::testing::Test {
protected:
    void SetUp() override {
        engine_.RegisterWith(broker_);
        ASSERT_EQ(TAVInitialize(broker_.LookupProc()), 1);
    }
    void TearDown() override { TAVTerminate(); }

    tavhost::TestBroker broker_;
    tavhost::RecordingEngine engine_;
};

TEST_F(EngineClient, StartsOnFirstUseAndCachesTheTable) {
    // The cached table is process-wide and this program starts it once: either this test is
    // the first engine use here, or the table is already the engine table.
    const bool fresh = tav::CachedEngineTable() == nullptr;
    EXPECT_TRUE(tav::InitTIZ());
    EXPECT_EQ(tav::CachedEngineTable(), &tav::gEngineTable);
    EXPECT_EQ(tav::gEngineTable.Name(), std::string("TIZInterface2"));
    EXPECT_EQ(tav::gEngineTable.Count(), 115u);
    if (fresh) {
        for (unsigned slot = 0; slot < tiz::kMethodCount; ++slot) {
            ASSERT_EQ(tav::gEngineTable.Slot(slot), tavhost::RecordingEngine::Procedure(slot)) << slot;
        }
    }
    broker_.ClearLog();
    EXPECT_TRUE(tav::InitTIZ());
    EXPECT_TRUE(broker_.Log().empty());
}

TEST_F(EngineClient, WrappersPassTheArgumentAndTheEnginesResultThrough) {
    uint32_t madeTransform = 0;
    const struct {
        const char* method;
        std::function<uint32_t(uint32_t)> call;
    } wrappers[] = {
        {"ReferenceProfile", tav::TIZReferenceProfile},
        {"UnReferenceProfile", tav::TIZUnReferenceProfile},
        {"ReferenceTransform", tav::TIZReferenceTransform},
        {"UnReferenceTransform", tav::TIZUnReferenceTransform},
        {"MakeNullWhiteXYZ", [&](uint32_t) { return tav::TIZMakeNullWhiteXYZ(&madeTransform); }},
    };
    for (const auto& wrapper : wrappers) {
        SCOPED_TRACE(wrapper.method);
        for (int32_t result : {0x12345, -1, int32_t(tav::FourCC("bref"))}) {
            engine_.ClearCalls();
            engine_.FailOnCall(wrapper.method, 1, result);
            EXPECT_EQ(wrapper.call(0xabcdef), uint32_t(result));
            const auto calls = engine_.Calls();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].method, wrapper.method);
            if (std::string(wrapper.method) != "MakeNullWhiteXYZ") {
                EXPECT_EQ(calls[0].args, std::vector<uint64_t>{0xabcdef});
            }
        }
    }
    // Successes too: a made transform, referenced and given back twice.
    ASSERT_EQ(tav::TIZMakeNullWhiteXYZ(&madeTransform), 0u);
    EXPECT_NE(madeTransform, 0u);
    EXPECT_EQ(tav::TIZReferenceTransform(madeTransform), 0u);
    EXPECT_EQ(engine_.RefCount(madeTransform), 2u);
    EXPECT_EQ(tav::TIZUnReferenceTransform(madeTransform), 0u);
    EXPECT_EQ(tav::TIZUnReferenceTransform(madeTransform), 0u);
    EXPECT_EQ(engine_.LiveTransforms(), 0u);
}

TEST_F(EngineClient, DirectCallsGoThroughTheCachedSlot) {
    uint32_t profile = 0;
    const auto fromCode = tav::EngineProc(tiz::kProfileFromCode);
    ASSERT_EQ(fromCode(&profile, tav::kProfileCodeXYZ), 0);
    EXPECT_EQ(engine_.RefCount(profile), 1u);
    EXPECT_EQ(tav::TIZUnReferenceProfile(profile), 0u);
    EXPECT_EQ(engine_.LiveProfiles(), 0u);
}

}  // namespace
