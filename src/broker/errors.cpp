/*
 * Wraps the broker's counted string atoms and errors in holders that keep the counts balanced, and
 * turns broker error results into C++ exceptions. The holders call straight through the slots of
 * gStringTable and gErrorTable, so both tables must be filled first. CKEBError reads an error's
 * message and component through CKEBStringAtom, and ThrowKEBError picks the exception from that
 * component and the ID. The core-error functions keep errors 0 and 1 in global holders.
 */
#include "broker/errors.h"

#include <cstring>
#include <utility>

#include "broker/interface_table.h"

namespace tav {
namespace {

const char* TextOf(void* atom) { return gStringTable.Get<KEBGetCStringProc>(keb::kStringGetCString)(atom); }

}  // namespace

CKEBStringAtom::CKEBStringAtom(const char* text)
    : atom_(gStringTable.Get<KEBNewStringAtomProc>(keb::kStringNewStringAtom)(text)), text_(nullptr) {
    // Throwing from the constructor skips the destructor, so no null atom reaches the delete
    // procedure.
    if (atom_ == nullptr) ThrowOutOfMemory();
    text_ = TextOf(atom_);
}

CKEBStringAtom::CKEBStringAtom(void* atom, bool adopt) : atom_(atom), text_(nullptr) {
    if (atom_ == nullptr) return;
    // A borrowed atom needs a reference of its own because the destructor gives one back in either
    // case.
    if (!adopt) gStringTable.Get<KEBAddRefStringAtomProc>(keb::kStringAddRef)(atom_);
    text_ = TextOf(atom_);
}

CKEBStringAtom::CKEBStringAtom(const CKEBStringAtom& other) : atom_(other.atom_), text_(other.text_) {
    if (atom_ != nullptr) gStringTable.Get<KEBAddRefStringAtomProc>(keb::kStringAddRef)(atom_);
}

CKEBStringAtom::~CKEBStringAtom() {
    if (atom_ != nullptr) gStringTable.Get<KEBDeleteStringAtomProc>(keb::kStringDeleteStringAtom)(atom_);
}

}  // namespace tav

namespace KEB_T_NMT {
namespace {

using tav::gErrorTable;

// Neither helper tests for null: copying or destroying an empty holder also calls through its
// slot, so the slot must be callable even then.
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
        // After the swap the local copy owns the old handle and releases it at the end of the
        // block, when the new reference has already been taken.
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
    return tav::CKEBStringAtom(gErrorTable.Get<KEBErrorGetAtomProc>(keb::kErrorGetComponent)(handle_), false);
}

int32_t CKEBError::ID() const {
    if (handle_ == nullptr) return 0;
    return gErrorTable.Get<KEBErrorGetIDProc>(keb::kErrorGetID)(handle_);
}

bool CKEBError::IsComponentError(const char* name, int32_t id) const {
    const tav::CKEBStringAtom component = Component();
    const char* text = component.Text();
    return text != nullptr && std::strcmp(text, name) == 0 && ID() == id;
}

}  // namespace KEB_T_NMT

namespace tav {

void ThrowKEBError(void* error) {
    // Adopting the caller's reference means it is released on both ways out; the CKEBError thrown
    // below is a copy with its own reference.
    const KEB_T_NMT::CKEBError local = KEB_T_NMT::CKEBError::Adopt(error);
    // Component "DOZ" with ID 1 becomes OutOfMemory, while "DOZ" with ID 2 goes on as a CKEBError.
    if (local.IsComponentError("DOZ", 1)) ThrowOutOfMemory();
    throw KEB_T_NMT::CKEBError(local);
}


using KEB_T_NMT::CKEBError;

bool AcquireCoreErrors() {
    if (gErrorTable.Acquire() == nullptr) return false;
    // The temporary adopts one reference, the assignment adds one and the temporary's end drops
    // one, which leaves the holder with exactly one.
    gCoreError0 = CKEBError::FromCoreError(0);
    gCoreError1 = CKEBError::FromCoreError(1);
    return gCoreError0.Handle() != nullptr;
}

void ReleaseCoreErrors() {
    gCoreError0 = CKEBError();
    gCoreError1 = CKEBError();
}

void StubErrorRefProcs() {
    // From here on, copying and destroying holders changes no count at the broker, until Fill
    // loads the real procedures into the slots again.
    gErrorTable.SetSlot(keb::kErrorAddRef, ProcAddress(&NoOpProc));
    gErrorTable.SetSlot(keb::kErrorRelease, ProcAddress(&NoOpProc));
}

}  // namespace tav
