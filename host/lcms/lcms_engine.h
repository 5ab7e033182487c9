// The reference colour engine on LittleCMS 2, offered under "TIZInterface2". Profiles and
// transforms are counted handles with generations; transforms are compiled for speed before
// their first use; every procedure may be called from any thread.
//
// Engine procedures carry no context, so the engine is one per process: the instance
// constructed last and not yet destroyed serves them.
//
// What a host can observe beyond the table's contract:
// - Handles: the slot index + 1 in the low 20 bits, a generation in the high 12 bits. A
//   freed number comes back only with a new generation, and a slot whose generations are
//   used up is retired, so no number is ever handed out twice.
// - A null out-parameter, or null pixels with a nonzero pixel count, answers kNullPointer.
//   Checks run in this order: null pointers, handles, then the call's own checks.
// - MakeBufferProfile also refuses ("bprf") ICC data whose colour space has no known
//   channel count. MakeColorTransform answers "bprf" when lcms2 cannot link the two
//   profiles (for instance an input-only profile as destination); MakeSpotMixerXYZ answers
//   "bprf" for a tint profile that is not a gray profile.
// - Solidity is clamped to 0..1; NaN counts as 0.
// - Samples: 8-bit values are the 16-bit ones scaled by 255/65535, as lcms2 scales them.
//   XYZ in 16 bits is 1.15 fixed point (32768 = 1.0), so an 8-bit XYZ sample of 255 is
//   65535/32768, about 2.0.
// - Pixels run through the engine's own kernel, not through lcms2: the source profile's
//   linked pipeline (read from lcms2 once per transform) becomes per-channel input tables
//   and a grid of the profile's own node counts, interpolated as lcms2 interpolates it (in
//   tetrahedra, linearly along the first of four channels); spot mixers are tables by tint
//   on linear XYZ; a matrix/TRC or gray output profile becomes its matrix and curve tables,
//   any other output profile a grid over CIELAB of up to 65 points a channel (aligned with
//   the profile's own table). lcms2 still converts per run only for sources of two or more
//   than four channels, outputs of more than four, and XYZ-to-XYZ segments between mixers.
//   The same process values give the same bytes with and without spot channels whose
//   tints are 0.
// - Accuracy against lcms2's unoptimised double-precision evaluation of the same chain (and
//   the overprint model in double): within 1 code value at 8 bits for matrix/TRC and gray
//   output profiles, every intent; within 24 of 65535 at 16 bits. Output profiles made of
//   tables: within 2 codes at 8 bits, 272 of 65535 at 16 bits.
// - The kernel is compiled for the processor's base instruction set and, on x86-64, for
//   AVX2 with FMA, chosen at run time (see kernel_target.h); the two may differ by a code
//   value here and there, never between bands or threads on one processor.
// - The first Apply of a transform builds its tables, about 10 ms: about 1 MiB for
//   a CMYK source and an RGB output, and about 140 KiB more per spot (an output made of
//   tables: about 4.4 MiB and some 50 ms more). After that an Apply
//   allocates nothing, takes no lock but the handle table's shared (reader) lock for its
//   lookup, and uses about 46 KiB of stack, whatever the image size.
// - Descriptor strides are signed 32-bit byte counts; header word 4 is not read. The
//   checks that answer "bdsc" come before the empty-image success, so a size of 0 still
//   needs matching channel counts, 8 or 16 bits and equal sizes on both sides.
// - Every refused call is kept as the calling thread's last refusal (LastRefusal): the
//   procedure's method name, its result code and a sentence saying why, since a plug-in
//   passes engine failures on as a code of its own.
// - Merge needs a transform made by MakeSpotMixerXYZ as the mixer. Concat needs a second
//   transform that takes exactly XYZ (no tint inputs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "host/broker/reference_broker.h"
#include "host/lcms/engine_refusal.h"
#include "tav/codes.h"

namespace tavhost {

// Results of the reference engine besides 0.
namespace lcms_result {
constexpr int32_t kBadReference = int32_t(tav::FourCC("bref"));   // unknown, freed or wrong-kind handle
constexpr int32_t kBadCode = int32_t(tav::FourCC("bcod"));        // ProfileFromCode: unknown code
constexpr int32_t kBadProfile = int32_t(tav::FourCC("bprf"));     // MakeBufferProfile: malformed ICC data
constexpr int32_t kBadIntent = int32_t(tav::FourCC("bint"));      // MakeColorTransform: intent not 0..3
constexpr int32_t kBadPacking = int32_t(tav::FourCC("bpak"));     // ApplyTransform: packing unknown or mismatched
constexpr int32_t kBadDescriptor = int32_t(tav::FourCC("bdsc"));  // ApplyGeneral: descriptor does not fit
constexpr int32_t kBadTransform = int32_t(tav::FourCC("bxfm"));   // Merge/Concat: transforms that do not fit
constexpr int32_t kUnimplemented = int32_t(tav::FourCC("unim"));  // the 102 procedures the plug-in never calls
constexpr int32_t kNullPointer = int32_t(tav::FourCC("nptr"));    // a null out-parameter or missing data
constexpr int32_t kNoEngine = int32_t(tav::FourCC("gone"));       // no engine instance is current
constexpr int32_t kOutOfMemory = int32_t(tav::FourCC("nmem"));    // memory or handles exhausted
constexpr int32_t kEngineFailure = int32_t(tav::FourCC("lcms"));  // lcms2 could not build a transform at apply
}  // namespace lcms_result

// Engine profile codes of the reference engine.
constexpr uint32_t kLcmsProfileXYZ = tav::FourCC("fXYZ");
constexpr uint32_t kLcmsProfileLab = tav::FourCC("fLab");
constexpr uint32_t kLcmsProfileSRGB = tav::FourCC("sRGB");

class LcmsEngine {
public:
    LcmsEngine();
    ~LcmsEngine();
    LcmsEngine(const LcmsEngine&) = delete;
    LcmsEngine& operator=(const LcmsEngine&) = delete;
    static LcmsEngine* Current();

    // Registers all 115 procedures under "TIZInterface2" with the broker.
    void RegisterWith(ReferenceBroker& broker) const;
    // A procedure in slot order (see tav/colour_engine.h), for hosts that call the engine
    // directly; null past the last slot. Procedures serve Current(), not this instance.
    void* Procedure(unsigned slot) const;
    template <class Proc>
    Proc ProcedureAs(unsigned slot) const {
        return reinterpret_cast<Proc>(Procedure(slot));
    }
    template <class Proc>
    Proc ProcedureAs(TAVProcedureSlot<Proc> slot) const {
        return ProcedureAs<Proc>(slot.index);
    }

    // The last call on the calling thread that the engine refused, with the procedure, its
    // result and why (EngineRefusal::method null: none since ClearLastRefusal). Successful
    // calls leave it as it is; each thread has its own.
    static EngineRefusal LastRefusal();
    static void ClearLastRefusal();

    size_t LiveProfiles() const;
    size_t LiveTransforms() const;
    // References held on a handle; 0 for a freed or unknown one.
    uint32_t RefCount(uint32_t handle) const;
    // Every live handle, profiles and transforms, with its reference count.
    std::map<uint32_t, uint32_t> LiveHandles() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tavhost
