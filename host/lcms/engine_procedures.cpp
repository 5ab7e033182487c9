/*
 * Gives the engine's operations C-callable entry points and lays them out in a table indexed by
 * slot. A served procedure wraps its arguments in a lambda for OnCurrentEngine, which loads the
 * current core, runs the operation on it and files the result with engine_refusal. BuildTable
 * fills the slots with Unimplemented instantiations, then overwrites the served ones, and
 * EngineProcedure hands out entries of the table built on its first use. The core pointer is read
 * anew on every served call, so an address taken from the table keeps working when the core is
 * replaced.
 */
#include "host/lcms/engine_procedures.h"

#include <array>
#include <atomic>
#include <new>
#include <utility>

#include "host/lcms/engine_core.h"
#include "host/lcms/engine_refusal.h"
#include "host/lcms/lcms_engine.h"
#include "tav/colour_engine.h"

namespace tavhost {
namespace {

// Does not own the core. Storing null turns later calls away but does not wait for calls that have
// already loaded the pointer, so the core must outlive those.
std::atomic<EngineCore*> gCurrentCore{nullptr};

// Runs an operation on the current engine; memory exhaustion becomes a result, so no
// exception ever crosses into the plug-in. A refusal is kept as the thread's last, with why.
template <class Operation>
int32_t OnCurrentEngine(const char* method, Operation&& operation) {
    // Comes before the null test, so that a kNoEngine answer cannot pick up a reason left by an
    // earlier call on this thread.
    engine_refusal::Begin();
    // Loaded once, so the whole call works on one core. The acquire pairs with the release in
    // SetCurrentEngineCore: a thread that sees the pointer also sees the core fully constructed.
    EngineCore* core = gCurrentCore.load(std::memory_order_acquire);
    if (!core) return engine_refusal::End(method, lcms_result::kNoEngine);
    try {
        return engine_refusal::End(method, std::forward<Operation>(operation)(*core));
    } catch (const std::bad_alloc&) {
        return engine_refusal::End(method, lcms_result::kOutOfMemory);
    }
}

extern "C" {

int32_t TizProfileFromCode(uint32_t* outProfile, uint32_t code) {
    // Capturing by reference is enough here and in the procedures below, because OnCurrentEngine
    // runs the lambda before it returns and keeps no copy.
    return OnCurrentEngine("ProfileFromCode", [&](EngineCore& e) { return e.ProfileFromCode(outProfile, code); });
}
int32_t TizMakeBufferProfile(uint32_t* outProfile, const void* iccBytes, uint32_t byteCount) {
    return OnCurrentEngine("MakeBufferProfile", [&](EngineCore& e) { return e.MakeBufferProfile(outProfile, iccBytes, byteCount); });
}
int32_t TizReferenceProfile(uint32_t profile) {
    return OnCurrentEngine("ReferenceProfile", [&](EngineCore& e) { return e.ReferenceProfile(profile); });
}
int32_t TizUnReferenceProfile(uint32_t profile) {
    return OnCurrentEngine("UnReferenceProfile", [&](EngineCore& e) { return e.UnReferenceProfile(profile); });
}
// The unnamed last argument is taken to match the caller's signature and then ignored.
// TizApplyTransform, TizApplyGeneral and TizMergeTransforms drop their unnamed arguments in the
// same way.
int32_t TizMakeColorTransform(uint32_t* outTransform, uint32_t source, uint32_t destination, int32_t intent,
                              int32_t) {
    return OnCurrentEngine("MakeColorTransform", 
        [&](EngineCore& e) { return e.MakeColorTransform(outTransform, source, destination, intent); });
}
int32_t TizReferenceTransform(uint32_t transform) {
    return OnCurrentEngine("ReferenceTransform", [&](EngineCore& e) { return e.ReferenceTransform(transform); });
}
int32_t TizUnReferenceTransform(uint32_t transform) {
    return OnCurrentEngine("UnReferenceTransform", [&](EngineCore& e) { return e.UnReferenceTransform(transform); });
}
int32_t TizApplyTransform(uint32_t transform, const void* sourcePixels, void* destPixels, uint32_t pixelCount,
                          uint32_t sourcePacking, uint32_t destPacking, int32_t) {
    return OnCurrentEngine("ApplyTransform", [&](EngineCore& e) {
        return e.ApplyTransform(transform, sourcePixels, destPixels, pixelCount, sourcePacking, destPacking);
    });
}
int32_t TizApplyGeneral(uint32_t transform, const EngineBufferDescriptor* source,
                        const EngineBufferDescriptor* destination, uint32_t, uint32_t, int32_t) {
    return OnCurrentEngine("ApplyGeneral", [&](EngineCore& e) { return e.ApplyGeneral(transform, source, destination); });
}
int32_t TizConcatTransforms(uint32_t* outTransform, uint32_t first, uint32_t second) {
    return OnCurrentEngine("ConcatTransforms", [&](EngineCore& e) { return e.ConcatTransforms(outTransform, first, second); });
}
int32_t TizMergeTransforms(uint32_t* outTransform, uint32_t base, uint32_t mixer, int32_t) {
    return OnCurrentEngine("MergeTransforms", [&](EngineCore& e) { return e.MergeTransforms(outTransform, base, mixer); });
}
int32_t TizMakeSpotMixerXYZ(uint32_t* outTransform, const uint16_t solidXYZ[4], double solidity,
                            uint32_t tintProfile) {
    return OnCurrentEngine("MakeSpotMixerXYZ", 
        [&](EngineCore& e) { return e.MakeSpotMixerXYZ(outTransform, solidXYZ, solidity, tintProfile); });
}
int32_t TizMakeNullWhiteXYZ(uint32_t* outTransform) {
    return OnCurrentEngine("MakeNullWhiteXYZ", [&](EngineCore& e) { return e.MakeNullWhiteXYZ(outTransform); });
}

}  // extern "C"

// A procedure the plug-in never calls: one per slot, so each has its own address. It takes
// no arguments and so reads none of whatever a caller passes.
template <unsigned Slot>
int32_t Unimplemented() {
    // Returned without passing through OnCurrentEngine, so the answer does not depend on a current
    // engine and the thread's last refusal stays as it was.
    return lcms_result::kUnimplemented;
}

// Naming Proc explicitly, as TIZ_SERVED does, makes the compiler convert the function to that
// pointer type first, so a procedure whose signature differs from the declared one fails to
// compile instead of being called wrongly.
template <class Proc>
void* Address(Proc proc) {
    return reinterpret_cast<void*>(proc);
}

template <unsigned... Slots>
std::array<void*, tiz::kMethodCount> UnimplementedTable(std::integer_sequence<unsigned, Slots...>) {
    // The pack expands in order, so entry 0 is Unimplemented<0>, entry 1 is Unimplemented<1>, and
    // so on.
    return {Address(&Unimplemented<Slots>)...};
}

std::array<void*, tiz::kMethodCount> BuildTable() {
    auto table = UnimplementedTable(std::make_integer_sequence<unsigned, tiz::kMethodCount>());
    // Each procedure goes in by the signature the plug-in calls it by.
#define TIZ_SERVED(name) table[tiz::k##name.index] = Address<TIZ_##name##Proc2>(Tiz##name);
    // For a name such as ApplyGeneral the macro stores TizApplyGeneral at
    // tiz::kApplyGeneral.index. This must follow the fill above, which would otherwise overwrite
    // it.
    TIZ_CALLED_PROCEDURES(TIZ_SERVED)
#undef TIZ_SERVED
    return table;
}

}  // namespace

void* EngineProcedure(unsigned slot) {
    // A function-local static is built once even when several threads make the first call
    // together, and is only read afterwards, so lookups need no lock.
    static const std::array<void*, tiz::kMethodCount> table = BuildTable();
    return slot < table.size() ? table[slot] : nullptr;
}

void SetCurrentEngineCore(EngineCore* core) { gCurrentCore.store(core, std::memory_order_release); }

}  // namespace tavhost
