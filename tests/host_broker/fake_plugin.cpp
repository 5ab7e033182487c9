// A stand-in plug-in for the loader's tests. TAVInitialize registers one procedure through
// the broker and counts the starts of this load; TAVGetVersion reports that count, so a test
// can tell a fresh load from a library that stayed in memory. Built a second time without
// TAVTerminate to stand for a plug-in that lacks an export.
#include <cstdint>

#include "tav/host_broker.h"

namespace {

HostLookupProc gLookup = nullptr;
uint32_t gStarts = 0;

void Ping(void*) {}

}  // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT uint32_t TAVGetVersion(void) { return 0x00090000u + gStarts; }

FAKE_EXPORT int32_t TAVInitialize(HostLookupProc lookup) {
    gLookup = lookup;
    const auto registerProc = reinterpret_cast<KEBRegisterProcAddressProc>(
        lookup(keb::kBrokerInterface, keb::kRegisterProcAddress, keb::kRegisterProcAddress));
    if (registerProc == nullptr) return 0;
    ++gStarts;
    return registerProc("FakeInterface", "Ping", "FakePingProc", reinterpret_cast<void*>(&Ping)) != 0 ? 1 : 0;
}

#ifndef FAKE_PLUGIN_WITHOUT_TERMINATE
// Leaves a trace in the broker's log: a lookup of ("FakeInterface", "Terminate", "FakeTerminateProc").
FAKE_EXPORT void TAVTerminate(void) {
    if (gLookup != nullptr) gLookup("FakeInterface", "Terminate", "FakeTerminateProc");
    gLookup = nullptr;
}
#endif
