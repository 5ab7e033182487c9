// TAVTransformInterface: the provided procedures over TAVTransform and their registration.
#include <new>

#include "transform/transform_interface.h"
#include "broker/interface_table.h"
#include "broker/host_binding.h"
#include "model/profile.h"
#include "tav/provided.h"
#include "transform/transform.h"

namespace tav {
namespace {

// The cast is unchecked, so the pointer must be a live object that came from NewTransform; null or
// another kind of handle is undefined behaviour.
TAVTransform& AsTransform(void* transform) { return *static_cast<TAVTransform*>(transform); }
const TAVProfile& AsProfile(void* profile) { return *static_cast<const TAVProfile*>(profile); }

extern "C" {

// The two trailing arguments are accepted and ignored, and Make's result code goes back to the
// caller unchanged.
uint32_t TransformMake(void* transform, void* source, void* output, int32_t intent, uint32_t, uint32_t) {
    return AsTransform(transform).Make(AsProfile(source), AsProfile(output), intent);
}

uint32_t TransformApply(void* transform, const TAVBufferDescriptor* source, const TAVBufferDescriptor* destination,
                        uint32_t pass1, uint32_t pass2, uint32_t, uint32_t) {
    return AsTransform(transform).Apply(*source, *destination, pass1, pass2);
}

uint32_t TransformGetData(void* transform, uint32_t* outTransform) {
    return AsTransform(transform).GetData(outTransform);
}

// A failed allocation comes back as null instead of an exception crossing the C boundary.
void* NewTransform(void) { return new (std::nothrow) TAVTransform(); }

// Must match the new in NewTransform; deleting null does nothing.
void DeleteTransform(void* transform) { delete static_cast<TAVTransform*>(transform); }

}  // extern "C"

}  // namespace

bool RegisterTransformInterface() {
    // One entry macro is applied across the procedure list, so the table's length follows the
    // list.
    const ProvidedProcedure procedures[] = {TAV_TRANSFORM_PROCEDURES(TAV_PROVIDED_PROCEDURE)};
    return RegisterProcedures(kTransformInterface, procedures);
}

}  // namespace tav
