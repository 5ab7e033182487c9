// TAVProfile: the type rules, one engine reference per stored process-profile handle, and
// deep copies of the spot colours.
#include "model/profile.h"

#include "engine/engine_client.h"
#include "model/spot_color.h"
#include "tav/codes.h"

namespace tav {

namespace {

bool HasProcessProfile(int32_t type) { return type == kProfileProcess || type == kProfileProcessSpot; }
bool HasSpots(int32_t type) { return type == kProfileProcessSpot || type == kProfileSpot; }

}  // namespace

TAVProfile::TAVProfile() = default;

// A constructor that throws runs no destructor, so what the assignment took is given back here.
TAVProfile::TAVProfile(const TAVProfile& other) {
    try {
        *this = other;
    } catch (...) {
        ReleaseAll();
        throw;
    }
}

TAVProfile::~TAVProfile() { ReleaseAll(); }

// Goes through the source's own operations, so only the fields that the source's type admits
// are taken. Should memory for the spot array run out, bad_alloc leaves the target with no
// spots at all rather than a count of spots it does not hold.
TAVProfile& TAVProfile::operator=(const TAVProfile& other) {
    if (this == &other) return *this;
    ReleaseAll();
    type_ = other.type_;
    uint32_t handle = 0;
    const bool referenced = other.GetProcessProfileData(&handle) == kResultOk;
    processProfile_ = handle;
    holdsReference_ = referenced;
    if (other.spotCount_ != 0) {
        spots_ = std::make_unique<TAVSpotColor[]>(other.spotCount_);
        spotCount_ = other.spotCount_;
        for (uint32_t i = 0; i < spotCount_; ++i) other.GetSpotColor(spots_[i], i);
    }
    return *this;
}

uint32_t TAVProfile::GetProcessProfileData(uint32_t* outHandle) const {
    if (!HasProcessProfile(type_)) return kResultIpft;
    *outHandle = processProfile_;
    return TIZReferenceProfile(processProfile_) == 0 ? kResultOk : kResultEngn;
}

uint32_t TAVProfile::SetProcessProfileData(uint32_t handle) {
    if (!HasProcessProfile(type_)) return kResultIpft;
    if (ReleaseProcessProfile() != 0) return kResultEngn;  // the old handle and its reference stay
    processProfile_ = handle;
    holdsReference_ = false;
    if (TIZReferenceProfile(handle) != 0) return kResultEngn;
    holdsReference_ = true;
    return kResultOk;
}

uint32_t TAVProfile::GetSpotColor(TAVSpotColor& out, uint32_t index) const {
    if (!HasSpots(type_)) return kResultIpft;
    if (index >= spotCount_) return kResultBidx;
    out = spots_[index];
    return kResultOk;
}

uint32_t TAVProfile::Make(const int32_t* processAndSpot, const TAVSpotColor* const* spots, uint32_t count) {
    const int32_t processAndSpotFlag = *processAndSpot;
    const bool accepted = (type_ == kProfileProcessSpot && processAndSpotFlag == 1) || type_ == kProfileSpot;
    if (!accepted) return kResultIpft;
    ReleaseSpots();
    if (count != 0) {
        spots_ = std::make_unique<TAVSpotColor[]>(count);
        spotCount_ = count;
        for (uint32_t i = 0; i < count; ++i) spots_[i] = *spots[i];
    }
    return kResultOk;
}

void TAVProfile::ReleaseSpots() {
    spots_.reset();
    spotCount_ = 0;
}

uint32_t TAVProfile::ReleaseProcessProfile() {
    if (processProfile_ == 0 || !holdsReference_) return 0;
    return TIZUnReferenceProfile(processProfile_);
}

void TAVProfile::ReleaseAll() {
    ReleaseSpots();
    ReleaseProcessProfile();  // the answer is not checked: the reference is dropped either way
    processProfile_ = 0;
    holdsReference_ = false;
}

}  // namespace tav
