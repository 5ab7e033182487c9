// The five interfaces libtav registers with the host broker, one table each: every entry is
// one procedure, in slot order, written once. The plug-in's registration, the (method,
// procedure-type) names a host looks procedures up by, the typed slots of an interface table
// and a host's table of procedures (host/broker/tav_api.h) are all made from these tables, so
// a name, its procedure type and its place cannot drift apart.
//
// An entry is X(prefix, method, type): `method` is the broker's method name, `type` the
// procedure type (its name is the procedure-type name), and prefix##method the procedure's
// name in a host's table and in the plug-in (the object's short name, or none for the
// procedures that make, copy, assign and delete objects).
#pragma once

#include "tav/host_broker.h"
#include "tav/provided.h"

#define TAV_TABLE_PROCEDURES(X)                    \
    X(Table, SetBaseSpace, TAVTableSetBaseSpaceProc)   \
    X(Table, GetBaseSpace, TAVTableGetBaseSpaceProc)   \
    X(Table, SetIndexTable, TAVTableSetIndexTableProc) \
    X(Table, GetIndexTable, TAVTableGetIndexTableProc) \
    X(, NewTable, TAVNewTableProc)                     \
    X(, DeleteTable, TAVDeleteTableProc)

#define TAV_SPOT_COLOR_PROCEDURES(X)                                          \
    X(Spot, SetName, TAVSpotColorSetNameProc)                                 \
    X(Spot, GetName, TAVSpotColorGetNameProc)                                 \
    X(Spot, SetAlternateSpace, TAVSpotColorSetAlternateSpaceProc)             \
    X(Spot, GetAlternateSpace, TAVSpotColorGetAlternateSpaceProc)             \
    X(Spot, SetAlternateSpaceProfile, TAVSpotColorSetAlternateSpaceProfileProc) \
    X(Spot, GetAlternateSpaceProfile, TAVSpotColorGetAlternateSpaceProfileProc) \
    X(Spot, SetIndexTable, TAVSpotColorSetIndexTableProc)                     \
    X(Spot, GetIndexTable, TAVSpotColorGetIndexTableProc)                     \
    X(Spot, SetSolidity, TAVSpotColorSetSolidityProc)                         \
    X(Spot, GetSolidity, TAVSpotColorGetSolidityProc)                         \
    X(, NewSpotColor, TAVNewSpotColorProc)                                    \
    X(, CopySpotColor, TAVCopySpotColorProc)                                  \
    X(, AssignSpotColor, TAVAssignSpotColorProc)                              \
    X(, DeleteSpotColor, TAVDeleteSpotColorProc)                              \
    X(Spot, SetAltSpaceAndColors, TAVSpotColorSetAltSpaceAndColorsProc)

#define TAV_PROFILE_PROCEDURES(X)                                    \
    X(Profile, GetType, TAVProfileGetTypeProc)                       \
    X(Profile, SetType, TAVProfileSetTypeProc)                       \
    X(Profile, GetProcessProfileData, TAVProfileGetProcessProfileDataProc) \
    X(Profile, SetProcessProfileData, TAVProfileSetProcessProfileDataProc) \
    X(Profile, GetSpotCount, TAVProfileGetSpotCountProc)             \
    X(Profile, GetSpotColor, TAVProfileGetSpotColorProc)             \
    X(Profile, Make, TAVProfileMakeProc)                             \
    X(, NewProfile, TAVNewProfileProc)                               \
    X(, DeleteProfile, TAVDeleteProfileProc)

#define TAV_UTILS_PROCEDURES(X) X(, IsValidProfile, TAVIsValidProfileProc)

#define TAV_TRANSFORM_PROCEDURES(X)                  \
    X(Transform, Make, TAVTransformMakeProc)         \
    X(Transform, Apply, TAVTransformApplyProc)       \
    X(Transform, GetData, TAVTransformGetDataProc)   \
    X(, NewTransform, TAVNewTransformProc)           \
    X(, DeleteTransform, TAVDeleteTransformProc)

// Every interface as X(interface name, table macro), in the order of this header (the
// plug-in registers them in its own order: spot colour, profile, table, transform, utilities).
#define TAV_PROVIDED_INTERFACES(X)                            \
    X(tav::kTableInterface, TAV_TABLE_PROCEDURES)             \
    X(tav::kSpotColorInterface, TAV_SPOT_COLOR_PROCEDURES)    \
    X(tav::kProfileInterface, TAV_PROFILE_PROCEDURES)         \
    X(tav::kUtilsInterface, TAV_UTILS_PROCEDURES)             \
    X(tav::kTransformInterface, TAV_TRANSFORM_PROCEDURES)

namespace tav {

constexpr const char* kTableInterface = "TAVTableInterface";
constexpr const char* kSpotColorInterface = "TAVSpotColorInterface";
constexpr const char* kProfileInterface = "TAVProfileInterface";
constexpr const char* kUtilsInterface = "TAVUtilsInterface";
constexpr const char* kTransformInterface = "TAVTransformInterface";

#define TAV_METHOD_NAME(prefix, method, type) TAVMethodName{#method, #type},
constexpr TAVMethodName kTableMethods[] = {TAV_TABLE_PROCEDURES(TAV_METHOD_NAME)};
constexpr TAVMethodName kSpotColorMethods[] = {TAV_SPOT_COLOR_PROCEDURES(TAV_METHOD_NAME)};
constexpr TAVMethodName kProfileMethods[] = {TAV_PROFILE_PROCEDURES(TAV_METHOD_NAME)};
constexpr TAVMethodName kUtilsMethods[] = {TAV_UTILS_PROCEDURES(TAV_METHOD_NAME)};
constexpr TAVMethodName kTransformMethods[] = {TAV_TRANSFORM_PROCEDURES(TAV_METHOD_NAME)};
#undef TAV_METHOD_NAME

// The typed slot of every procedure in its interface's table: k<prefix><method>Slot.
namespace slot_index {
#define TAV_SLOT_INDEX(prefix, method, type) prefix##method,
enum Table : unsigned { TAV_TABLE_PROCEDURES(TAV_SLOT_INDEX) };
enum SpotColor : unsigned { TAV_SPOT_COLOR_PROCEDURES(TAV_SLOT_INDEX) };
enum Profile : unsigned { TAV_PROFILE_PROCEDURES(TAV_SLOT_INDEX) };
enum Utils : unsigned { TAV_UTILS_PROCEDURES(TAV_SLOT_INDEX) };
enum Transform : unsigned { TAV_TRANSFORM_PROCEDURES(TAV_SLOT_INDEX) };
#undef TAV_SLOT_INDEX
}  // namespace slot_index

#define TAV_SLOT(prefix, method, type) \
    inline constexpr TAVProcedureSlot<type> k##prefix##method##Slot{slot_index::prefix##method};
TAV_TABLE_PROCEDURES(TAV_SLOT)
TAV_SPOT_COLOR_PROCEDURES(TAV_SLOT)
TAV_PROFILE_PROCEDURES(TAV_SLOT)
TAV_UTILS_PROCEDURES(TAV_SLOT)
TAV_TRANSFORM_PROCEDURES(TAV_SLOT)
#undef TAV_SLOT

}  // namespace tav
