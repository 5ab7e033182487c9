// One engine reference (profile or transform) that a build has taken and not yet given back.
// A reference still held when its holder goes away is given back then, so that every way out
// of a build returns exactly what the build took, each reference once.
#pragma once

#include <cstdint>

namespace tav {

class HeldReference {
public:
    enum class Kind { Profile, Transform };

    explicit HeldReference(Kind kind) : kind_(kind) {}
    HeldReference(const HeldReference&) = delete;
    HeldReference& operator=(const HeldReference&) = delete;
    ~HeldReference();

    // Where a creating call writes the new reference; Took then decides whether it is held.
    // Used as  ref.Took(CreatingCall(ref.Out(), ...)).
    uint32_t* Out() { return &pending_; }
    // Holds what the creating call wrote when it answered 0. True on success.
    bool Took(uint32_t result);

    uint32_t Handle() const { return handle_; }
    bool IsHeld() const { return held_; }

    // Gives the reference back. It counts as given back whatever the engine answers, so it is
    // never given back a second time. True when the engine accepted.
    bool GiveBack();
    // Hands the reference to a new owner, who gives it back from now on.
    uint32_t HandOver();
    // Takes over the reference another holder of the same kind held; this one holds none.
    void TakeFrom(HeldReference& other);

private:
    Kind kind_;
    uint32_t pending_ = 0;
    uint32_t handle_ = 0;
    bool held_ = false;
};

}  // namespace tav
