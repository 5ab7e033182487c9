// The reference colour engine on LittleCMS 2, offered under "TIZInterface2". Profiles and
// transforms are counted handles with generations; transforms are compiled for speed before
// their first use; every procedure may be called from any thread.
//
// Engine procedures carry no context, so the engine is one per process: the instance
// constructed last and not yet destroyed serves them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/broker/reference_broker.h"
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
    // A procedure in slot order (see tav/colour_engine.h), for hosts that call the engine directly.
    void* Procedure(unsigned slot) const;
    template <class Proc>
    Proc ProcedureAs(unsigned slot) const {
        return reinterpret_cast<Proc>(Procedure(slot));
    }

    size_t LiveProfiles() const;
    size_t LiveTransforms() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tavhost
