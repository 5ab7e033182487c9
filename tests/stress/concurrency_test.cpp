// The library on many host threads at once, after the colour engine has been started (until
// then its process-wide state is unprotected). Apply calls on one shared transform, each on
// its own band of one image, overlap with threads that build and delete their own spot
// colours, tables, profiles and transforms. Run under ThreadSanitizer in CI. With the
// recording engine the checks also catch descriptors of one call reaching the engine with
// another call's contents; the recording engine serialises its calls, so the same is done
// again on the LittleCMS engine, whose Apply runs without a lock, and the bands' pixels are
// compared with one whole-image Apply.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <latch>
#include <thread>
#include <vector>

#include "host/lcms/lcms_engine.h"
#include "host/recording/recording_engine.h"
#include "stress/overprint_scene.h"
#include "support/plugin_session.h"
#include "support/test_files.h"
#include "tav/codes.h"
#include "tav/records.h"

namespace {

using tavhost::RecordingEngine;
using tavstress::HostEngine;
using tavstress::OverprintScene;
using tavstress::PlanarImage;
using tavstress::SceneProfiles;
using tavtest::PluginSession;

constexpr uint32_t kApplyThreads = 8;
constexpr uint32_t kBuildThreads = 4;
constexpr uint32_t kAppliesPerThread = 400;
constexpr uint32_t kBuildsPerThread = 60;
constexpr uint32_t kWidth = 32;
constexpr uint32_t kBandRows = 4;
constexpr uint32_t kSharedInks = 3;

// The source and destination descriptors as the engine received them in one ApplyGeneral.
struct ReceivedApply {
    uint32_t transform;
    uint32_t pass1;
    EngineBufferDescriptor source;
    EngineBufferDescriptor destination;
};

std::vector<ReceivedApply> ReceivedApplies(const RecordingEngine& engine) {
    std::vector<ReceivedApply> applies;
    for (const tavhost::EngineCall& call : engine.Calls()) {
        if (call.method != "ApplyGeneral" || call.bytes.size() != 2 * sizeof(EngineBufferDescriptor)) continue;
        ReceivedApply apply{uint32_t(call.args[0]), uint32_t(call.args[1]), {}, {}};
        std::memcpy(&apply.source, call.bytes.data(), sizeof apply.source);
        std::memcpy(&apply.destination, call.bytes.data() + sizeof apply.source, sizeof apply.destination);
        applies.push_back(apply);
    }
    return applies;
}

// A host thread's own work: its objects are built, read, copied and deleted, none shared.
uint32_t BuildAndDeleteOwnObjects(const tavhost::TavApi& api, const HostEngine& host, const SceneProfiles& profiles,
                                  uint32_t thread) {
    uint32_t failures = 0;
    for (uint32_t round = 0; round < kBuildsPerThread; ++round) {
        OverprintScene scene(api, host, profiles, tavstress::SampleInks(1 + (thread + round) % 4));
        if (!scene.Built()) ++failures;

        void* table = api.NewTable();
        api.TableSetBaseSpace(table, tav::kSpaceCMYK);
        uint8_t bytes[1024];
        for (uint32_t i = 0; i < sizeof bytes; ++i) bytes[i] = uint8_t(i + thread);
        uint8_t back[1024] = {};
        if (api.TableSetIndexTable(table, bytes) != 1024 || api.TableGetIndexTable(table, back) != 1024 ||
            std::memcmp(bytes, back, sizeof bytes) != 0)
            ++failures;

        void* spot = api.NewSpotColor();
        api.SpotSetName(spot, "Thread ink", nullptr);
        api.SpotSetIndexTable(spot, table);
        void* copy = api.CopySpotColor(spot);
        api.AssignSpotColor(spot, copy);
        char name[512];
        char16_t wide[512];
        api.SpotGetName(copy, name, wide);
        if (std::strcmp(name, "Thread ink") != 0 || wide[0] != u'T') ++failures;

        void* profile = api.NewProfile();
        api.ProfileSetType(profile, tav::kProfileSpot);
        if (api.IsValidProfile(&profile) != 1) ++failures;
        const int32_t any = 0;
        void* const spots[] = {spot, copy};
        if (api.ProfileMake(profile, &any, spots, 2) != 0 || api.ProfileGetSpotCount(profile) != 2) ++failures;

        api.DeleteProfile(profile);
        api.DeleteSpotColor(copy);
        api.DeleteSpotColor(spot);
        api.DeleteTable(table);
    }
    return failures;
}

TEST(Concurrency, BandsAppliedFromEightThreadsWhileOtherThreadsBuildTheirOwnObjects) {
    PluginSession session;
    RecordingEngine engine;
    engine.RegisterWith(session.Broker());
    ASSERT_EQ(session.Start(), 1);
    const tavhost::TavApi& api = session.Api();
    HostEngine host;
    ASSERT_TRUE(host.Resolve(session.Broker()));
    const SceneProfiles profiles{host.ProfileFromCode(tav::FourCC("CMYK")), host.ProfileFromCode(tav::FourCC("sRGB")),
                                 host.ProfileFromCode(tav::FourCC("fLab"))};

    {
        // Building the shared transform starts the colour engine, and one IsValidProfile
        // fills the library's table of its own profile interface: both before any thread.
        OverprintScene shared(api, host, profiles, tavstress::SampleInks(kSharedInks));
        ASSERT_TRUE(shared.Built()) << shared.Failure();
        void* probe = api.NewProfile();
        ASSERT_EQ(api.IsValidProfile(&probe), 0);
        api.DeleteProfile(probe);
        const uint32_t transform = shared.EngineTransform();
        engine.ClearCalls();

        PlanarImage source(shared.SourceChannels(), kWidth, kApplyThreads * kBandRows);
        PlanarImage destination(3, kWidth, kApplyThreads * kBandRows);

        std::atomic<uint32_t> applyFailures{0};
        std::atomic<uint32_t> buildFailures{0};
        std::vector<std::thread> threads;
        std::latch allStarted(kApplyThreads + kBuildThreads);  // so that the threads' work overlaps
        for (uint32_t band = 0; band < kApplyThreads; ++band) {
            threads.emplace_back([&, band] {
                const auto from = source.Band(tav::kSpaceCMYK, band * kBandRows, kBandRows);
                const auto to = destination.Band(tav::kSpaceRGB, band * kBandRows, kBandRows);
                allStarted.arrive_and_wait();
                for (uint32_t i = 0; i < kAppliesPerThread; ++i)
                    if (api.TransformApply(shared.Transform(), &from.head, &to.head, band, i, 0, 0) != 0)
                        ++applyFailures;
            });
        }
        for (uint32_t t = 0; t < kBuildThreads; ++t)
            threads.emplace_back([&, t] {
                allStarted.arrive_and_wait();
                buildFailures += BuildAndDeleteOwnObjects(api, host, profiles, t);
            });
        for (std::thread& thread : threads) thread.join();

        EXPECT_EQ(applyFailures.load(), 0u);
        EXPECT_EQ(buildFailures.load(), 0u);
        // Every Apply gave back the reference it took: the object's own is the only one left.
        EXPECT_EQ(engine.RefCount(transform), 1u);

        // Each call reached the engine with its own band, unmixed: pass1 names the band, and
        // both descriptors must describe exactly that band.
        std::vector<uint32_t> perBand(kApplyThreads, 0);
        for (const ReceivedApply& apply : ReceivedApplies(engine)) {
            if (apply.transform != transform) continue;
            ASSERT_LT(apply.pass1, kApplyThreads);
            ++perBand[apply.pass1];
            const auto from = source.Band(tav::kSpaceCMYK, apply.pass1 * kBandRows, kBandRows);
            const auto to = destination.Band(tav::kSpaceRGB, apply.pass1 * kBandRows, kBandRows);
            EXPECT_EQ(apply.source.channelCount, shared.SourceChannels());
            EXPECT_EQ(std::memcmp(apply.source.header, from.head.header, sizeof from.head.header), 0);
            EXPECT_EQ(std::memcmp(apply.source.channels, from.channels,
                                  sizeof(TAVChannelEntry) * shared.SourceChannels()),
                      0)
                << "source of band " << apply.pass1 << " arrived with other contents";
            EXPECT_EQ(apply.destination.channelCount, 3u);
            EXPECT_EQ(std::memcmp(apply.destination.channels, to.channels, sizeof(TAVChannelEntry) * 3), 0)
                << "destination of band " << apply.pass1 << " arrived with other contents";
        }
        EXPECT_EQ(perBand, std::vector<uint32_t>(kApplyThreads, kAppliesPerThread));
    }

    for (uint32_t profile : {profiles.process, profiles.output, profiles.alternate})
        EXPECT_EQ(host.ReleaseProfile(profile), 0);
    EXPECT_TRUE(engine.LiveHandles().empty());
    EXPECT_EQ(engine.StaleReleases(), 0u);
}

using tavtest::ReadFile;

std::vector<tavstress::SpotInk> LabInks() {
    return {{"Warm Red", 0.9, tav::kSpaceLab, {52.0f, 68.0f, 48.0f}},
            {"Reflex Blue", 1.0, tav::kSpaceLab, {24.0f, 20.0f, -62.0f}}};
}

TEST(Concurrency, BandsConvertedFromEightThreadsOnTheLittleCmsEngineMatchOneWholeImageApply) {
    PluginSession session;
    tavhost::LcmsEngine engine;
    engine.RegisterWith(session.Broker());
    ASSERT_EQ(session.Start(), 1);
    const tavhost::TavApi& api = session.Api();
    HostEngine host;
    ASSERT_TRUE(host.Resolve(session.Broker()));
    const std::vector<uint8_t> cmykProfile = ReadFile(tavtest::kPressProfilePath);
    ASSERT_FALSE(cmykProfile.empty()) << "cannot read " << tavtest::kPressProfilePath;
    const SceneProfiles profiles{host.ProfileFromBytes(cmykProfile), host.ProfileFromCode(tav::FourCC("sRGB")),
                                 host.ProfileFromCode(tav::FourCC("fLab"))};
    ASSERT_NE(profiles.process, 0u);
    ASSERT_NE(profiles.output, 0u);
    ASSERT_NE(profiles.alternate, 0u);
    const auto hostHandles = engine.LiveHandles();

    {
        OverprintScene shared(api, host, profiles, LabInks());
        ASSERT_TRUE(shared.Built()) << shared.Failure();
        PlanarImage source(shared.SourceChannels(), kWidth, kApplyThreads * kBandRows);
        PlanarImage banded(3, kWidth, kApplyThreads * kBandRows);
        PlanarImage whole(3, kWidth, kApplyThreads * kBandRows);
        // Different starting contents, so that equal results mean every sample was written.
        banded.Fill(0x00);
        whole.Fill(0xff);

        // The threads start together, so the transform's first use (which compiles it in the
        // engine) happens on several at once, as in a host that splits its first image.
        std::atomic<uint32_t> applyFailures{0};
        std::atomic<uint32_t> buildFailures{0};
        std::latch allStarted(kApplyThreads + 2);
        std::vector<std::thread> threads;
        for (uint32_t band = 0; band < kApplyThreads; ++band) {
            threads.emplace_back([&, band] {
                const auto from = source.Band(tav::kSpaceCMYK, band * kBandRows, kBandRows);
                const auto to = banded.Band(tav::kSpaceRGB, band * kBandRows, kBandRows);
                allStarted.arrive_and_wait();
                for (uint32_t i = 0; i < 20; ++i)
                    if (api.TransformApply(shared.Transform(), &from.head, &to.head, 0, 0, 0, 0) != 0) ++applyFailures;
            });
        }
        for (uint32_t t = 0; t < 2; ++t) {
            threads.emplace_back([&] {
                allStarted.arrive_and_wait();
                for (uint32_t round = 0; round < 4; ++round) {
                    const OverprintScene own(api, host, profiles, LabInks());
                    if (!own.Built()) ++buildFailures;
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(applyFailures.load(), 0u);
        EXPECT_EQ(buildFailures.load(), 0u);

        const auto from = source.Band(tav::kSpaceCMYK, 0, source.Rows());
        const auto to = whole.Band(tav::kSpaceRGB, 0, whole.Rows());
        ASSERT_EQ(api.TransformApply(shared.Transform(), &from.head, &to.head, 0, 0, 0, 0), 0u);
        for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(banded.PlaneBytes(c), whole.PlaneBytes(c)) << "output channel " << c;
    }
    EXPECT_EQ(engine.LiveHandles(), hostHandles);
    for (uint32_t profile : {profiles.process, profiles.output, profiles.alternate})
        EXPECT_EQ(host.ReleaseProfile(profile), 0);
    EXPECT_TRUE(engine.LiveHandles().empty());
}

}  // namespace
