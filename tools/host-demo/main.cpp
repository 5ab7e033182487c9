// tav-host-demo PLUGIN.so: the smallest complete host. It offers the reference broker to the
// plug-in, prints the plug-in's version, starts it, lists the interfaces and procedures it
// registered, and shuts it down and unloads it. Exit status 0 on success, 1 when the plug-in
// cannot be loaded or started, 2 for a wrong command line.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "host/broker/plugin_library.h"
#include "host/broker/reference_broker.h"
#include "host/broker/tav_api.h"

namespace {

constexpr const char* kProgram = "tav-host-demo";

int Fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return 1;
}

std::string VersionText(uint32_t version) {
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u (0x%08x)", (version >> 16) & 0xffu, (version >> 8) & 0xffu,
                  version & 0xffu, version);
    return text;
}

// The interfaces the plug-in provides are the ones named "TAV...".
void ListProvidedInterfaces(const tavhost::ReferenceBroker& broker) {
    for (const std::string& interfaceName : broker.Interfaces()) {
        if (interfaceName.rfind("TAV", 0) != 0) continue;
        const auto procedures = broker.Procedures(interfaceName);
        std::printf("%s: %zu procedures\n", interfaceName.c_str(), procedures.size());
        for (const auto& [method, procType] : procedures) {
            std::printf("  %-26s %s\n", method.c_str(), procType.c_str());
        }
    }
}

int Run(const std::string& path) {
    tavhost::ReferenceBroker broker;
    tavhost::PluginLibrary plugin(path);
    std::printf("loaded %s, version %s\n", path.c_str(), VersionText(plugin.GetVersion()).c_str());

    if (plugin.Initialize(broker.LookupProc()) != 1) {
        plugin.Terminate();  // a failed start leaves the plug-in bound; let it give back what it holds
        return Fail("TAVInitialize failed for " + path);
    }
    std::printf("TAVInitialize succeeded\n");
    ListProvidedInterfaces(broker);

    tavhost::TavApi api;
    std::string missing;
    const bool resolved = api.Resolve(broker, &missing);

    plugin.Terminate();
    plugin.Close();
    std::printf("TAVTerminate done, plug-in unloaded\n");
    if (!resolved) return Fail("the plug-in did not register " + missing);
    std::printf("all provided procedures resolved by name\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PLUGIN.so\n", kProgram);
        return 2;
    }
    try {
        return Run(argv[1]);
    } catch (const tavhost::PluginLoadError& error) {
        return Fail(error.what());
    } catch (const std::exception& error) {
        return Fail(std::string("unexpected failure: ") + error.what());
    }
}
