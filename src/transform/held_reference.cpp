#include "transform/held_reference.h"

#include "engine/engine_client.h"

namespace tav {

HeldReference::~HeldReference() {
    if (held_) GiveBack();  // on the way out of a failed build; the engine's answer changes nothing
}

bool HeldReference::Took(uint32_t result) {
    if (result != 0) return false;
    handle_ = pending_;
    held_ = true;
    return true;
}

bool HeldReference::GiveBack() {
    held_ = false;
    const uint32_t result =
        kind_ == Kind::Profile ? TIZUnReferenceProfile(handle_) : TIZUnReferenceTransform(handle_);
    return result == 0;
}

uint32_t HeldReference::HandOver() {
    held_ = false;
    return handle_;
}

void HeldReference::TakeFrom(HeldReference& other) {
    handle_ = other.handle_;
    held_ = other.held_;
    other.held_ = false;
}

}  // namespace tav
