// TAVSpotColorInterface: spot colours for the host.
#include <new>

#include "model/provided_interfaces.h"
#include "model/provided_entry.h"
#include "model/spot_color.h"
#include "tav/provided.h"

namespace tav {

namespace {

// The procedures have C language linkage, as the host calls them.
extern "C" {

void SpotSetName(void* spot, const char* name, const char16_t* wideName) { AsSpotColor(spot).SetName(name, wideName); }

void SpotGetName(void* spot, char name[512], char16_t wideName[512]) { AsSpotColor(spot).GetName(name, wideName); }

void SpotSetAlternateSpace(void* spot, uint32_t space) { AsSpotColor(spot).SetAlternateSpace(space); }

uint32_t SpotGetAlternateSpace(void* spot) { return AsSpotColor(spot).GetAlternateSpace(); }

void SpotSetAlternateSpaceProfile(void* spot, void* profile) {
    AsSpotColor(spot).SetAlternateSpaceProfile(AsProfile(profile));
}

void SpotGetAlternateSpaceProfile(void* spot, void* profile) {
    AsProfile(profile) = AsSpotColor(spot).GetAlternateSpaceProfile();
}

void SpotSetIndexTable(void* spot, void* table) { AsSpotColor(spot).SetIndexTable(AsTable(table)); }

void SpotGetIndexTable(void* spot, void* table) { AsTable(table) = AsSpotColor(spot).GetIndexTable(); }

void SpotSetSolidity(void* spot, double solidity) { AsSpotColor(spot).SetSolidity(solidity); }

double SpotGetSolidity(void* spot) { return AsSpotColor(spot).GetSolidity(); }

void* NewSpotColor() { return new (std::nothrow) TAVSpotColor; }

// Null when memory runs out, for the object itself or for anything the copy allocates; the
// partly made copy is destroyed and gives back what it took. Engine start failures pass on.
void* CopySpotColor(void* spot) {
    try {
        return new TAVSpotColor(AsSpotColor(spot));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* AssignSpotColor(void* target, void* source) {
    AsSpotColor(target) = AsSpotColor(source);
    return target;
}

void DeleteSpotColor(void* spot) { delete static_cast<TAVSpotColor*>(spot); }

void SpotSetAltSpaceAndColors(void* spot, uint32_t space, const float* components) {
    AsSpotColor(spot).SetAltSpaceAndColors(space, components);
}

}  // extern "C"

}  // namespace

bool RegisterSpotColorInterface() {
    const ProvidedProcedure procedures[] = {TAV_SPOT_COLOR_PROCEDURES(TAV_PROVIDED_PROCEDURE)};
    return RegisterProcedures(kSpotColorInterface, procedures);
}

}  // namespace tav
