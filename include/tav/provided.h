// The five interfaces libtav registers with the host broker at TAVInitialize: procedure types
// and the (method, procedure-type) names under which a host looks each one up.
// Objects (tables, spot colours, composite profiles, transforms) are opaque pointers.
#pragma once

#include <cstdint>

#include "tav/host_broker.h"
#include "tav/records.h"

extern "C" {

// ---- TAVTableInterface: 256-entry index tables of bytes in a base colour space ----
// Stores the table's colour space; the data stays as it is. Always answers 0.
typedef int32_t (*TAVTableSetBaseSpaceProc)(void* table, uint32_t space);
// Answers the table's colour space.
typedef uint32_t (*TAVTableGetBaseSpaceProc)(void* table);
// Copies channels x 256 bytes in; answers the byte count (0 for a space without channels).
typedef uint32_t (*TAVTableSetIndexTableProc)(void* table, const uint8_t* source);
// Copies channels x 256 bytes out (room for 1024 suffices); answers the byte count, 0 for an
// unknown space, or the channel count when the table holds no data.
typedef uint32_t (*TAVTableGetIndexTableProc)(void* table, uint8_t* destination);
// Makes an empty table; null when memory is exhausted.
typedef void* (*TAVNewTableProc)(void);
// Deletes a table; null is ignored.
typedef void (*TAVDeleteTableProc)(void* table);

// ---- TAVSpotColorInterface: one spot ink ----
// Sets the name (cut to 511 characters); the UTF-16 form is widened from the 8-bit one when null.
typedef void (*TAVSpotColorSetNameProc)(void* spot, const char* name, const char16_t* wideName);
// Writes both forms of the name into buffers of 512 units each.
typedef void (*TAVSpotColorGetNameProc)(void* spot, char name[512], char16_t wideName[512]);
// Stores the alternate colour space; nothing else changes.
typedef void (*TAVSpotColorSetAlternateSpaceProc)(void* spot, uint32_t space);
// Answers the alternate colour space.
typedef uint32_t (*TAVSpotColorGetAlternateSpaceProc)(void* spot);
// Copies a composite profile in as the alternate-space profile.
typedef void (*TAVSpotColorSetAlternateSpaceProfileProc)(void* spot, void* profile);
// Copies the alternate-space profile into a profile the caller made.
typedef void (*TAVSpotColorGetAlternateSpaceProfileProc)(void* spot, void* profile);
// Copies a table in as the tint ramp; the alternate space is not touched.
typedef void (*TAVSpotColorSetIndexTableProc)(void* spot, void* table);
// Copies the tint ramp into a table the caller made.
typedef void (*TAVSpotColorGetIndexTableProc)(void* spot, void* table);
// Stores the solidity handed to the engine's spot mixer (0 transparent, 1 opaque).
typedef void (*TAVSpotColorSetSolidityProc)(void* spot, double solidity);
// Answers the solidity.
typedef double (*TAVSpotColorGetSolidityProc)(void* spot);
// Makes an empty spot colour; null when memory is exhausted.
typedef void* (*TAVNewSpotColorProc)(void);
// Makes a deep copy; null when memory is exhausted.
typedef void* (*TAVCopySpotColorProc)(void* spot);
// Copies source into target; answers target.
typedef void* (*TAVAssignSpotColorProc)(void* target, void* source);
// Deletes a spot colour; null is ignored.
typedef void (*TAVDeleteSpotColorProc)(void* spot);
// Sets the alternate space and builds the 256-step tint ramp from paper to the given solid
// colour (CMYK, GRAY, RGB, XYZ nominally 0..1; Lab L 0..100, a and b -128..127).
typedef void (*TAVSpotColorSetAltSpaceAndColorsProc)(void* spot, uint32_t space, const float* components);

// ---- TAVProfileInterface: composite profiles (process profile and spot colours) ----
// Answers the profile type (1 process, 2 process and spot, 3 spot).
typedef int32_t (*TAVProfileGetTypeProc)(void* profile);
// Stores the profile type; nothing else changes.
typedef void (*TAVProfileSetTypeProc)(void* profile, int32_t type);
// Writes the process profile handle with a new engine reference for the caller (types 1, 2).
// 0; "ipft" for another type (nothing written); "engn" when the engine refuses the reference
// (the handle is written all the same, without a reference for the caller).
typedef uint32_t (*TAVProfileGetProcessProfileDataProc)(void* profile, uint32_t* outHandle);
// Stores a process profile handle; the profile takes its own engine reference (types 1, 2).
// 0; "ipft" for another type (nothing changes); "engn" when the engine refuses to take back
// the old handle's reference (the old handle stays) or to add one to the new handle.
typedef uint32_t (*TAVProfileSetProcessProfileDataProc)(void* profile, uint32_t handle);
// Answers the number of spot colours.
typedef uint32_t (*TAVProfileGetSpotCountProc)(void* profile);
// Copies spot colour `index` into a spot colour the caller made (types 2, 3).
// 0; "ipft" for another type; "bidx" when index is not below the spot count.
typedef uint32_t (*TAVProfileGetSpotColorProc)(void* profile, void* spot, uint32_t index);
// Replaces the spot colours with copies of the given ones; *processAndSpot must be 1 for type 2.
// 0; "ipft" for type 1, for type 2 without 1, and for any other type (nothing changes).
typedef uint32_t (*TAVProfileMakeProc)(void* profile, const int32_t* processAndSpot, void* const* spots,
                                       uint32_t count);
// Makes an empty profile (type 0); null when memory is exhausted.
typedef void* (*TAVNewProfileProc)(void);
// Deletes a profile and gives its engine reference back; null is ignored.
typedef void (*TAVDeleteProfileProc)(void* profile);

// ---- TAVUtilsInterface ----
// Answers 1 when *profileReference is a profile of type 1, 2 or 3, else 0.
typedef int32_t (*TAVIsValidProfileProc)(void* const* profileReference);

// ---- TAVTransformInterface: the overprint transform ----
// Builds the overprint transform from a source profile (type 2 or 3) to an output profile.
// 0; "ipft" for a source of another type (no engine call); "engn" when an engine call fails
// or a profile has no process profile (every reference the build took is given back and the
// transform keeps what it held before). Intents other than 0..3 are taken as 0.
typedef uint32_t (*TAVTransformMakeProc)(void* transform, void* source, void* output, int32_t intent,
                                         uint32_t unused1, uint32_t unused2);
// Runs the pixels of the source buffer through the transform into the destination buffer.
// 0; "engn" when the engine refuses the transform's reference, fails the pixels, or refuses
// the reference back, and for a descriptor of more than 64 channels (no engine call).
typedef uint32_t (*TAVTransformApplyProc)(void* transform, const TAVBufferDescriptor* source,
                                          const TAVBufferDescriptor* destination, uint32_t pass1, uint32_t pass2,
                                          uint32_t unused1, uint32_t unused2);
// Writes the engine transform handle with a new engine reference for the caller.
// 0; "engn" when the engine refuses the reference (the handle is written all the same).
typedef uint32_t (*TAVTransformGetDataProc)(void* transform, uint32_t* outTransform);
// Makes a transform object holding nothing; null when memory is exhausted.
typedef void* (*TAVNewTransformProc)(void);
// Deletes a transform object and gives its engine reference back; null is ignored.
typedef void (*TAVDeleteTransformProc)(void* transform);

}  // extern "C"

#include "tav/provided_table.h"
