// TAVProfileInterface: composite profiles for the host.
#include <new>

#include "model/provided_interfaces.h"
#include "model/profile.h"
#include "model/provided_entry.h"
#include "model/spot_color.h"
#include "tav/provided.h"

namespace tav {

namespace {

// The procedures have C language linkage, as the host calls them.
extern "C" {

int32_t ProfileGetType(void* profile) { return AsProfile(profile).GetType(); }

void ProfileSetType(void* profile, int32_t type) { AsProfile(profile).SetType(type); }

uint32_t ProfileGetProcessProfileData(void* profile, uint32_t* outHandle) {
    return AsProfile(profile).GetProcessProfileData(outHandle);
}

uint32_t ProfileSetProcessProfileData(void* profile, uint32_t handle) {
    return AsProfile(profile).SetProcessProfileData(handle);
}

uint32_t ProfileGetSpotCount(void* profile) { return AsProfile(profile).GetSpotCount(); }

uint32_t ProfileGetSpotColor(void* profile, void* spot, uint32_t index) {
    return AsProfile(profile).GetSpotColor(AsSpotColor(spot), index);
}

uint32_t ProfileMake(void* profile, const int32_t* processAndSpot, void* const* spots, uint32_t count) {
    // The host's array of opaque spot-colour pointers, read as the pointers they are.
    return AsProfile(profile).Make(processAndSpot, reinterpret_cast<const TAVSpotColor* const*>(spots), count);
}

void* NewProfile() { return new (std::nothrow) TAVProfile; }

void DeleteProfile(void* profile) { delete static_cast<TAVProfile*>(profile); }

}  // extern "C"

}  // namespace

bool RegisterProfileInterface() {
    const ProvidedProcedure procedures[] = {TAV_PROFILE_PROCEDURES(TAV_PROVIDED_PROCEDURE)};
    return RegisterProcedures(kProfileInterface, procedures);
}

}  // namespace tav
