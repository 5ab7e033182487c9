/*
 * Holds a pending reason and a last refusal for each thread. Begin clears the pending reason, the
 * operation may set one through Refuse, and End combines a nonzero result with that reason or,
 * failing that, with the general sentence from ReasonOf. A successful call leaves the last refusal
 * in place until Clear.
 */
#include "host/lcms/engine_refusal.h"

#include "host/lcms/lcms_engine.h"

namespace tavhost::engine_refusal {
namespace {

// Kept as a bare pointer, so a reason given to Refuse must outlive the record made from it, as a
// string literal does.
thread_local const char* tPendingReason = nullptr;
thread_local EngineRefusal tLast;

// What a code means when the refusing operation gave no sentence of its own.
const char* ReasonOf(int32_t code) {
    using namespace lcms_result;
    switch (code) {
        case kBadReference: return "a handle that is 0, unknown, freed or of the other kind";
        case kBadCode: return "not a profile code this engine knows (fXYZ, fLab, sRGB)";
        case kBadProfile: return "ICC data or a profile lcms2 cannot use for this";
        case kBadIntent: return "a rendering intent other than 0 to 3";
        case kBadPacking: return "a packing that is unknown or does not fit the transform's channels";
        case kBadDescriptor: return "a buffer descriptor that does not fit the transform";
        case kBadTransform: return "transforms that do not fit together";
        case kUnimplemented: return "a procedure this engine does not implement";
        case kNullPointer: return "a null pointer where data or a result must go";
        case kNoEngine: return "no engine is current";
        case kOutOfMemory: return "memory or handles ran out";
        case kEngineFailure: return "lcms2 could not build the transform";
        default: return "an unknown failure";
    }
}

}  // namespace

int32_t Refuse(int32_t code, const char* reason) {
    tPendingReason = reason;
    return code;
}

void Begin() { tPendingReason = nullptr; }

int32_t End(const char* method, int32_t result) {
    // If an operation returns kBadIntent without calling Refuse, the record reads "a rendering
    // intent other than 0 to 3"; a reason given through Refuse takes precedence.
    if (result != 0) tLast = {method, result, tPendingReason ? tPendingReason : ReasonOf(result)};
    return result;
}

EngineRefusal Last() { return tLast; }

void Clear() { tLast = {}; }

}  // namespace tavhost::engine_refusal
