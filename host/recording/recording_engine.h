// A recording colour engine for tests: all 115 "TIZInterface2" procedures, profile and
// transform handles with real per-handle reference counts, a log of every call with its
// arguments, failure of any procedure on its k-th call, procedures left out on demand, and
// live-reference reports. It computes nothing colorimetric: ApplyTransform echoes the source
// bytes into the destination so that tests can trace where a colour came from.
//
// Engine procedures carry no context, so one recording engine is current per process: the
// one constructed last and not yet destroyed. All members are thread-safe.
//
// Handles. Profiles and transforms share one counter starting at 1; a number is never handed
// out twice. A creating call (ProfileFromCode, MakeBufferProfile, MakeColorTransform,
// ConcatTransforms, MergeTransforms, MakeSpotMixerXYZ, MakeNullWhiteXYZ) answers 0 and writes
// a new handle with one reference. Every handle it takes as input must be a live handle of
// the right kind (profiles for MakeColorTransform's source and destination and for
// MakeSpotMixerXYZ's tint profile, transforms otherwise), or it answers kBadReference and
// creates nothing. Reference*/UnReference* add or drop one reference, freeing the handle at
// zero; on 0, an unknown or freed handle, or one of the other kind they answer kBadReference
// and change nothing. ProfileFromCode accepts any code and MakeBufferProfile any bytes:
// the log says what was asked for. ApplyTransform and ApplyGeneral need a live transform.
//
// ApplyTransform's echo. Per pixel, the source has S bytes and the destination U units
// ("cmyw" S = U = 4 bytes, "g8k0" 1, "rgb " 3, "lab " 3; "PXYZ" 8 bytes as U = 4 native
// 16-bit words). Destination unit j is source byte j of the same pixel for j < S, else 0;
// in a "PXYZ" destination that byte is scaled by 257 (so 0xff gives 0xffff). A "PXYZ"
// source is read as its 8 raw bytes. An unknown packing answers kBadPacking, nothing written.
// ApplyGeneral checks the transform handle only and writes nothing.
//
// The log. Each call becomes one EngineCall with its integer arguments in order (pointers
// left out, signed values sign-extended, an out-parameter replaced by the handle written to
// it or 0), the data behind its pointers in `bytes`, and its result:
//   ProfileFromCode       args {out, code}
//   MakeBufferProfile     args {out, byteCount}                     bytes: the ICC data
//   Reference*/UnReference*  args {handle}
//   MakeColorTransform    args {out, source, destination, intent, zero}
//   ApplyTransform        args {transform, pixelCount, sourcePacking, destPacking, zero}
//                         bytes: the source pixels (empty for an unknown source packing)
//   ApplyGeneral          args {transform, pass1, pass2, zero}      bytes: both 1052-byte descriptors
//   ConcatTransforms      args {out, first, second}
//   MergeTransforms       args {out, base, mixer, zero}
//   MakeSpotMixerXYZ      args {out, tintProfile}   bytes: the 4 words as in memory; real: solidity
//   MakeNullWhiteXYZ      args {out}
//   the other 102         no args (they take none here; the plug-in never calls them)
//
// Failures, in this order: an injected failure (see FailOnCall) answers its result; then a
// null pointer that the call needs answers kNullPointer; then the checks above. A failing
// call creates and changes nothing and writes nothing through its pointers, but is logged.
// With no current engine a procedure answers kNoEngine and logs nothing.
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
    // Result of the 102 procedures that the plug-in never calls.
    static constexpr int32_t kUnimplemented = int32_t(tav::FourCC("unim"));
    // Result of ApplyTransform with a packing it does not know.
    static constexpr int32_t kBadPacking = int32_t(tav::FourCC("bpak"));
    // Result of a call given a null out-parameter, or null data where there is data to read or write.
    static constexpr int32_t kNullPointer = int32_t(tav::FourCC("nptr"));
    // Result of any procedure while no recording engine is current.
    static constexpr int32_t kNoEngine = int32_t(tav::FourCC("gone"));

    RecordingEngine();
    ~RecordingEngine();
    RecordingEngine(const RecordingEngine&) = delete;
    RecordingEngine& operator=(const RecordingEngine&) = delete;
    static RecordingEngine* Current();

    // Leaves a method out of the registration; call before RegisterWith.
    void Omit(const std::string& method);
    // Registers the procedures under "TIZInterface2" with the broker.
    void RegisterWith(ReferenceBroker& broker) const;
    // The procedure of a slot (see tav/colour_engine.h), omitted or not; null past the last slot.
    // Procedures route to Current(), not to this instance.
    static void* Procedure(unsigned slot);
    template <class Proc>
    static Proc ProcedureAs(unsigned slot) {
        return reinterpret_cast<Proc>(Procedure(slot));
    }
    template <class Proc>
    static Proc ProcedureAs(TAVProcedureSlot<Proc> slot) {
        return ProcedureAs<Proc>(slot.index);
    }

    // The k-th call (1 = the next) of that method from now answers `result` and changes nothing.
    // k = 0 arms nothing.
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
