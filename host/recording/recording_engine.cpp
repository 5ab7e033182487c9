// The recording colour engine: handle table, call log, failure injection and the 115
// "TIZInterface2" procedures that route to the current instance.
#include "host/recording/recording_engine.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "tav/colour_engine.h"
#include "tav/records.h"

namespace tavhost {

namespace {

// Both kinds draw their numbers from one sequence, so a handle's kind has to be checked and not
// just its number.
enum class HandleKind { Profile, Transform };

struct HandleRecord {
    HandleKind kind;
    uint32_t refs;  // 0 once freed; the record stays so that the number is never handed out again
};

// A failure armed by FailOnCall (one method) or FailOnAnyCall (empty method).
struct PendingFailure {
    std::string method;
    uint32_t remaining;  // calls to go, this one included
    int32_t result;
};

// How ApplyTransform reads or writes one pixel of a packing.
struct PackingLayout {
    uint32_t bytesPerPixel;
    uint32_t units;      // channel values per pixel
    bool sixteenBit;     // units are native 16-bit words
};

// The sizes agree as bytesPerPixel = units times the unit's size: XYZ is four 16-bit words, 8
// bytes. A packing not listed gives nullopt, which ApplyTransform answers with kBadPacking.
std::optional<PackingLayout> LayoutOf(uint32_t packing) {
    switch (packing) {
        case tav::kPackingCMYK: return PackingLayout{4, 4, false};
        case tav::kPackingGray: return PackingLayout{1, 1, false};
        case tav::kPackingRGB: return PackingLayout{3, 3, false};
        case tav::kPackingLab: return PackingLayout{3, 3, false};
        case tav::kPackingXYZ: return PackingLayout{8, 4, true};
        default: return std::nullopt;
    }
}

// Copies source bytes by position, without any colour conversion, so a test can predict the
// output. Units beyond the source's bytes become 0: a gray pixel of 90 written as RGB gives 90, 0,
// 0.
void EchoPixels(const uint8_t* source, const PackingLayout& from, uint8_t* destination, const PackingLayout& to,
                uint32_t pixelCount) {
    for (uint32_t pixel = 0; pixel < pixelCount; ++pixel) {
        // Widened to size_t first, because a 32-bit product would wrap at 2^29 pixels of 8 bytes.
        const uint8_t* in = source + size_t(pixel) * from.bytesPerPixel;
        uint8_t* out = destination + size_t(pixel) * to.bytesPerPixel;
        for (uint32_t unit = 0; unit < to.units; ++unit) {
            const uint8_t value = unit < from.bytesPerPixel ? in[unit] : 0;
            if (to.sixteenBit) {
                // Times 257 repeats the byte in both halves of the word, so 255 becomes 65535 and
                // 200 becomes 51400. The memcpy stores it without asking the destination to be
                // aligned.
                const uint16_t word = uint16_t(value * 257u);
                std::memcpy(out + 2 * unit, &word, sizeof word);
            } else {
                out[unit] = value;
            }
        }
    }
}

// Takes a copy, so the log keeps what the caller passed even if the buffer changes later. The data
// must be readable for `count` bytes; callers test for null first.
std::vector<uint8_t> BytesAt(const void* data, size_t count) {
    const auto* begin = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(begin, begin + count);
}

// Sign-extends into the log's 64-bit argument: -1 is logged with all 64 bits set, and casting back
// to int32_t recovers it.
uint64_t Signed(int32_t value) { return uint64_t(int64_t(value)); }

// Guards the current-instance pointer. A procedure holds it for its whole call, so an engine
// cannot be destroyed under a call in flight.
std::mutex gCurrentMutex;
// Not owned. The engine constructed last sets it, and while it is null the procedures return
// kNoEngine.
RecordingEngine* gCurrent = nullptr;

}  // namespace

// Everything an engine remembers, guarded by its one mutex. The member functions do not lock;
// their caller must already hold the mutex, which is not recursive.
struct RecordingEngine::State {
    mutable std::mutex mutex;
    std::set<std::string> omitted;
    std::vector<PendingFailure> failures;
    std::vector<EngineCall> calls;
    std::map<uint32_t, HandleRecord> handles;
    // Starting at 1 leaves 0 free to mean "no handle" in the log entry of a creating call that
    // failed.
    uint32_t nextHandle = 1;
    // Releases attempted on handles whose count had already reached 0.
    uint32_t staleReleases = 0;

    // Counts this call against every armed failure; the result of one that falls due, if any.
    std::optional<int32_t> TakeInjectedFailure(const std::string& method) {
        std::optional<int32_t> due;
        for (auto it = failures.begin(); it != failures.end();) {
            // A failure armed for another method is left untouched, so its countdown sees only
            // calls of its own method; an empty method matches whatever is called.
            if (!it->method.empty() && it->method != method) {
                ++it;
                continue;
            }
            // The count is at least 1 here, since the arming functions refuse 0; a 0 would wrap
            // round and practically never fall due.
            if (--it->remaining == 0) {
                // When several fall due on the same call, the one armed first supplies the result
                // and the rest are used up with it.
                if (!due) due = it->result;
                it = failures.erase(it);
            } else {
                ++it;
            }
        }
        return due;
    }

    // A live handle of the other kind fails too, so a profile passed as a transform is refused
    // like an unknown number.
    bool IsLive(uint32_t handle, HandleKind kind) const {
        const auto it = handles.find(handle);
        return it != handles.end() && it->second.refs > 0 && it->second.kind == kind;
    }

    // The creator holds the first reference, so one UnReference frees a handle that was never
    // referenced again.
    uint32_t NewHandle(HandleKind kind) {
        const uint32_t handle = nextHandle++;
        handles[handle] = HandleRecord{kind, 1};
        return handle;
    }

    // A freed handle cannot be revived: its record still exists, but a count of 0 is not live.
    int32_t Reference(uint32_t handle, HandleKind kind) {
        if (!IsLive(handle, kind)) return kBadReference;
        ++handles[handle].refs;
        return 0;
    }

    int32_t UnReference(uint32_t handle, HandleKind kind) {
        const auto it = handles.find(handle);
        // Tested before the kind and liveness check, which would otherwise return first. A number
        // that was never handed out is refused below without being counted as stale.
        if (it != handles.end() && it->second.refs == 0) ++staleReleases;
        if (!IsLive(handle, kind)) return kBadReference;
        --it->second.refs;
        return 0;
    }

    // Counts handles, not references: a profile with three references adds one.
    size_t CountLive(HandleKind kind) const {
        size_t count = 0;
        for (const auto& [handle, record] : handles)
            if (record.refs > 0 && record.kind == kind) ++count;
        return count;
    }
};

// The engine procedures. Each one builds its log entry, then runs through Run, which finds the
// current engine, applies an injected failure or the procedure's own work, and logs the call.
struct RecordingProcs {
    template <class Work>
    static int32_t Run(EngineCall call, Work work) {
        // Lock order is the current-instance mutex, then the engine's own. Work passed in runs
        // under both, so it must not call the engine's public methods, which lock one of them
        // again.
        std::lock_guard current(gCurrentMutex);
        // With no engine there is no log either, so such a call leaves no trace beyond its result.
        if (!gCurrent) return RecordingEngine::kNoEngine;
        RecordingEngine::State& state = *gCurrent->state_;
        std::lock_guard lock(state.mutex);
        // An injected failure replaces the work entirely: no handle is made, no count changes and
        // no output is written, but the call is still logged with the injected result.
        if (const auto injected = state.TakeInjectedFailure(call.method))
            call.result = *injected;
        else
            call.result = work(state, call);
        // Read out before the entry is moved into the log.
        const int32_t result = call.result;
        state.calls.push_back(std::move(call));
        return result;
    }

    template <class Proc>
    static EngineCall Call(TAVProcedureSlot<Proc> slot, std::vector<uint64_t> args) {
        return Call(slot.index, std::move(args));
    }
    // The slot indexes the method table directly, so it must be below tiz::kMethodCount.
    static EngineCall Call(unsigned slot, std::vector<uint64_t> args) {
        EngineCall call;
        call.method = tiz::kMethods[slot].method;
        call.args = std::move(args);
        return call;
    }

    // A creating call: checks its inputs, then writes a new handle of `kind` to out and to args[0].
    template <class CheckInputs>
    static int32_t Create(EngineCall call, uint32_t* out, HandleKind kind, CheckInputs checkInputs) {
        // Capturing by reference is sound because Run calls the work before it returns.
        return Run(std::move(call), [&](RecordingEngine::State& state, EngineCall& logged) {
            if (!out) return RecordingEngine::kNullPointer;
            // Any nonzero code ends the call before a handle is made, leaving *out as it was and
            // the logged args[0] at its placeholder 0.
            if (const int32_t bad = checkInputs(state)) return bad;
            *out = state.NewHandle(kind);
            logged.args[0] = *out;
            return int32_t(0);
        });
    }
    static int32_t NoInputs(const RecordingEngine::State&) { return 0; }
    // Stops at the first handle that is not live or is of the wrong kind. It takes no references,
    // so making a transform leaves the counts of its inputs unchanged.
    static int32_t Inputs(const RecordingEngine::State& state,
                          std::initializer_list<std::pair<uint32_t, HandleKind>> inputs) {
        for (const auto& [handle, kind] : inputs)
            if (!state.IsLive(handle, kind)) return RecordingEngine::kBadReference;
        return 0;
    }

    static int32_t ProfileFromCode(uint32_t* outProfile, uint32_t code) {
        return Create(Call(tiz::kProfileFromCode, {0, code}), outProfile, HandleKind::Profile, NoInputs);
    }

    // The bytes are logged but not parsed, so any content yields a profile. A null pointer is
    // refused only with a nonzero byte count; null with 0 bytes succeeds.
    static int32_t MakeBufferProfile(uint32_t* outProfile, const void* iccBytes, uint32_t byteCount) {
        EngineCall call = Call(tiz::kMakeBufferProfile, {0, byteCount});
        if (iccBytes) call.bytes = BytesAt(iccBytes, byteCount);
        return Create(std::move(call), outProfile, HandleKind::Profile, [&](const RecordingEngine::State&) {
            return !iccBytes && byteCount > 0 ? RecordingEngine::kNullPointer : 0;
        });
    }

    static int32_t ReferenceProfile(uint32_t profile) {
        return Run(Call(tiz::kReferenceProfile, {profile}),
                   [&](RecordingEngine::State& state, EngineCall&) { return state.Reference(profile, HandleKind::Profile); });
    }

    static int32_t UnReferenceProfile(uint32_t profile) {
        return Run(Call(tiz::kUnReferenceProfile, {profile}), [&](RecordingEngine::State& state, EngineCall&) {
            return state.UnReference(profile, HandleKind::Profile);
        });
    }

    static int32_t MakeColorTransform(uint32_t* outTransform, uint32_t source, uint32_t destination, int32_t intent,
                                      int32_t zero) {
        return Create(Call(tiz::kMakeColorTransform, {0, source, destination, Signed(intent), Signed(zero)}),
                      outTransform, HandleKind::Transform, [&](const RecordingEngine::State& state) {
                          // Each handle is checked separately, so the same profile may serve as
                          // source and destination.
                          return Inputs(state, {{source, HandleKind::Profile}, {destination, HandleKind::Profile}});
                      });
    }

    static int32_t ReferenceTransform(uint32_t transform) {
        return Run(Call(tiz::kReferenceTransform, {transform}), [&](RecordingEngine::State& state, EngineCall&) {
            return state.Reference(transform, HandleKind::Transform);
        });
    }

    static int32_t UnReferenceTransform(uint32_t transform) {
        return Run(Call(tiz::kUnReferenceTransform, {transform}), [&](RecordingEngine::State& state, EngineCall&) {
            return state.UnReference(transform, HandleKind::Transform);
        });
    }

    // Logs the source pixels, then echoes them to the destination. The layouts are looked up first
    // because the number of bytes to log depends on the source packing.
    static int32_t ApplyTransform(uint32_t transform, const void* sourcePixels, void* destPixels, uint32_t pixelCount,
                                  uint32_t sourcePacking, uint32_t destPacking, int32_t zero) {
        const auto from = LayoutOf(sourcePacking);
        const auto to = LayoutOf(destPacking);
        EngineCall call =
            Call(tiz::kApplyTransform, {transform, pixelCount, sourcePacking, destPacking, Signed(zero)});
        // Copied before the checks in the work below, so a call refused for its handle or
        // destination packing still logs its source pixels.
        if (from && sourcePixels) call.bytes = BytesAt(sourcePixels, size_t(pixelCount) * from->bytesPerPixel);
        return Run(std::move(call), [&](RecordingEngine::State& state, EngineCall&) {
            // The first failing check decides the result: pointers, then handle, then packings.
            // With 0 pixels null pointers pass, but the handle and packings must still be good.
            if (pixelCount > 0 && (!sourcePixels || !destPixels)) return RecordingEngine::kNullPointer;
            if (!state.IsLive(transform, HandleKind::Transform)) return RecordingEngine::kBadReference;
            if (!from || !to) return RecordingEngine::kBadPacking;
            EchoPixels(static_cast<const uint8_t*>(sourcePixels), *from, static_cast<uint8_t*>(destPixels), *to,
                       pixelCount);
            return int32_t(0);
        });
    }

    // Logs the two descriptors as raw bytes, source first, each the size of the struct. Only the
    // descriptors are read; no pixels are produced, and success means just that the handle is
    // live.
    static int32_t ApplyGeneral(uint32_t transform, const EngineBufferDescriptor* source,
                                const EngineBufferDescriptor* destination, uint32_t pass1, uint32_t pass2,
                                int32_t zero) {
        EngineCall call = Call(tiz::kApplyGeneral, {transform, pass1, pass2, Signed(zero)});
        // With either one null nothing is copied, and the work then answers kNullPointer.
        if (source && destination) {
            call.bytes = BytesAt(source, sizeof *source);
            const auto* end = reinterpret_cast<const uint8_t*>(destination);
            call.bytes.insert(call.bytes.end(), end, end + sizeof *destination);
        }
        return Run(std::move(call), [&](RecordingEngine::State& state, EngineCall&) {
            if (!source || !destination) return RecordingEngine::kNullPointer;
            return state.IsLive(transform, HandleKind::Transform) ? 0 : RecordingEngine::kBadReference;
        });
    }

    static int32_t ConcatTransforms(uint32_t* outTransform, uint32_t first, uint32_t second) {
        return Create(Call(tiz::kConcatTransforms, {0, first, second}), outTransform, HandleKind::Transform,
                      [&](const RecordingEngine::State& state) {
                          return Inputs(state, {{first, HandleKind::Transform}, {second, HandleKind::Transform}});
                      });
    }

    // Only the handles are checked: `base` and `mixer` are any two live transforms, and nothing
    // about how they were made is compared.
    static int32_t MergeTransforms(uint32_t* outTransform, uint32_t base, uint32_t mixer, int32_t zero) {
        return Create(Call(tiz::kMergeTransforms, {0, base, mixer, Signed(zero)}), outTransform,
                      HandleKind::Transform, [&](const RecordingEngine::State& state) {
                          return Inputs(state, {{base, HandleKind::Transform}, {mixer, HandleKind::Transform}});
                      });
    }

    static int32_t MakeSpotMixerXYZ(uint32_t* outTransform, const uint16_t solidXYZ[4], double solidity,
                                    uint32_t tintProfile) {
        EngineCall call = Call(tiz::kMakeSpotMixerXYZ, {0, tintProfile});
        // The array parameter is really a pointer, so its size has to be spelled out as four
        // words.
        if (solidXYZ) call.bytes = BytesAt(solidXYZ, 4 * sizeof(uint16_t));
        // The solidity is a double and goes into its own field, since args holds integers only.
        call.real = solidity;
        return Create(std::move(call), outTransform, HandleKind::Transform, [&](const RecordingEngine::State& state) {
            if (!solidXYZ) return RecordingEngine::kNullPointer;
            return Inputs(state, {{tintProfile, HandleKind::Profile}});
        });
    }

    static int32_t MakeNullWhiteXYZ(uint32_t* outTransform) {
        return Create(Call(tiz::kMakeNullWhiteXYZ, {0}), outTransform, HandleKind::Transform, NoInputs);
    }

    // Stands in a slot that the plug-in acquires but never calls.
    template <unsigned Slot>
    static int32_t Unimplemented() {
        // Logged with no arguments, as the slot's true signature is not known here; an armed
        // failure can still replace the result.
        return Run(Call(Slot, {}), [](RecordingEngine::State&, EngineCall&) { return RecordingEngine::kUnimplemented; });
    }

    template <unsigned... Slots>
    static std::array<void*, tiz::kMethodCount> MakeTable(std::integer_sequence<unsigned, Slots...>) {
        // Every slot first gets its own instance of Unimplemented, so that a call logs the right
        // method name; the macro then overwrites the slots that have a real procedure.
        std::array<void*, tiz::kMethodCount> table{reinterpret_cast<void*>(&Unimplemented<Slots>)...};
#define TIZ_RECORDED(name) table[tiz::k##name.index] = Address<TIZ_##name##Proc2>(name);
        TIZ_CALLED_PROCEDURES(TIZ_RECORDED)
#undef TIZ_RECORDED
        return table;
    }

    // Checks a procedure against its declared type before it goes into the table untyped.
    template <class Proc>
    static void* Address(Proc proc) {
        return reinterpret_cast<void*>(proc);
    }

    // Built once and shared by all engines. That works because a procedure looks up the current
    // engine on each call instead of being bound to one.
    static const std::array<void*, tiz::kMethodCount>& Table() {
        static const auto table = MakeTable(std::make_integer_sequence<unsigned, tiz::kMethodCount>{});
        return table;
    }
};

// Takes over from any earlier engine, which stays usable directly but no longer receives procedure
// calls.
RecordingEngine::RecordingEngine() : state_(std::make_unique<State>()) {
    std::lock_guard current(gCurrentMutex);
    gCurrent = this;
}

// Waits for a procedure in flight to finish. Only the current engine clears the pointer: with A
// then B constructed, destroying A leaves B current, while destroying B leaves none, even if A
// still exists.
RecordingEngine::~RecordingEngine() {
    std::lock_guard current(gCurrentMutex);
    if (gCurrent == this) gCurrent = nullptr;
}

// The lock ends with this call, so the caller must see to it that the engine outlives its use of
// the pointer.
RecordingEngine* RecordingEngine::Current() {
    std::lock_guard current(gCurrentMutex);
    return gCurrent;
}

// Affects later RegisterWith calls only; it takes back nothing already registered, and Procedure
// still returns the method.
void RecordingEngine::Omit(const std::string& method) {
    std::lock_guard lock(state_->mutex);
    state_->omitted.insert(method);
}

void RecordingEngine::RegisterWith(ReferenceBroker& broker) const {
    std::set<std::string> omitted;
    {
        // The set is copied so that the broker is called without this engine's lock held.
        std::lock_guard lock(state_->mutex);
        omitted = state_->omitted;
    }
    const auto& table = RecordingProcs::Table();
    for (unsigned slot = 0; slot < tiz::kMethodCount; ++slot) {
        const TAVMethodName& name = tiz::kMethods[slot];
        if (!omitted.contains(name.method)) broker.Register(tiz::kInterface, name.method, name.procType, table[slot]);
    }
}

void* RecordingEngine::Procedure(unsigned slot) {
    return slot < tiz::kMethodCount ? RecordingProcs::Table()[slot] : nullptr;
}

// The countdown starts now and includes the failing call: k = 3 lets two calls of the method
// through and fails the third, once.
void RecordingEngine::FailOnCall(const std::string& method, uint32_t k, int32_t result) {
    // An empty name is ignored because the list uses it to mean any method.
    if (method.empty() || k == 0) return;
    std::lock_guard lock(state_->mutex);
    state_->failures.push_back(PendingFailure{method, k, result});
}

// Counts calls of all methods together, so stepping k from 1 upwards makes each call of a sequence
// fail in turn.
void RecordingEngine::FailOnAnyCall(uint32_t k, int32_t result) {
    if (k == 0) return;
    std::lock_guard lock(state_->mutex);
    state_->failures.push_back(PendingFailure{std::string(), k, result});
}

void RecordingEngine::ClearFailures() {
    std::lock_guard lock(state_->mutex);
    state_->failures.clear();
}

// Returns a copy, in call order and including failed calls, which later calls do not change.
std::vector<EngineCall> RecordingEngine::Calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

std::vector<std::string> RecordingEngine::CallNames() const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> names;
    names.reserve(state_->calls.size());
    for (const EngineCall& call : state_->calls) names.push_back(call.method);
    return names;
}

// Empties only the log; handles, armed failures and the stale count stay.
void RecordingEngine::ClearCalls() {
    std::lock_guard lock(state_->mutex);
    state_->calls.clear();
}

// 0 means either freed or never handed out; the two are not told apart.
uint32_t RecordingEngine::RefCount(uint32_t handle) const {
    std::lock_guard lock(state_->mutex);
    const auto it = state_->handles.find(handle);
    return it == state_->handles.end() ? 0 : it->second.refs;
}

// Maps each handle of either kind still held to its count, so an empty map means everything was
// released.
std::map<uint32_t, uint32_t> RecordingEngine::LiveHandles() const {
    std::lock_guard lock(state_->mutex);
    std::map<uint32_t, uint32_t> live;
    for (const auto& [handle, record] : state_->handles)
        if (record.refs > 0) live.emplace(handle, record.refs);
    return live;
}

size_t RecordingEngine::LiveProfiles() const {
    std::lock_guard lock(state_->mutex);
    return state_->CountLive(HandleKind::Profile);
}

size_t RecordingEngine::LiveTransforms() const {
    std::lock_guard lock(state_->mutex);
    return state_->CountLive(HandleKind::Transform);
}

// Runs over the engine's whole life: ClearCalls and ClearFailures do not reset it.
uint32_t RecordingEngine::StaleReleases() const {
    std::lock_guard lock(state_->mutex);
    return state_->staleReleases;
}

}  // namespace tavhost
