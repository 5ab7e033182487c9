// A spot colour: names, solidity, alternate space with its composite profile, and the tint ramp.
#pragma once

#include <cstdint>

#include "model/profile.h"
#include "model/table.h"

namespace tav {

// Copies a zero-terminated UTF-16 string of at most `maximum` units and terminates it; the
// destination has room for maximum + 1 units.
void CopyWideString(char16_t* destination, const char16_t* source, uint32_t maximum);

class TAVSpotColor {
public:
    static constexpr uint32_t kNameCapacity = 512;

    TAVSpotColor() = default;
    TAVSpotColor(const TAVSpotColor& other);
    TAVSpotColor& operator=(const TAVSpotColor& other);
    ~TAVSpotColor() = default;

    void SetName(const char* name, const char16_t* wideName);
    void GetName(char* name, char16_t* wideName) const;
    void SetAlternateSpace(uint32_t space) { alternateSpace_ = space; }
    uint32_t GetAlternateSpace() const { return alternateSpace_; }
    void SetAlternateSpaceProfile(const TAVProfile& profile) { alternateSpaceProfile_ = profile; }
    const TAVProfile& GetAlternateSpaceProfile() const { return alternateSpaceProfile_; }
    void SetIndexTable(const TAVTable& table) { indexTable_ = table; }
    const TAVTable& GetIndexTable() const { return indexTable_; }
    void SetSolidity(double solidity) { solidity_ = solidity; }
    double GetSolidity() const { return solidity_; }
    // Sets the alternate space and builds the 256-entry tint ramp to the solid colour given by
    // the components; an unsupported space changes nothing.
    void SetAltSpaceAndColors(uint32_t space, const float* components);

private:
    char name_[kNameCapacity] = {};
    char16_t wideName_[kNameCapacity] = {};
    double solidity_ = 0;
    uint32_t alternateSpace_ = 0;
    TAVProfile alternateSpaceProfile_;
    TAVTable indexTable_;
};

}  // namespace tav
