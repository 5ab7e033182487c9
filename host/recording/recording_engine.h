// A recording colour engine for tests: all 115 "TIZInterface2" procedures, profile and
// transform handles with real per-handle reference counts, a log of every call with its
// arguments, failure of any procedure on its k-th call, procedures left out on demand, and
// live-reference reports. It computes nothing colorimetric: ApplyTransform echoes the source
// bytes into the destination so that tests can trace where a colour came from.
//
// Engine procedures carry no context, so one recording engine is current per process: the
// one constructed last and not yet destroyed. All members are thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/broker/reference_broker.h"
#include "tav/codes.h"

namespace tavhost {

// One call of an engine procedure.
struct EngineCall {
    std::string method;           // e.g. "MakeColorTransform"
    std::vector<uint64_t> args;   // integer arguments in order; for an out-parameter, the handle it received (0 on failure)
    std::vector<uint8_t> bytes;   // data behind pointer arguments (ApplyTransform's source pixels,
                                  // MakeSpotMixerXYZ's 8 bytes, ApplyGeneral's two 1052-byte descriptors)
    double real = 0;              // MakeSpotMixerXYZ's solidity
    int32_t result = 0;
};

class RecordingEngine {
public:
    // Result of a failure injected with FailOnCall unless another is given.
    static constexpr int32_t kInjectedFailure = int32_t(tav::FourCC("fail"));
    // Result of a reference call on 0, an unknown or freed handle, or a handle of the other kind.
    static constexpr int32_t kBadReference = int32_t(tav::FourCC("bref"));

    RecordingEngine();
    ~RecordingEngine();
    RecordingEngine(const RecordingEngine&) = delete;
    RecordingEngine& operator=(const RecordingEngine&) = delete;
    static RecordingEngine* Current();

    // Leaves a method out of the registration; call before RegisterWith.
    void Omit(const std::string& method);
    // Registers the procedures under "TIZInterface2" with the broker.
    void RegisterWith(ReferenceBroker& broker) const;

    // The k-th call (1 = the next) of that method from now answers `result` and changes nothing.
    void FailOnCall(const std::string& method, uint32_t k, int32_t result = kInjectedFailure);
    // The k-th engine call from now, whatever its method, fails the same way.
    void FailOnAnyCall(uint32_t k, int32_t result = kInjectedFailure);
    void ClearFailures();

    std::vector<EngineCall> Calls() const;
    std::vector<std::string> CallNames() const;
    void ClearCalls();

    // References held on a handle; 0 for a freed or unknown one.
    uint32_t RefCount(uint32_t handle) const;
    // Live handles and their counts.
    std::map<uint32_t, uint32_t> LiveHandles() const;
    size_t LiveProfiles() const;
    size_t LiveTransforms() const;
    // UnReference calls on a handle that was already freed (a reference given back twice).
    uint32_t StaleReleases() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    friend struct RecordingProcs;
};

}  // namespace tavhost
