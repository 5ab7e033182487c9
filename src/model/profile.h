// A composite profile: a type, a counted process profile of the colour engine and an owned
// array of spot colours.
#pragma once

#include <cstdint>
#include <memory>

namespace tav {

class TAVSpotColor;

class TAVProfile {
public:
    TAVProfile();
    TAVProfile(const TAVProfile& other);
    TAVProfile& operator=(const TAVProfile& other);
    ~TAVProfile();

    int32_t GetType() const { return type_; }
    void SetType(int32_t type) { type_ = type; }
    // Types 1, 2: writes the handle and adds a reference the caller owns. "ipft" / "engn" / 0.
    uint32_t GetProcessProfileData(uint32_t* outHandle) const;
    // Types 1, 2: gives the old handle's reference back, stores the new one with its own reference.
    uint32_t SetProcessProfileData(uint32_t handle);
    uint32_t GetSpotCount() const { return spotCount_; }
    // Types 2, 3: copies spot `index` into `out`. "ipft" / "bidx" / 0.
    uint32_t GetSpotColor(TAVSpotColor& out, uint32_t index) const;
    // Type 2 with *processAndSpot == 1, or type 3: replaces the spots by copies of the given ones.
    uint32_t Make(const int32_t* processAndSpot, const TAVSpotColor* const* spots, uint32_t count);

private:
    void ReleaseAll();  // drops the spots and the process-profile reference
    void ReleaseSpots();
    // Gives back the reference on processProfile_, if one is held; the engine's answer.
    uint32_t ReleaseProcessProfile();

    int32_t type_ = 0;
    uint32_t processProfile_ = 0;
    // Whether the profile holds an engine reference on processProfile_. A handle whose
    // reference the engine refused stays stored (and is handed out as usual) but is never
    // given back, since the profile never obtained a reference on it.
    bool holdsReference_ = false;
    std::unique_ptr<TAVSpotColor[]> spots_;
    uint32_t spotCount_ = 0;
};

}  // namespace tav
