// The colour-engine client through the loaded plug-in: the whole "TIZInterface2" table is
// acquired on the first operation that needs the engine, and its failure modes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model_session.h"

namespace {

using modeltest::EscapedFrom;
using modeltest::ModelSession;
using modeltest::Owned;
using tav::kResultOk;

// The method names in the order the fill asks for them: slot 114 down to slot 0.
std::vector<std::string> FillOrder(size_t count = tiz::kMethodCount) {
    std::vector<std::string> methods;
    for (size_t i = 0; i < count; ++i) methods.push_back(tiz::kMethods[tiz::kMethodCount - 1 - i].method);
    return methods;
}

// An operation that needs the engine: storing a process profile in a type-1 profile.
uint32_t UseEngine(ModelSession& session, void* profile, uint32_t handle) {
    return session.Api().ProfileSetProcessProfileData(profile, handle);
}

TEST(EngineStart, NothingButAnEngineNeedAcquiresTheEngine) {
    ModelSession session;
    ASSERT_EQ(session.Session().Start(), 1);
    EXPECT_TRUE(session.EngineLookups().empty()) << "start-up looked the engine up";
    const auto& api = session.Api();
    {
        // Objects, names, ramps, tables, spot arrays, copies of spots without process
        // profiles, type refusals, and validity checks do not need the engine.
        Owned spot = session.NewSpotColor();
        api.SpotSetName(spot.get(), "N", nullptr);
        const float gray[1] = {0.5f};
        api.SpotSetAltSpaceAndColors(spot.get(), tav::kSpaceGray, gray);
        Owned alternate = session.NewProfile(3);
        api.SpotSetAlternateSpaceProfile(spot.get(), alternate.get());
        Owned copy = session.CopySpotColor(spot.get());
        Owned profile = session.NewProfile(3);
        void* spots[] = {spot.get(), copy.get()};
        const int32_t one = 1;
        EXPECT_EQ(api.ProfileMake(profile.get(), &one, spots, 2), kResultOk);
        EXPECT_EQ(api.ProfileGetSpotColor(profile.get(), spot.get(), 1), kResultOk);
        EXPECT_EQ(api.ProfileSetProcessProfileData(profile.get(), 5), tav::kResultIpft);
        void* reference = profile.get();
        EXPECT_EQ(api.IsValidProfile(&reference), 1);
    }
    EXPECT_TRUE(session.EngineLookups().empty());
    EXPECT_TRUE(session.Engine().Calls().empty());
}

TEST(EngineStart, TheFirstNeedLooksUpAll115FromTheLastSlotAndLaterNeedsNone) {
    ModelSession session;
    ASSERT_TRUE(session.Start());
    const uint32_t handle = session.NewEngineProfile();
    Owned profile = session.NewProfile(1);
    EXPECT_EQ(UseEngine(session, profile.get(), handle), kResultOk);

    std::vector<tavhost::BrokerEvent> lookups;
    for (const auto& event : session.Broker().Log()) {
        if (event.kind == tavhost::BrokerEvent::Kind::Lookup) lookups.push_back(event);
    }
    ASSERT_EQ(lookups.size(), tiz::kMethodCount);
    for (size_t i = 0; i < lookups.size(); ++i) {
        const TAVMethodName& entry = tiz::kMethods[tiz::kMethodCount - 1 - i];
        EXPECT_EQ(lookups[i].interfaceName, "TIZInterface2");
        EXPECT_EQ(lookups[i].method, entry.method);
        EXPECT_EQ(lookups[i].procType, std::string("TIZ_") + entry.method + "Proc2");
        EXPECT_TRUE(lookups[i].found);
    }
    EXPECT_EQ(lookups.front().method, "ProfileFromJPXLabParams");
    EXPECT_EQ(lookups.back().method, "DefaultCallbacks");

    // Started: no lookup any more, also after the UnregisterCount has moved.
    session.Broker().ClearLog();
    ASSERT_TRUE(session.Broker().Register("Passing", "M", "P", reinterpret_cast<void*>(&UseEngine)));
    ASSERT_TRUE(session.Broker().UnregisterInterface("Passing"));
    session.Engine().ClearCalls();
    uint32_t out = 0;
    EXPECT_EQ(session.Api().ProfileGetProcessProfileData(profile.get(), &out), kResultOk);
    EXPECT_EQ(session.EngineCallCount("ReferenceProfile"), 1u);
    EXPECT_TRUE(session.EngineLookups().empty());
    session.ReleaseEngineProfile(out);
    profile.reset();
    session.ReleaseEngineProfile(handle);
}

TEST(EngineStart, AMissingLastSlotFailsAtTheFirstLookupAndIsRetriedNextTime) {
    ModelSession session({"ProfileFromJPXLabParams"});
    ASSERT_TRUE(session.Start());
    Owned profile = session.NewProfile(1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        session.Broker().ClearLog();
        const auto escaped = EscapedFrom([&] { UseEngine(session, profile.get(), 1); });
        EXPECT_TRUE(escaped.IsCKEBError()) << escaped.type;
        EXPECT_EQ(session.EngineLookups(), FillOrder(1));
        EXPECT_EQ(session.Broker().LiveErrorCount(), 0u) << "the exception's broker error was not released";
    }
    EXPECT_TRUE(session.Engine().Calls().empty());

    // The handle was stored before the reference was asked for, so the profile holds it
    // without a reference and, once the engine can start, gives nothing back for it.
    ASSERT_TRUE(session.Broker().Register("TIZInterface2", "ProfileFromJPXLabParams",
                                          "TIZ_ProfileFromJPXLabParamsProc2",
                                          tavhost::RecordingEngine::Procedure(114)));
    const uint32_t handle = session.NewEngineProfile();
    Owned other = session.NewProfile(1);
    EXPECT_EQ(UseEngine(session, other.get(), handle), kResultOk);
    session.Engine().ClearCalls();
    profile.reset();
    EXPECT_EQ(session.EngineCallCount("UnReferenceProfile"), 0u);
    other.reset();
    EXPECT_EQ(session.Engine().RefCount(handle), 1u);
    session.ReleaseEngineProfile(handle);
}

TEST(EngineStart, AMissingFirstSlotFailsAfter115LookupsAndASecondTryCanSucceed) {
    ModelSession session({"DefaultCallbacks"});
    ASSERT_TRUE(session.Start());
    Owned profile = session.NewProfile(1);
    const auto escaped = EscapedFrom([&] { UseEngine(session, profile.get(), 1); });
    EXPECT_TRUE(escaped.IsCKEBError()) << escaped.type;
    EXPECT_EQ(session.EngineLookups(), FillOrder());

    // The host supplies the missing procedure: the next need fills again from slot 114.
    ASSERT_TRUE(session.Broker().Register("TIZInterface2", "DefaultCallbacks", "TIZ_DefaultCallbacksProc2",
                                          tavhost::RecordingEngine::Procedure(0)));
    session.Broker().ClearLog();
    const uint32_t handle = session.NewEngineProfile();
    EXPECT_EQ(UseEngine(session, profile.get(), handle), kResultOk);
    EXPECT_EQ(session.EngineLookups(), FillOrder());
    EXPECT_EQ(session.Engine().RefCount(handle), 2u);
    profile.reset();
    EXPECT_EQ(session.Engine().RefCount(handle), 1u);
    session.ReleaseEngineProfile(handle);
}

TEST(EngineStart, NeverStartedAndUnboundRaisesDOZExceptionWithoutCallingTheHost) {
    ModelSession session;
    ASSERT_TRUE(session.Start());
    Owned profile = session.NewProfile(1);
    session.Session().Plugin().Terminate();
    session.Broker().ClearLog();
    session.Broker().ForbidCalls(true);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto escaped = EscapedFrom([&] { UseEngine(session, profile.get(), 1); });
        EXPECT_TRUE(escaped.IsDOZException()) << escaped.type;
        EXPECT_EQ(escaped.what, "couldn't init CTIZ");
    }
    EXPECT_EQ(session.Broker().ForbiddenCallCount(), 0u);
    EXPECT_TRUE(session.Broker().Log().empty());
    EXPECT_TRUE(session.Engine().Calls().empty());
    session.Broker().ForbidCalls(false);

    // Bound again, the next need starts the engine.
    ASSERT_EQ(session.Session().Start(), 1);
    session.Broker().ClearLog();
    const uint32_t handle = session.NewEngineProfile();
    EXPECT_EQ(UseEngine(session, profile.get(), handle), kResultOk);
    EXPECT_EQ(session.EngineLookups().size(), tiz::kMethodCount);
    profile.reset();
    session.ReleaseEngineProfile(handle);
}

TEST(EngineStart, AnEngineStartedBeforeTerminateStillWorksAfterIt) {
    ModelSession session;
    ASSERT_TRUE(session.Start());
    const uint32_t handle = session.NewEngineProfile();
    Owned profile = session.NewProfile(2);
    ASSERT_EQ(UseEngine(session, profile.get(), handle), kResultOk);
    session.Session().Plugin().Terminate();
    session.Broker().ForbidCalls(true);
    session.Engine().ClearCalls();
    uint32_t out = 0;
    EXPECT_EQ(session.Api().ProfileGetProcessProfileData(profile.get(), &out), kResultOk);
    EXPECT_EQ(out, handle);
    session.ReleaseEngineProfile(out);
    profile.reset();
    EXPECT_EQ(session.EngineCallCount("ReferenceProfile"), 1u);
    EXPECT_EQ(session.EngineCallCount("UnReferenceProfile"), 2u);
    EXPECT_EQ(session.Broker().ForbiddenCallCount(), 0u);
    session.Broker().ForbidCalls(false);
    EXPECT_EQ(session.Engine().RefCount(handle), 1u);
    session.ReleaseEngineProfile(handle);
}

// Copies interrupted by the failing start are destroyed on the way out and leak nothing (the
// sanitizer build checks); a profile never claims spots it does not hold.
TEST(EngineStart, AFailedStartInsideCopiesLeavesEverythingConsistent) {
    ModelSession session({"ProfileFromJPXLabParams"});
    ASSERT_TRUE(session.Start());
    Owned alternate = session.NewProfile(1);
    Owned spot = session.NewSpotColor();
    // Copying a type-1 profile asks the engine for a reference; the start raises.
    EXPECT_TRUE(EscapedFrom([&] { session.Api().SpotSetAlternateSpaceProfile(spot.get(), alternate.get()); })
                    .IsCKEBError());
    EXPECT_TRUE(EscapedFrom([&] { session.CopySpotColor(spot.get()); }).IsCKEBError());
    Owned composite = session.NewProfile(3);
    void* spots[] = {spot.get(), spot.get()};
    const int32_t one = 1;
    EXPECT_TRUE(EscapedFrom([&] { session.Api().ProfileMake(composite.get(), &one, spots, 2); }).IsCKEBError());
    EXPECT_EQ(session.Api().ProfileGetSpotCount(composite.get()), 2u);
    EXPECT_TRUE(session.Engine().Calls().empty());
    EXPECT_EQ(session.Broker().LiveErrorCount(), 0u);
}

}  // namespace
