// A composite profile copy-constructed on the plug-in's sources linked statically, running out
// of memory after it took its engine reference: the reference is given back.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "allocation_failure.h"
#include "host/testing/test_broker.h"
#include "host/recording/recording_engine.h"
#include "model/profile.h"
#include "tav/colour_engine.h"
#include "model/spot_color.h"
#include "tav/tav.h"

namespace {

TEST(ProfileCopyConstruction, RunningOutOfMemoryGivesTheReferenceBack) {
    tavhost::TestBroker broker;
    tavhost::RecordingEngine engine;
    engine.RegisterWith(broker);
    ASSERT_EQ(TAVInitialize(broker.LookupProc()), 1);
    uint32_t handle = 0;
    ASSERT_EQ(tavhost::RecordingEngine::ProcedureAs(tiz::kProfileFromCode)(&handle, 1), 0);
    {
        tav::TAVProfile source;
        source.SetType(tav::kProfileProcessSpot);
        ASSERT_EQ(source.SetProcessProfileData(handle), tav::kResultOk);
        const tav::TAVSpotColor spot;
        const tav::TAVSpotColor* spots[] = {&spot, &spot};
        const int32_t one = 1;
        ASSERT_EQ(source.Make(&one, spots, 2), tav::kResultOk);
        ASSERT_EQ(engine.RefCount(handle), 2u);

        // The spot array is the one allocation this large.
        modeltest::FailLargeAllocation(sizeof(tav::TAVSpotColor));
        EXPECT_THROW(tav::TAVProfile copy(source), std::bad_alloc);
        EXPECT_TRUE(modeltest::StopFailingAllocations());
        EXPECT_EQ(engine.RefCount(handle), 2u) << "the unfinished copy kept its reference";

        const tav::TAVProfile copy(source);
        EXPECT_EQ(copy.GetSpotCount(), 2u);
        EXPECT_EQ(engine.RefCount(handle), 3u);
    }
    EXPECT_EQ(engine.RefCount(handle), 1u);
    TAVTerminate();
}

}  // namespace
