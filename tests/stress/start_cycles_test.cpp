// Many start-up and shut-down cycles in one load of the plug-in: each must give back every
// broker reference it took, register all its procedures again, and leave the library able to
// build and apply an overprint transform.
#include <gtest/gtest.h>

#include <iterator>

#include "host/recording/recording_engine.h"
#include "stress/overprint_scene.h"
#include "support/plugin_session.h"
#include "tav/codes.h"

namespace {

using tavhost::RecordingEngine;
using tavstress::HostEngine;
using tavstress::OverprintScene;
using tavstress::SceneProfiles;
using tavtest::PluginSession;

constexpr uint32_t kCycles = 10000;
constexpr uint32_t kUseEvery = 1000;  // cycles between two full uses of the library
constexpr uint32_t kProvidedProcedures = 15 + 9 + 6 + 5 + 1;

// Builds a transform with two spot inks and applies it to a small image once.
void UseTheLibrary(const tavhost::TavApi& api, const HostEngine& host, const SceneProfiles& profiles,
                   uint32_t cycle) {
    OverprintScene scene(api, host, profiles, tavstress::SampleInks(2));
    ASSERT_TRUE(scene.Built()) << "cycle " << cycle << ": " << scene.Failure();
    tavstress::PlanarImage source(scene.SourceChannels(), 8, 4);
    tavstress::PlanarImage destination(3, 8, 4);
    const auto from = source.Band(tav::kSpaceCMYK, 0, 4);
    const auto to = destination.Band(tav::kSpaceRGB, 0, 4);
    EXPECT_EQ(api.TransformApply(scene.Transform(), &from.head, &to.head, 0, 0, 0, 0), 0u) << "cycle " << cycle;
}

TEST(StartCycles, TenThousandStartsAndShutDownsInOneLoadLeaveNothingBehind) {
    PluginSession session;
    RecordingEngine engine;
    engine.RegisterWith(session.Broker());
    tavhost::TestBroker& broker = session.Broker();
    HostEngine host;
    ASSERT_TRUE(host.Resolve(broker));
    const SceneProfiles profiles{host.ProfileFromCode(tav::FourCC("CMYK")), host.ProfileFromCode(tav::FourCC("sRGB")),
                                 host.ProfileFromCode(tav::FourCC("fLab"))};
    const auto hostHandles = engine.LiveHandles();
    const uint32_t registrationsBefore = broker.RegisterCallCount();

    for (uint32_t cycle = 0; cycle < kCycles; ++cycle) {
        ASSERT_EQ(session.Start(), 1) << "cycle " << cycle;
        if (cycle % kUseEvery == 0 || cycle == kCycles - 1) {
            UseTheLibrary(session.Api(), host, profiles, cycle);
            ASSERT_EQ(engine.LiveHandles(), hostHandles) << "cycle " << cycle << " kept engine references";
            engine.ClearCalls();
        }
        session.Plugin().Terminate();
        // Each shut-down gives back the core errors that its start-up fetched.
        ASSERT_EQ(broker.CoreErrorExtraRefs(0), 0u) << "cycle " << cycle;
        ASSERT_EQ(broker.CoreErrorExtraRefs(1), 0u) << "cycle " << cycle;
        broker.ClearLog();
    }

    EXPECT_EQ(broker.RegisterCallCount() - registrationsBefore, kCycles * kProvidedProcedures);
    EXPECT_EQ(broker.LiveErrorCount(), 0u);
    EXPECT_EQ(broker.LiveAtomCount(), 0u);
    EXPECT_EQ(broker.LiveBlockCount(), 0u);
    EXPECT_EQ(broker.MisuseCount(), 0u);
    EXPECT_EQ(engine.StaleReleases(), 0u);

    // Unloading after the last shut-down calls nothing of the host.
    broker.ForbidCalls(true);
    session.Plugin().Close();
    broker.ForbidCalls(false);
    EXPECT_EQ(broker.ForbiddenCallCount(), 0u);

    for (uint32_t profile : {profiles.process, profiles.output, profiles.alternate})
        EXPECT_EQ(host.ReleaseProfile(profile), 0);
    EXPECT_TRUE(engine.LiveHandles().empty());
}

}  // namespace
