// TAVSpotColorInterface: spot colours for the host.
#include <iterator>
#include <new>
#include <type_traits>

#include "entry/provided_interfaces.h"
#include "model/provided_entry.h"
#include "model/spot_color.h"
#include "tav/provided.h"

namespace tav {

namespace {

void SetName(void* spot, const char* name, const char16_t* wideName) { AsSpotColor(spot).SetName(name, wideName); }

void GetName(void* spot, char name[512], char16_t wideName[512]) { AsSpotColor(spot).GetName(name, wideName); }

void SetAlternateSpace(void* spot, uint32_t space) { AsSpotColor(spot).SetAlternateSpace(space); }

uint32_t GetAlternateSpace(void* spot) { return AsSpotColor(spot).GetAlternateSpace(); }

void SetAlternateSpaceProfile(void* spot, void* profile) {
    AsSpotColor(spot).SetAlternateSpaceProfile(AsProfile(profile));
}

void GetAlternateSpaceProfile(void* spot, void* profile) {
    AsProfile(profile) = AsSpotColor(spot).GetAlternateSpaceProfile();
}

void SetIndexTable(void* spot, void* table) { AsSpotColor(spot).SetIndexTable(AsTable(table)); }

void GetIndexTable(void* spot, void* table) { AsTable(table) = AsSpotColor(spot).GetIndexTable(); }

void SetSolidity(void* spot, double solidity) { AsSpotColor(spot).SetSolidity(solidity); }

double GetSolidity(void* spot) { return AsSpotColor(spot).GetSolidity(); }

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

void SetAltSpaceAndColors(void* spot, uint32_t space, const float* components) {
    AsSpotColor(spot).SetAltSpaceAndColors(space, components);
}

}  // namespace

bool RegisterSpotColorInterface() {
    const ProvidedProcedure procedures[] = {
        ProvidedEntry<TAVSpotColorSetNameProc>(kSpotColorMethods[0], SetName),
        ProvidedEntry<TAVSpotColorGetNameProc>(kSpotColorMethods[1], GetName),
        ProvidedEntry<TAVSpotColorSetAlternateSpaceProc>(kSpotColorMethods[2], SetAlternateSpace),
        ProvidedEntry<TAVSpotColorGetAlternateSpaceProc>(kSpotColorMethods[3], GetAlternateSpace),
        ProvidedEntry<TAVSpotColorSetAlternateSpaceProfileProc>(kSpotColorMethods[4], SetAlternateSpaceProfile),
        ProvidedEntry<TAVSpotColorGetAlternateSpaceProfileProc>(kSpotColorMethods[5], GetAlternateSpaceProfile),
        ProvidedEntry<TAVSpotColorSetIndexTableProc>(kSpotColorMethods[6], SetIndexTable),
        ProvidedEntry<TAVSpotColorGetIndexTableProc>(kSpotColorMethods[7], GetIndexTable),
        ProvidedEntry<TAVSpotColorSetSolidityProc>(kSpotColorMethods[8], SetSolidity),
        ProvidedEntry<TAVSpotColorGetSolidityProc>(kSpotColorMethods[9], GetSolidity),
        ProvidedEntry<TAVNewSpotColorProc>(kSpotColorMethods[10], NewSpotColor),
        ProvidedEntry<TAVCopySpotColorProc>(kSpotColorMethods[11], CopySpotColor),
        ProvidedEntry<TAVAssignSpotColorProc>(kSpotColorMethods[12], AssignSpotColor),
        ProvidedEntry<TAVDeleteSpotColorProc>(kSpotColorMethods[13], DeleteSpotColor),
        ProvidedEntry<TAVSpotColorSetAltSpaceAndColorsProc>(kSpotColorMethods[14], SetAltSpaceAndColors),
    };
    static_assert(std::extent_v<decltype(procedures)> == std::size(kSpotColorMethods));
    return RegisterProcedures(kSpotColorInterface, procedures);
}

}  // namespace tav
