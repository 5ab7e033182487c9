// The plug-in's provided procedures, found by name through a broker as any host finds them.
#pragma once

#include <string>

#include "host/broker/reference_broker.h"
#include "tav/tav.h"

namespace tavhost {

struct TavApi {
    // TAVTableInterface
    TAVTableSetBaseSpaceProc TableSetBaseSpace = nullptr;
    TAVTableGetBaseSpaceProc TableGetBaseSpace = nullptr;
    TAVTableSetIndexTableProc TableSetIndexTable = nullptr;
    TAVTableGetIndexTableProc TableGetIndexTable = nullptr;
    TAVNewTableProc NewTable = nullptr;
    TAVDeleteTableProc DeleteTable = nullptr;
    // TAVSpotColorInterface
    TAVSpotColorSetNameProc SpotSetName = nullptr;
    TAVSpotColorGetNameProc SpotGetName = nullptr;
    TAVSpotColorSetAlternateSpaceProc SpotSetAlternateSpace = nullptr;
    TAVSpotColorGetAlternateSpaceProc SpotGetAlternateSpace = nullptr;
    TAVSpotColorSetAlternateSpaceProfileProc SpotSetAlternateSpaceProfile = nullptr;
    TAVSpotColorGetAlternateSpaceProfileProc SpotGetAlternateSpaceProfile = nullptr;
    TAVSpotColorSetIndexTableProc SpotSetIndexTable = nullptr;
    TAVSpotColorGetIndexTableProc SpotGetIndexTable = nullptr;
    TAVSpotColorSetSolidityProc SpotSetSolidity = nullptr;
    TAVSpotColorGetSolidityProc SpotGetSolidity = nullptr;
    TAVNewSpotColorProc NewSpotColor = nullptr;
    TAVCopySpotColorProc CopySpotColor = nullptr;
    TAVAssignSpotColorProc AssignSpotColor = nullptr;
    TAVDeleteSpotColorProc DeleteSpotColor = nullptr;
    TAVSpotColorSetAltSpaceAndColorsProc SpotSetAltSpaceAndColors = nullptr;
    // TAVProfileInterface
    TAVProfileGetTypeProc ProfileGetType = nullptr;
    TAVProfileSetTypeProc ProfileSetType = nullptr;
    TAVProfileGetProcessProfileDataProc ProfileGetProcessProfileData = nullptr;
    TAVProfileSetProcessProfileDataProc ProfileSetProcessProfileData = nullptr;
    TAVProfileGetSpotCountProc ProfileGetSpotCount = nullptr;
    TAVProfileGetSpotColorProc ProfileGetSpotColor = nullptr;
    TAVProfileMakeProc ProfileMake = nullptr;
    TAVNewProfileProc NewProfile = nullptr;
    TAVDeleteProfileProc DeleteProfile = nullptr;
    // TAVUtilsInterface
    TAVIsValidProfileProc IsValidProfile = nullptr;
    // TAVTransformInterface
    TAVTransformMakeProc TransformMake = nullptr;
    TAVTransformApplyProc TransformApply = nullptr;
    TAVTransformGetDataProc TransformGetData = nullptr;
    TAVNewTransformProc NewTransform = nullptr;
    TAVDeleteTransformProc DeleteTransform = nullptr;

    // Fills every member from the broker; false (and the first missing "Interface.Method" in
    // *missing) when one is not registered.
    bool Resolve(const ReferenceBroker& broker, std::string* missing = nullptr);
};

}  // namespace tavhost
