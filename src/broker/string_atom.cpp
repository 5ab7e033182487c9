/*
 * Holds one reference to a broker string atom and caches its text pointer. Each path that stores a
 * non-null atom ends up owning one reference, which the destructor returns through gStringTable,
 * so the table must still be usable then.
 */
#include "broker/string_atom.h"

#include "broker/broker_tables.h"
#include "broker/out_of_memory.h"

namespace tav {
namespace {

const char* TextOf(void* atom) { return gStringTable.Get<KEBGetCStringProc>(keb::kStringGetCString)(atom); }

}  // namespace

CKEBStringAtom::CKEBStringAtom(const char* text)
    : atom_(gStringTable.Get<KEBNewStringAtomProc>(keb::kStringNewStringAtom)(text)), text_(nullptr) {
    if (atom_ == nullptr) ThrowOutOfMemory();
    text_ = TextOf(atom_);
}

CKEBStringAtom::CKEBStringAtom(void* atom, bool adopt) : atom_(atom), text_(nullptr) {
    if (atom_ == nullptr) return;
    // Without this, the destructor would give back a reference that belongs to someone else.
    if (!adopt) gStringTable.Get<KEBAddRefStringAtomProc>(keb::kStringAddRef)(atom_);
    text_ = TextOf(atom_);
}

// Copying the text pointer is enough, as both holders keep the same atom referenced.
CKEBStringAtom::CKEBStringAtom(const CKEBStringAtom& other) : atom_(other.atom_), text_(other.text_) {
    if (atom_ != nullptr) gStringTable.Get<KEBAddRefStringAtomProc>(keb::kStringAddRef)(atom_);
}

CKEBStringAtom::~CKEBStringAtom() {
    if (atom_ != nullptr) gStringTable.Get<KEBDeleteStringAtomProc>(keb::kStringDeleteStringAtom)(atom_);
}

}  // namespace tav
