/*
 * Implements the counted error holder and the step from a broker error result to a C++ exception.
 * The factories adopt the reference the broker hands over, copies add one, and the destructor
 * releases one. Everything runs through gErrorTable, and reading a message or component also needs
 * gStringTable, so both must be filled beforehand.
 */
#include "broker/keb_error.h"

#include <cstring>
#include <utility>

#include "broker/broker_tables.h"
#include "broker/out_of_memory.h"

namespace KEB_T_NMT {
namespace {

using tav::gErrorTable;

// Null handles are passed on as they are, since empty holders are copied and destroyed through
// these same calls.
void AddRef(void* handle) { gErrorTable.Get<KEBErrorRefProc>(keb::kErrorAddRef)(handle); }
void Release(void* handle) { gErrorTable.Get<KEBErrorRefProc>(keb::kErrorRelease)(handle); }

}  // namespace

CKEBError CKEBError::FromCoreError(int32_t number) {
    return CKEBError(gErrorTable.Get<KEBGetCoreErrorProc>(keb::kErrorGetCoreError)(number));
}

CKEBError CKEBError::FromNewError(const char* text, const char* component, int32_t a, int32_t b, int32_t c) {
    return CKEBError(gErrorTable.Get<KEBNewErrorProc>(keb::kErrorNewError)(text, component, a, b, c));
}

CKEBError CKEBError::Adopt(void* handle) noexcept { return CKEBError(handle); }

CKEBError::CKEBError(const CKEBError& other) : std::exception(), handle_(other.handle_) { AddRef(handle_); }

CKEBError& CKEBError::operator=(const CKEBError& other) {
    if (this != &other) {
        CKEBError copy(other);
        // Swapping leaves the old handle in the local copy, whose destructor releases it.
        std::swap(handle_, copy.handle_);
    }
    return *this;
}

CKEBError::~CKEBError() { Release(handle_); }

const char* CKEBError::what() const noexcept {
    if (handle_ == nullptr) return "Invalid CKEBError";
    // The error keeps its message atom, so the text outlives this short-lived holder.
    const tav::CKEBStringAtom message(gErrorTable.Get<KEBErrorGetAtomProc>(keb::kErrorGetErrorMessage)(handle_),
                                      false);
    return message.Text();
}

tav::CKEBStringAtom CKEBError::Component() const {
    if (handle_ == nullptr) return tav::CKEBStringAtom("");
    // The holder takes its own reference to the atom, so the returned name stays valid after this
    // error is gone.
    return tav::CKEBStringAtom(gErrorTable.Get<KEBErrorGetAtomProc>(keb::kErrorGetComponent)(handle_), false);
}

int32_t CKEBError::ID() const {
    if (handle_ == nullptr) return 0;
    return gErrorTable.Get<KEBErrorGetIDProc>(keb::kErrorGetID)(handle_);
}

bool CKEBError::IsComponentError(const char* name, int32_t id) const {
    const tav::CKEBStringAtom component = Component();
    const char* text = component.Text();
    // The null test must precede strcmp, and the broker is asked for the ID only once the
    // component matches.
    return text != nullptr && std::strcmp(text, name) == 0 && ID() == id;
}

}  // namespace KEB_T_NMT

namespace tav {

void ThrowKEBError(void* error) {
    // Takes over the caller's reference, so the caller must not release the error afterwards.
    const KEB_T_NMT::CKEBError local = KEB_T_NMT::CKEBError::Adopt(error);
    if (local.IsComponentError("DOZ", 1)) ThrowOutOfMemory();
    // The thrown copy adds its reference before unwinding destroys the local holder, so the error
    // stays alive for the handler.
    throw KEB_T_NMT::CKEBError(local);
}

}  // namespace tav
