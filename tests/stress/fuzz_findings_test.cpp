// Faults the fuzzers found, each replayed as the short host program that shows it. The raw
// crash inputs are kept in fuzz/regressions; these run in every build, the sanitizer
// builds included.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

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

// A spot ink whose alternate space is XYZ: its solid colour goes to the engine packed as
// "PXYZ", one pixel of four 16-bit words, i.e. 8 bytes, which the engine reads in full. The
// solid colour must lie in storage at least that large; AddressSanitizer reports a stack
// overflow when it is only the 4 bytes that hold the other spaces' solid colours
// (fuzz/regressions/host_calls_fuzzer/xyz-spot-solid-colour-overread).
TEST(FuzzFindings, XyzSpotHandsTheEngineAWholePixelOfItsSolidColour) {
    PluginSession session;
    RecordingEngine engine;
    engine.RegisterWith(session.Broker());
    ASSERT_EQ(session.Start(), 1);
    HostEngine host;
    ASSERT_TRUE(host.Resolve(session.Broker()));
    const SceneProfiles profiles{host.ProfileFromCode(tav::FourCC("CMYK")), host.ProfileFromCode(tav::FourCC("sRGB")),
                                 host.ProfileFromCode(tav::FourCC("fXYZ"))};
    {
        // The ramp ends at 255 x component + 0.5, truncated: 128, 64, 255.
        const OverprintScene scene(session.Api(), host, profiles, {{"Gold", 0.8, tav::kSpaceXYZ, {0.5f, 0.25f, 1.0f}}});
        ASSERT_TRUE(scene.Built()) << scene.Failure();
    }
    std::vector<tavhost::EngineCall> solidConversions;
    for (const tavhost::EngineCall& call : engine.Calls())
        if (call.method == "ApplyTransform") solidConversions.push_back(call);
    ASSERT_EQ(solidConversions.size(), 1u);
    const tavhost::EngineCall& conversion = solidConversions.front();
    EXPECT_EQ(conversion.args[1], 1u);  // one pixel
    EXPECT_EQ(conversion.args[2], tav::kPackingXYZ);
    ASSERT_EQ(conversion.bytes.size(), 8u);
    // The ramp's bytes 128, 64, 255 (value x 255) reach the engine as PXYZ words (value x 32768).
    uint16_t words[4];
    std::memcpy(words, conversion.bytes.data(), sizeof(words));
    EXPECT_EQ(std::vector<uint16_t>(words, words + 4), (std::vector<uint16_t>{16448, 8224, 32768, 0}));

    for (uint32_t profile : {profiles.process, profiles.output, profiles.alternate})
        EXPECT_EQ(host.ReleaseProfile(profile), 0);
    EXPECT_TRUE(engine.LiveHandles().empty());
}

}  // namespace
