// Fuzzes the provided procedures the way a host calls them. Each input is a program of calls
// on objects the host holds in a few slots per kind (spot colours, composite profiles,
// tables, transforms) and on engine profiles the host made itself, against the recording
// engine with failures injected on demand. At the end the host deletes everything; then the
// engine's live references must be back to zero (except where the engine itself refused a
// give-back), no reference may have been given back that was not held, and the broker must
// have seen no misuse. AddressSanitizer and LeakSanitizer watch every byte on the way.
//
// Input: one byte of flags (bit 0: give-backs may fail too), then operations, each an opcode
// byte followed by its operands (see Session::Step). The plug-in is linked statically and
// started once per process, as a host keeps it loaded; the engine is made anew per input.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/testing/test_broker.h"
#include "host/broker/tav_api.h"
#include "host/recording/recording_engine.h"
#include "host_call_ops.h"
#include "input_reader.h"
#include "reference_audit.h"
#include "tav/colour_engine.h"
#include "tav/tav.h"

namespace {

using tavfuzz::InputReader;
using tavhost::RecordingEngine;

// Slot numbers are a byte modulo this, so every byte names a slot. It is also the most engine
// profiles the host holds at once.
constexpr size_t kSlots = 8;
// Most spot colours one object may hold, nested ones included. Profiles hold spots that hold
// profiles, so a few calls could otherwise grow an object exponentially.
constexpr uint32_t kWeightBudget = 512;
// Lengths run from 0 to 2047, well past the 512 units that the GetName operation offers.
constexpr size_t kMaxNameLength = 2048;

// Aborting is what makes libFuzzer treat the input as a crash and save it.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "host-call fuzzer: %s\n", what.c_str());
    std::abort();
}

void Require(bool condition, const char* what) {
    if (!condition) Fail(what);
}

// The host: a broker serving the recording engine's procedures, with the plug-in started.
struct Host {
    tavhost::TestBroker broker;
    tavhost::TavApi api;

    Host() {
        // Registering comes before TAVInitialize, which is given nothing but the broker's lookup
        // procedure. The registrar itself lives only until the constructor ends; each input then
        // brings its own engine.
        RecordingEngine registrar;  // the procedures route to whichever engine is current
        registrar.RegisterWith(broker);
        Require(TAVInitialize(broker.LookupProc()) == 1, "TAVInitialize failed");
        std::string missing;
        // The provided procedures are looked up only after the plug-in has started.
        if (!api.Resolve(broker, &missing)) Fail("provided procedure missing: " + missing);
    }
};

Host& TheHost() {
    // Built on the first call and never deleted. The static pointer keeps it reachable, so
    // LeakSanitizer does not report it.
    static Host* host = new Host;  // kept for the whole process, as a host keeps its plug-in
    return *host;
}

// The engine procedures the host calls itself.
uint32_t HostProfileFromCode(uint32_t code) {
    // Starts at 0 and the call's own result is not looked at: a 0 that is still there afterwards
    // means no profile, and HostNewProfile then stores nothing.
    uint32_t profile = 0;
    RecordingEngine::ProcedureAs(tiz::kProfileFromCode)(&profile, code);
    return profile;
}
void HostReleaseProfile(uint32_t profile) {
    RecordingEngine::ProcedureAs(tiz::kUnReferenceProfile)(profile);
}
void HostReleaseTransform(uint32_t transform) {
    RecordingEngine::ProcedureAs(tiz::kUnReferenceTransform)(transform);
}

using tavfuzz::kEngineMethods;
using tavfuzz::kGiveBackMethods;

// Sizes the buffers handed to the plug-in: floats for the spot components and 256 bytes per
// channel for the index tables. A space not listed gives 0 and so an empty buffer.
uint32_t ChannelCountOf(uint32_t space) {
    switch (space) {
        case tav::kSpaceCMYK: return 4;
        case tav::kSpaceGray: return 1;
        case tav::kSpaceLab:
        case tav::kSpaceRGB:
        case tav::kSpaceXYZ: return 3;
        default: return 0;
    }
}

// A heap block of exactly `bytes` bytes, so that any access beyond it is caught.
struct Block {
    // malloc may answer null for a size of 0, which would look like a lack of memory, so one byte
    // is asked for instead. The size field still says 0.
    explicit Block(size_t bytes) : data(static_cast<uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes))), size(bytes) {
        Require(data != nullptr, "out of memory");
    }
    ~Block() { std::free(data); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    uint8_t* data;
    size_t size;
};

using namespace tavfuzz;  // the operations: kNewSpot ... kClearFailures

// Runs one input as a program of calls. A slot holds either a live plug-in object or null, and
// every operation that needs an object checks for null first. Operands are read before that check,
// so whether a slot is filled never changes how many bytes an operation takes, and the rest of the
// program keeps its meaning when an earlier step is altered.
class Session {
public:
    Session(const tavhost::TavApi& api, RecordingEngine& engine, InputReader input)
        : api_(api), engine_(engine), in_(input) {
        // Must be read before the first Step, because the flags byte stands in front of the
        // operations and decides how ArmFailure numbers the procedures.
        giveBacksMayFail_ = (in_.U8() & 1) != 0;
    }

    void Run() {
        while (!in_.Empty()) Step();
    }

    // Deletes every object and gives back every reference the host holds, with no failure
    // armed any more.
    void DeleteEverything() {
        // Comes first, because a failure still armed by the program could otherwise refuse one of
        // the give-backs below and upset the final count.
        engine_.ClearFailures();
        // The exchange empties the slot as its object is deleted, so nothing can be deleted twice.
        // Empty slots pass null, so the delete procedures must accept it.
        for (void*& transform : transforms_) api_.DeleteTransform(std::exchange(transform, nullptr));
        for (void*& profile : profiles_) api_.DeleteProfile(std::exchange(profile, nullptr));
        for (void*& spot : spots_) api_.DeleteSpotColor(std::exchange(spot, nullptr));
        for (void*& table : tables_) api_.DeleteTable(std::exchange(table, nullptr));
        // Each entry stands for exactly one reference, so each is given back once. The plug-in's
        // objects are gone by then, and what still lives in the engine afterwards is a leak.
        for (uint32_t profile : hostProfiles_) HostReleaseProfile(profile);
        hostProfiles_.clear();
    }

private:
    // The slot is the byte modulo 8, so 9 names the same slot as 1.
    size_t Slot() { return in_.U8() % kSlots; }

    uint32_t Space() {
        // The seed writer's SpaceChoice values are indexes into this list, so the two orders must
        // stay the same.
        static constexpr uint32_t kSpaces[] = {tav::kSpaceCMYK, tav::kSpaceGray, tav::kSpaceLab, tav::kSpaceRGB,
                                               tav::kSpaceXYZ,  tav::FourCC("cmyk"), 0};
        // 0 to 6 pick from the list and 7 reads a whole 32-bit code. A byte of 10 gives 2, the Lab
        // space.
        const uint8_t pick = in_.U8() % 8;
        return pick < std::size(kSpaces) ? kSpaces[pick] : in_.U32();
    }

    // A handle the host holds, a small number that may name any live handle, or anything.
    uint32_t EngineHandle() {
        // Below 0x60 it is one of the host's own handles: with three held, 5 gives the one at
        // index 2. When none is held, such a byte falls through to the small numbers, where 0x61 =
        // 97 gives 97 modulo 24 = 1. From 0xc0 on, the next four bytes are the handle.
        const uint8_t pick = in_.U8();
        if (pick < 0x60 && !hostProfiles_.empty()) return hostProfiles_[pick % hostProfiles_.size()];
        if (pick < 0xc0) return pick % 24;
        return in_.U32();
    }

    int32_t ProfileType() {
        // 0 to 3 are passed as they are, 4 becomes 7, 5 becomes -1, and 6 and 7 read any 32-bit
        // value.
        const uint8_t pick = in_.U8() % 8;
        if (pick < 4) return pick;
        if (pick == 4) return 7;
        if (pick == 5) return -1;
        return in_.I32();
    }

    // A zero-terminated string of any length in a block of exactly its size: units from the
    // input, or a letter pattern so that long names cost only a few input bytes.
    template <class Unit>
    std::unique_ptr<Unit[]> Text() {
        const bool pattern = (in_.U8() & 1) != 0;
        const size_t length = in_.U16() % kMaxNameLength;
        // One unit more than the length, for the zero at the end. With no slack behind it, a read
        // past the terminator leaves the block and is caught.
        auto text = std::make_unique<Unit[]>(length + 1);
        for (size_t i = 0; i < length; ++i) {
            if (pattern)
                text[i] = Unit('A' + i % 26);
            else
                text[i] = Unit(sizeof(Unit) == 1 ? in_.U8() : in_.U16());
        }
        // Units taken from the input may be zero themselves, so the callee may see a shorter
        // string than the length drawn.
        text[length] = 0;
        return text;
    }

    // A descriptor of any channel count in a block of exactly 24 + 16 x n bytes.
    std::unique_ptr<Block> Descriptor() {
        // One byte gives 0 to 255 channels, so the block is between 24 and 24 + 255 x 16 = 4104
        // bytes long.
        const uint32_t channels = in_.U8();
        auto block = std::make_unique<Block>(sizeof(TAVBufferDescriptor) + channels * sizeof(TAVChannelEntry));
        auto* head = reinterpret_cast<TAVBufferDescriptor*>(block->data);
        // The reading order is channel count, space, four header words, seed. The seed writer's
        // Descriptor puts them down in the same order.
        head->space = Space();
        head->channelCount = channels;
        for (uint32_t& word : head->header) word = in_.U32();
        auto* entries = reinterpret_cast<TAVChannelEntry*>(block->data + sizeof(TAVBufferDescriptor));
        // One seed gives every entry word a different value without costing input: with seed
        // 0x10000, word 1 of channel 2 is 0x10000 + 8 + 1 = 0x10009.
        const uint32_t seed = in_.U32();
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t w = 0; w < 4; ++w) entries[c].words[w] = seed + c * 4 + w;
        return block;
    }

    void Step() {
        // The modulo makes every byte an operation. It also ties saved inputs to the list of
        // operations: adding one or changing the order gives old inputs another meaning.
        const uint8_t op = in_.U8() % kOpCount;
        switch (op) {
            case kNewSpot: {
                const size_t s = Slot();
                // The old object goes first, or the slot's only pointer to it would be lost. The
                // same holds for the other New operations.
                api_.DeleteSpotColor(spots_[s]);
                spots_[s] = api_.NewSpotColor();
                // A spot counts itself, so the weight of a live spot is at least 1.
                spotWeight_[s] = 1;
                break;
            }
            case kCopySpot: {
                const size_t to = Slot(), from = Slot();
                // Source and target must differ here: the target is deleted before the copy is
                // made, so a copy onto itself would read a deleted object.
                if (!spots_[from] || to == from) break;
                api_.DeleteSpotColor(spots_[to]);
                spots_[to] = api_.CopySpotColor(spots_[from]);
                // A copy holds the same nested spots as its source, so it takes over the weight
                // too.
                spotWeight_[to] = spotWeight_[from];
                break;
            }
            case kAssignSpot: {
                const size_t to = Slot(), from = Slot();
                // Unlike in CopySpot, both slots may be the same, so assigning an object to itself
                // is exercised as well.
                if (!spots_[to] || !spots_[from]) break;
                Require(api_.AssignSpotColor(spots_[to], spots_[from]) == spots_[to], "AssignSpotColor answered another object");
                spotWeight_[to] = spotWeight_[from];
                break;
            }
            case kDeleteSpot: {
                const size_t s = Slot();
                // The weight is left as it was. It is not read while the slot is empty, and each
                // operation that fills the slot sets it again.
                api_.DeleteSpotColor(std::exchange(spots_[s], nullptr));
                break;
            }
            case kSetName: {
                const size_t s = Slot();
                const auto name = Text<char>();
                const bool withWide = (in_.U8() & 1) != 0;
                // Without the wide name the pointer passed is null, so both forms of the call are
                // tried.
                const auto wide = withWide ? Text<char16_t>() : nullptr;
                if (spots_[s]) api_.SpotSetName(spots_[s], name.get(), wide.get());
                break;
            }
            case kGetName: {
                const size_t s = Slot();
                if (!spots_[s]) break;
                // Both buffers are 512 units and start zeroed, so a short name leaves the last
                // unit at zero. The checks below fail only if a name fills the buffer without
                // ending in a zero, while a write beyond it is caught as a heap overflow.
                auto name = std::make_unique<char[]>(512);
                auto wide = std::make_unique<char16_t[]>(512);
                api_.SpotGetName(spots_[s], name.get(), wide.get());
                Require(name[511] == 0, "GetName left the 8-bit name unterminated");
                Require(std::find(wide.get(), wide.get() + 512, u'\0') != wide.get() + 512,
                        "GetName left the UTF-16 name unterminated");
                break;
            }
            case kSetAlternateSpace: {
                const size_t s = Slot();
                const uint32_t space = Space();
                if (spots_[s]) api_.SpotSetAlternateSpace(spots_[s], space);
                break;
            }
            case kGetAlternateSpace: {
                const size_t s = Slot();
                if (spots_[s]) api_.SpotGetAlternateSpace(spots_[s]);
                break;
            }
            case kSetAlternateSpaceProfile: {
                const size_t s = Slot(), p = Slot();
                // The spot would hold itself and all that the profile holds. A profile of weight
                // 511 gives 512 and is allowed; one of 512 gives 513 and the call is skipped.
                if (!spots_[s] || !profiles_[p] || 1 + profileWeight_[p] > kWeightBudget) break;
                api_.SpotSetAlternateSpaceProfile(spots_[s], profiles_[p]);
                spotWeight_[s] = 1 + profileWeight_[p];
                break;
            }
            case kGetAlternateSpaceProfile: {
                const size_t s = Slot(), p = Slot();
                if (!spots_[s] || !profiles_[p]) break;
                api_.SpotGetAlternateSpaceProfile(spots_[s], profiles_[p]);
                // The reverse of SetAlternateSpaceProfile: the profile received holds what the
                // spot holds, less the spot itself. A live spot weighs at least 1, so this cannot
                // wrap below zero.
                profileWeight_[p] = spotWeight_[s] - 1;
                break;
            }
            case kSpotSetIndexTable: {
                const size_t s = Slot(), t = Slot();
                if (spots_[s] && tables_[t]) api_.SpotSetIndexTable(spots_[s], tables_[t]);
                break;
            }
            case kSpotGetIndexTable: {
                const size_t s = Slot(), t = Slot();
                if (spots_[s] && tables_[t]) api_.SpotGetIndexTable(spots_[s], tables_[t]);
                break;
            }
            case kSetSolidity: {
                const size_t s = Slot();
                const double solidity = in_.F64();
                if (!spots_[s]) break;
                api_.SpotSetSolidity(spots_[s], solidity);
                const double back = api_.SpotGetSolidity(spots_[s]);
                // Compared byte by byte because any bit pattern may come in: a NaN is not equal to
                // itself under ==, and -0.0 would pass for 0.0.
                Require(std::memcmp(&back, &solidity, sizeof back) == 0, "GetSolidity changed the stored value");
                break;
            }
            case kSetAltSpaceAndColors: {
                const size_t s = Slot();
                const uint32_t space = Space();
                // Exactly the components the space has: an unknown space must read none.
                const uint32_t count = ChannelCountOf(space);
                // For a space without channels the array has no elements, so reading even one
                // component is caught.
                auto components = std::make_unique<float[]>(count);
                for (uint32_t i = 0; i < count; ++i) components[i] = in_.F32();
                if (spots_[s]) api_.SpotSetAltSpaceAndColors(spots_[s], space, components.get());
                break;
            }
            case kNewProfile: {
                const size_t p = Slot();
                api_.DeleteProfile(profiles_[p]);
                profiles_[p] = api_.NewProfile();
                // A profile's weight counts only the spots inside it, so a new one weighs 0 where
                // a new spot weighs 1.
                profileWeight_[p] = 0;
                break;
            }
            case kDeleteProfile: {
                const size_t p = Slot();
                api_.DeleteProfile(std::exchange(profiles_[p], nullptr));
                break;
            }
            case kSetType: {
                const size_t p = Slot();
                const int32_t type = ProfileType();
                if (!profiles_[p]) break;
                api_.ProfileSetType(profiles_[p], type);
                // Holds for every value, the odd ones included: the type must come back as it was
                // set, whether or not it makes sense.
                Require(api_.ProfileGetType(profiles_[p]) == type, "GetType differs from the type set");
                break;
            }
            case kSetProcessProfileData: {
                const size_t p = Slot();
                const uint32_t handle = EngineHandle();
                if (profiles_[p]) api_.ProfileSetProcessProfileData(profiles_[p], handle);
                break;
            }
            case kGetProcessProfileData: {
                const size_t p = Slot();
                if (!profiles_[p]) break;
                uint32_t handle = 0;
                // A reference handed out belongs to the host, which gives it back at once.
                if (api_.ProfileGetProcessProfileData(profiles_[p], &handle) == 0) HostReleaseProfile(handle);
                break;
            }
            case kGetSpotColor: {
                const size_t p = Slot(), s = Slot();
                const uint8_t pick = in_.U8();
                // With the top bit set the index is any 32-bit number. Otherwise it is 0 to 7,
                // which reaches both real spots and the first places beyond them, as Make is given
                // at most 5.
                const uint32_t index = (pick & 0x80) ? in_.U32() : pick % 8;
                if (!profiles_[p] || !spots_[s]) break;
                const uint32_t result = api_.ProfileGetSpotColor(profiles_[p], spots_[s], index);
                if (index >= api_.ProfileGetSpotCount(profiles_[p]))
                    Require(result != 0, "GetSpotColor answered 0 for an index beyond the spot count");
                // The larger of the two weights is kept: if the call failed, the spot may still
                // hold what it held before, and if it succeeded, one spot of the profile cannot
                // weigh more than all of them together.
                spotWeight_[s] = std::max(spotWeight_[s], profileWeight_[p]);
                break;
            }
            case kProfileMake: {
                const size_t p = Slot();
                // A byte that is a multiple of 4 brings a 32-bit flag of its own; the others give
                // the plain value 1.
                const int32_t processAndSpot = (in_.U8() & 3) == 0 ? in_.I32() : 1;
                const uint32_t wanted = in_.U8() % 6;
                std::vector<void*> chosen;
                uint32_t weight = 0;
                for (uint32_t i = 0; i < wanted; ++i) {
                    const size_t s = Slot();
                    // Empty slots are left out, so the list may be shorter than the count drawn.
                    // The same slot may come up more than once, and its weight is then added each
                    // time.
                    if (!spots_[s]) continue;
                    chosen.push_back(spots_[s]);
                    weight += spotWeight_[s];
                }
                if (!profiles_[p] || weight > kWeightBudget) break;
                // Exactly as many pointers as the count says.
                auto pointers = std::make_unique<void*[]>(chosen.size());
                std::copy(chosen.begin(), chosen.end(), pointers.get());
                // The flag sits in a heap block of its own, so that reading more than its four
                // bytes is caught.
                auto flag = std::make_unique<int32_t>(processAndSpot);
                const uint32_t count = uint32_t(chosen.size());
                // The count is checked only on success. After a failure nothing is demanded of the
                // profile, except that it can still be used and deleted.
                if (api_.ProfileMake(profiles_[p], flag.get(), pointers.get(), count) == 0)
                    Require(api_.ProfileGetSpotCount(profiles_[p]) == count, "Make kept another spot count");
                // A failed Make may have left the earlier spots in place, so the weight never goes
                // down here. It may then be too high, which is harmless for an upper bound.
                profileWeight_[p] = std::max(profileWeight_[p], weight);
                break;
            }
            case kIsValidProfile: {
                // The procedure takes a pointer to a handle, so there are three cases: no pointer
                // at all, a pointer to a null handle, and a slot, which may itself be empty.
                const uint8_t pick = in_.U8() % 3;
                const size_t p = Slot();
                void* const none = nullptr;
                const int32_t valid = pick == 0   ? api_.IsValidProfile(nullptr)
                                      : pick == 1 ? api_.IsValidProfile(&none)
                                                  : api_.IsValidProfile(&profiles_[p]);
                Require(valid == 0 || valid == 1, "IsValidProfile answered neither 0 nor 1");
                // Only a filled slot may be called valid. For such a profile both answers are
                // accepted, since its type and data can be anything by now.
                if (pick < 2 || !profiles_[p]) Require(valid == 0, "IsValidProfile accepted no profile");
                break;
            }
            case kNewTable: {
                const size_t t = Slot();
                api_.DeleteTable(tables_[t]);
                tables_[t] = api_.NewTable();
                break;
            }
            case kDeleteTable: {
                const size_t t = Slot();
                api_.DeleteTable(std::exchange(tables_[t], nullptr));
                break;
            }
            case kTableSetBaseSpace: {
                const size_t t = Slot();
                const uint32_t space = Space();
                // 0 is demanded for every space code, unknown ones included.
                if (tables_[t]) Require(api_.TableSetBaseSpace(tables_[t], space) == 0, "SetBaseSpace answered nonzero");
                break;
            }
            case kTableSetIndexTable: {
                const size_t t = Slot();
                const uint8_t fill = in_.U8();
                if (!tables_[t]) break;
                // The caller provides channels x 256 bytes of the table's current space.
                Block bytes(ChannelCountOf(api_.TableGetBaseSpace(tables_[t])) * 256);
                // The value wraps at 256, so each channel's 256 bytes hold every byte value once,
                // starting from fill: with fill 7 the first byte is 7 and the one at index 249 is
                // 0.
                for (size_t i = 0; i < bytes.size; ++i) bytes.data[i] = uint8_t(fill + i);
                api_.TableSetIndexTable(tables_[t], bytes.data);
                break;
            }
            case kTableGetIndexTable: {
                const size_t t = Slot();
                if (!tables_[t]) break;
                // The block is sized by the space the table has now, which may differ from the one
                // it had when its bytes were set. Writing the old, larger amount would be caught.
                Block bytes(ChannelCountOf(api_.TableGetBaseSpace(tables_[t])) * 256);
                const uint32_t answer = api_.TableGetIndexTable(tables_[t], bytes.data);
                // An answer of up to 4 passes for any space, even one without channels, whose
                // block is empty. Beyond that it may not exceed the block: 256 for Gray, 1024 for
                // CMYK.
                Require(answer <= bytes.size || answer <= 4, "GetIndexTable claims more bytes than the space has");
                break;
            }
            case kNewTransform: {
                const size_t x = Slot();
                api_.DeleteTransform(transforms_[x]);
                transforms_[x] = api_.NewTransform();
                break;
            }
            case kDeleteTransform: {
                const size_t x = Slot();
                api_.DeleteTransform(std::exchange(transforms_[x], nullptr));
                break;
            }
            case kTransformMake: {
                const size_t x = Slot(), source = Slot(), output = Slot();
                // An odd byte is followed by a 32-bit intent of any value; an even one gives 1.
                const int32_t intent = (in_.U8() & 1) ? in_.I32() : 1;
                const uint32_t unused1 = in_.U32(), unused2 = in_.U32();
                // All three objects must exist, but source and output may be the same profile, and
                // the transform may have been made before.
                if (!transforms_[x] || !profiles_[source] || !profiles_[output]) break;
                api_.TransformMake(transforms_[x], profiles_[source], profiles_[output], intent, unused1, unused2);
                break;
            }
            case kTransformApply: {
                const size_t x = Slot();
                const auto source = Descriptor();
                const auto destination = Descriptor();
                const uint32_t pass1 = in_.U32(), pass2 = in_.U32(), unused1 = in_.U32(), unused2 = in_.U32();
                if (!transforms_[x]) break;
                // The answer is not checked, since descriptors of this kind may rightly be
                // refused. What counts is that the call stays inside the two blocks, which live
                // until the end of this case.
                api_.TransformApply(transforms_[x], reinterpret_cast<const TAVBufferDescriptor*>(source->data),
                                    reinterpret_cast<const TAVBufferDescriptor*>(destination->data), pass1, pass2,
                                    unused1, unused2);
                break;
            }
            case kTransformGetData: {
                const size_t x = Slot();
                if (!transforms_[x]) break;
                uint32_t handle = 0;
                // As with the profile data, the reference is the host's only when the call answers
                // 0, and it is given back at once.
                if (api_.TransformGetData(transforms_[x], &handle) == 0) HostReleaseTransform(handle);
                break;
            }
            case kHostNewProfile: {
                static constexpr uint32_t kCodes[] = {tav::FourCC("fXYZ"), tav::FourCC("fLab"), tav::FourCC("sRGB"),
                                                      tav::FourCC("CMYK")};
                const uint32_t code = kCodes[in_.U8() % std::size(kCodes)];
                // Keeps the list at eight handles at most. The code byte has been read by then, so
                // skipping does not shift the operations that follow.
                if (hostProfiles_.size() >= kSlots) break;
                if (const uint32_t profile = HostProfileFromCode(code)) hostProfiles_.push_back(profile);
                break;
            }
            case kHostReleaseProfile: {
                const uint8_t pick = in_.U8();
                if (hostProfiles_.empty()) break;
                const size_t i = pick % hostProfiles_.size();
                // Plug-in objects may still use this profile, so the engine must keep it alive for
                // as long as they hold references of their own. Erasing the entry keeps
                // DeleteEverything from giving the same reference back again.
                HostReleaseProfile(hostProfiles_[i]);
                hostProfiles_.erase(hostProfiles_.begin() + long(i));
                break;
            }
            case kArmFailure: {
                const uint8_t pick = in_.U8();
                const uint32_t k = 1 + in_.U8() % 16;
                const size_t first = giveBacksMayFail_ ? 0 : kGiveBackMethods;
                // A strict program chooses among the procedures behind the two give-backs. A
                // lenient one has them all and one more choice past the end of the list, which
                // stands for a failure on any call whatever its name. With 20 procedures that
                // would be 18 choices against 21. Strict programs cannot have the extra choice,
                // because it could hit a give-back.
                const size_t choices = std::size(kEngineMethods) - first + (giveBacksMayFail_ ? 1 : 0);
                const size_t choice = first + pick % choices;
                if (choice < std::size(kEngineMethods))
                    engine_.FailOnCall(kEngineMethods[choice], k);
                else
                    engine_.FailOnAnyCall(k);
                break;
            }
            case kClearFailures: engine_.ClearFailures(); break;
        }
    }

    // Both are references: the host and the engine must outlive the session.
    const tavhost::TavApi& api_;
    RecordingEngine& engine_;
    InputReader in_;
    bool giveBacksMayFail_ = false;
    std::array<void*, kSlots> spots_{};
    std::array<void*, kSlots> profiles_{};
    std::array<void*, kSlots> tables_{};
    std::array<void*, kSlots> transforms_{};
    // Upper bounds of the spot colours each object holds, nested ones included.
    std::array<uint32_t, kSlots> spotWeight_{};
    // Spot and profile weights feed each other: a spot weighs 1 plus its alternate profile, and a
    // profile weighs the sum of the spots it was made from. Any new operation that nests objects
    // must update them, or the budget no longer limits growth.
    std::array<uint32_t, kSlots> profileWeight_{};
    std::vector<uint32_t> hostProfiles_;  // engine profiles the host holds one reference on
};

// With TAV_FUZZ_TRACE set, every engine call of an input is listed, to tell what a crash input does.
void TraceEngineCalls(const RecordingEngine& engine) {
    // The variable is read once per process, on the first input; setting it later has no effect.
    static const bool trace = std::getenv("TAV_FUZZ_TRACE") != nullptr;
    if (!trace) return;
    for (const tavhost::EngineCall& call : engine.Calls()) {
        std::string line = call.method + "(";
        // Arguments are listed in decimal and separated by commas, while the result below is shown
        // as eight hex digits, so -1 appears as 0xffffffff.
        for (size_t i = 0; i < call.args.size(); ++i) line += (i ? ", " : "") + std::to_string(call.args[i]);
        std::fprintf(stderr, "  %s) -> 0x%08x\n", line.c_str(), uint32_t(call.result));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Host& host = TheHost();
    // Declared outside the block below, so that its log and its reference counts can still be
    // examined when the session is over.
    RecordingEngine engine;  // fresh handles and a fresh log for every input
    {
        Session session(host.api, engine, InputReader(data, size));
        session.Run();
        // Has to be called explicitly: Session has no destructor that would delete the plug-in's
        // objects.
        session.DeleteEverything();
    }
    // Comes before the audit, which may abort, so that the listing is printed for a failing input
    // as well.
    TraceEngineCalls(engine);
    const auto violations = tavfuzz::AuditReferences(engine);
    // All violations are printed before the abort, since one lost reference often explains the
    // others.
    for (const std::string& violation : violations) std::fprintf(stderr, "host-call fuzzer: %s\n", violation.c_str());
    if (!violations.empty()) std::abort();
    // The broker lives through all inputs, so both of its counts must be 0 after each one; that
    // way a fault is tied to the input that caused it.
    Require(host.broker.MisuseCount() == 0, "the broker saw a freed, foreign or null handle");
    Require(host.broker.LiveErrorCount() == 0, "an error object was left alive");
    // The broker's log would otherwise keep growing from input to input.
    host.broker.ClearLog();
    return 0;
}
