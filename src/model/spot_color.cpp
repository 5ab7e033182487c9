// TAVSpotColor: names, solidity, alternate space, alternate-space profile and tint ramp, all
// held by value and copied deeply.
#include "model/spot_color.h"

#include "model/tint_ramp.h"

namespace tav {

namespace {

constexpr uint32_t kNameLength = TAVSpotColor::kNameCapacity - 1;  // 511

// The first 511 bytes of a zero-terminated name, zero-padded, and byte 511 set to 0: all 512
// bytes of the destination are written.
void CopyName(char* destination, const char* source) {
    uint32_t i = 0;
    for (; i < kNameLength && source[i] != 0; ++i) destination[i] = source[i];
    for (; i < TAVSpotColor::kNameCapacity; ++i) destination[i] = 0;
}

// An 8-bit name byte as a UTF-16 unit: bytes from 0x80 are taken as signed, so 0xE9 becomes
// 0xFFE9.
char16_t Widen(char byte) { return char16_t(static_cast<signed char>(byte)); }

}  // namespace

void CopyWideString(char16_t* destination, const char16_t* source, uint32_t maximum) {
    uint32_t i = 0;
    for (; i < maximum && source[i] != 0; ++i) destination[i] = source[i];
    destination[i] = 0;
}

TAVSpotColor::TAVSpotColor(const TAVSpotColor& other) { *this = other; }

TAVSpotColor& TAVSpotColor::operator=(const TAVSpotColor& other) {
    if (this == &other) return *this;
    CopyName(name_, other.name_);
    CopyWideString(wideName_, other.wideName_, kNameLength);
    alternateSpace_ = other.alternateSpace_;
    alternateSpaceProfile_ = other.alternateSpaceProfile_;
    indexTable_ = other.indexTable_;
    solidity_ = other.solidity_;
    return *this;
}

void TAVSpotColor::SetName(const char* name, const char16_t* wideName) {
    CopyName(name_, name);
    if (wideName != nullptr) {
        CopyWideString(wideName_, wideName, kNameLength);
        return;
    }
    // The widened name is cut to 511 units like any UTF-16 name, so only those units are
    // widened, straight into place: no temporary string and so no allocation that could fail.
    uint32_t i = 0;
    for (; i < kNameLength && name[i] != 0; ++i) wideName_[i] = Widen(name[i]);
    wideName_[i] = 0;
}

void TAVSpotColor::GetName(char* name, char16_t* wideName) const {
    CopyName(name, name_);
    CopyWideString(wideName, wideName_, kNameLength);
}

void TAVSpotColor::SetAltSpaceAndColors(uint32_t space, const float* components) {
    uint8_t ramp[kTintRampBytes];
    if (BuildTintRamp(space, components, ramp) == 0) return;
    TAVTable table;
    table.SetBaseSpace(space);
    table.SetIndexTable(ramp);
    // The table first: should memory run out, the spot colour stays as it was.
    indexTable_ = table;
    alternateSpace_ = space;
}

}  // namespace tav
