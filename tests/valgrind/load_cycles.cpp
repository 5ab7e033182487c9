// Loads, starts, uses, shuts down and unloads the plug-in many times in one host process, as
// a host that opens and closes documents might. Each cycle builds one full overprint
// transform through the recording engine and applies it. Run under valgrind memcheck in CI:
// together with the checks below (every engine and broker reference back, nothing of the
// host called once the plug-in is shut down), it shows that a cycle leaves nothing behind.
//
//   load_cycles [cycles]     (default 200; exit code 0 when every check held)
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>

#include "host/broker/plugin_library.h"
#include "host/testing/test_broker.h"
#include "host/broker/tav_api.h"
#include "host/recording/recording_engine.h"
#include "stress/overprint_scene.h"
#include "tav/codes.h"

namespace {

using tavhost::RecordingEngine;
using tavhost::TestBroker;
using tavstress::HostEngine;
using tavstress::OverprintScene;
using tavstress::SceneProfiles;

class Checks {
public:
    void Expect(bool holds, unsigned cycle, const std::string& what) {
        if (holds) return;
        ++failures_;
        std::fprintf(stderr, "load_cycles: cycle %u: %s\n", cycle, what.c_str());
    }
    unsigned Failures() const { return failures_; }

private:
    unsigned failures_ = 0;
};

// One load of the plug-in from dlopen to dlclose.
void RunCycle(unsigned cycle, TestBroker& broker, const RecordingEngine& engine, const HostEngine& host,
              const SceneProfiles& profiles, Checks& checks) {
    const auto handlesBefore = engine.LiveHandles();
    tavhost::PluginLibrary plugin(TAV_PLUGIN_PATH);
    checks.Expect(plugin.GetVersion() == tav::kVersion, cycle, "TAVGetVersion");
    if (plugin.Initialize(broker.LookupProc()) != 1) {
        checks.Expect(false, cycle, "TAVInitialize did not answer 1");
        return;
    }
    tavhost::TavApi api;
    std::string missing;
    checks.Expect(api.Resolve(broker, &missing), cycle, "provided procedure missing: " + missing);
    if (!missing.empty()) return;

    {
        const OverprintScene scene(api, host, profiles, tavstress::SampleInks(4));
        checks.Expect(scene.Built(), cycle, "building the transform: " + scene.Failure());
        if (scene.Built()) {
            tavstress::PlanarImage source(scene.SourceChannels(), 16, 8);
            tavstress::PlanarImage destination(3, 16, 8);
            const auto from = source.Band(tav::kSpaceCMYK, 0, 8);
            const auto to = destination.Band(tav::kSpaceRGB, 0, 8);
            checks.Expect(api.TransformApply(scene.Transform(), &from.head, &to.head, 0, 0, 0, 0) == 0, cycle,
                          "Apply did not answer 0");
        }
    }
    checks.Expect(engine.LiveHandles() == handlesBefore, cycle, "engine references left after deleting everything");

    plugin.Terminate();
    checks.Expect(broker.CoreErrorExtraRefs(0) == 0 && broker.CoreErrorExtraRefs(1) == 0, cycle,
                  "core errors still referenced after TAVTerminate");

    broker.ForbidCalls(true);
    plugin.Close();
    broker.ForbidCalls(false);
    checks.Expect(broker.ForbiddenCallCount() == 0, cycle, "unloading called into the host");
    broker.ClearLog();
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned cycles = argc > 1 ? unsigned(std::strtoul(argv[1], nullptr, 10)) : 200;
    Checks checks;
    try {
        TestBroker broker;
        RecordingEngine engine;
        engine.RegisterWith(broker);
        HostEngine host;
        if (!host.Resolve(broker)) {
            std::fprintf(stderr, "load_cycles: the broker serves no colour engine\n");
            return 1;
        }
        const SceneProfiles profiles{host.ProfileFromCode(tav::FourCC("CMYK")),
                                     host.ProfileFromCode(tav::FourCC("sRGB")),
                                     host.ProfileFromCode(tav::FourCC("fLab"))};
        for (unsigned cycle = 0; cycle < cycles; ++cycle) {
            RunCycle(cycle, broker, engine, host, profiles, checks);
            engine.ClearCalls();
        }
        for (uint32_t profile : {profiles.process, profiles.output, profiles.alternate})
            checks.Expect(host.ReleaseProfile(profile) == 0, cycles, "giving back the host's own profile");
        checks.Expect(engine.LiveHandles().empty(), cycles, "engine handles alive at the end");
        checks.Expect(engine.StaleReleases() == 0, cycles, "a reference was given back twice");
        checks.Expect(broker.LiveErrorCount() == 0 && broker.LiveAtomCount() == 0 && broker.LiveBlockCount() == 0,
                      cycles, "broker errors, atoms or memory blocks left alive");
        checks.Expect(broker.MisuseCount() == 0, cycles, "the broker saw a freed, foreign or null handle");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "load_cycles: %s\n", error.what());
        return 1;
    }
    if (checks.Failures() != 0) return 1;
    std::printf("load_cycles: %u cycles, every check held\n", cycles);
    return 0;
}
