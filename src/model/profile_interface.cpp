// TAVProfileInterface: composite profiles for the host.
#include <iterator>
#include <new>
#include <type_traits>

#include "entry/provided_interfaces.h"
#include "model/profile.h"
#include "model/provided_entry.h"
#include "model/spot_color.h"
#include "tav/provided.h"

namespace tav {

namespace {

int32_t GetType(void* profile) { return AsProfile(profile).GetType(); }

void SetType(void* profile, int32_t type) { AsProfile(profile).SetType(type); }

uint32_t GetProcessProfileData(void* profile, uint32_t* outHandle) {
    return AsProfile(profile).GetProcessProfileData(outHandle);
}

uint32_t SetProcessProfileData(void* profile, uint32_t handle) {
    return AsProfile(profile).SetProcessProfileData(handle);
}

uint32_t GetSpotCount(void* profile) { return AsProfile(profile).GetSpotCount(); }

uint32_t GetSpotColor(void* profile, void* spot, uint32_t index) {
    return AsProfile(profile).GetSpotColor(AsSpotColor(spot), index);
}

uint32_t Make(void* profile, const int32_t* processAndSpot, void* const* spots, uint32_t count) {
    // The host's array of opaque spot-colour pointers, read as the pointers they are.
    return AsProfile(profile).Make(processAndSpot, reinterpret_cast<const TAVSpotColor* const*>(spots), count);
}

void* NewProfile() { return new (std::nothrow) TAVProfile; }

void DeleteProfile(void* profile) { delete static_cast<TAVProfile*>(profile); }

}  // namespace

bool RegisterProfileInterface() {
    const ProvidedProcedure procedures[] = {
        ProvidedEntry<TAVProfileGetTypeProc>(kProfileMethods[0], GetType),
        ProvidedEntry<TAVProfileSetTypeProc>(kProfileMethods[1], SetType),
        ProvidedEntry<TAVProfileGetProcessProfileDataProc>(kProfileMethods[2], GetProcessProfileData),
        ProvidedEntry<TAVProfileSetProcessProfileDataProc>(kProfileMethods[3], SetProcessProfileData),
        ProvidedEntry<TAVProfileGetSpotCountProc>(kProfileMethods[4], GetSpotCount),
        ProvidedEntry<TAVProfileGetSpotColorProc>(kProfileMethods[5], GetSpotColor),
        ProvidedEntry<TAVProfileMakeProc>(kProfileMethods[6], Make),
        ProvidedEntry<TAVNewProfileProc>(kProfileMethods[7], NewProfile),
        ProvidedEntry<TAVDeleteProfileProc>(kProfileMethods[8], DeleteProfile),
    };
    static_assert(std::extent_v<decltype(procedures)> == std::size(kProfileMethods));
    return RegisterProcedures(kProfileInterface, procedures);
}

}  // namespace tav
