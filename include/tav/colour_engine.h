// The host's colour engine "TIZInterface2" as libtav uses it: the 115 method names in slot
// order (procedure-type name "TIZ_" + method + "Proc2"), the slots the plug-in calls, and
// the signatures of those calls. Every call answers 0 for success, nonzero for failure.
#pragma once

#include <cstdint>

#include "tav/host_broker.h"
#include "tav/records.h"

extern "C" {

// Makes the engine profile named by a code ("fXYZ", and in the reference engine "fLab", "sRGB").
typedef int32_t (*TIZ_ProfileFromCodeProc2)(uint32_t* outProfile, uint32_t code);
// Makes an engine profile from ICC bytes in memory.
typedef int32_t (*TIZ_MakeBufferProfileProc2)(uint32_t* outProfile, const void* iccBytes, uint32_t byteCount);
// Adds one reference to a profile.
typedef int32_t (*TIZ_ReferenceProfileProc2)(uint32_t profile);
// Gives one reference to a profile back.
typedef int32_t (*TIZ_UnReferenceProfileProc2)(uint32_t profile);
// Makes a transform from the source profile's data space to the destination's, with an ICC intent.
typedef int32_t (*TIZ_MakeColorTransformProc2)(uint32_t* outTransform, uint32_t source, uint32_t destination,
                                               int32_t intent, int32_t zero);
// Adds one reference to a transform.
typedef int32_t (*TIZ_ReferenceTransformProc2)(uint32_t transform);
// Gives one reference to a transform back.
typedef int32_t (*TIZ_UnReferenceTransformProc2)(uint32_t transform);
// Converts pixelCount packed pixels from one packing to another.
typedef int32_t (*TIZ_ApplyTransformProc2)(uint32_t transform, const void* sourcePixels, void* destPixels,
                                           uint32_t pixelCount, uint32_t sourcePacking, uint32_t destPacking,
                                           int32_t zero);
// Converts channel buffers described channel by channel.
typedef int32_t (*TIZ_ApplyGeneralProc2)(uint32_t transform, const EngineBufferDescriptor* source,
                                         const EngineBufferDescriptor* destination, uint32_t pass1, uint32_t pass2,
                                         int32_t zero);
// Makes the transform "first, then second".
typedef int32_t (*TIZ_ConcatTransformsProc2)(uint32_t* outTransform, uint32_t first, uint32_t second);
// Makes the base transform with the mixer's tint channel added to its inputs.
typedef int32_t (*TIZ_MergeTransformsProc2)(uint32_t* outTransform, uint32_t base, uint32_t mixer, int32_t zero);
// Makes a mixer that lays a spot ink (solid colour in "PXYZ" packing) over an XYZ colour.
typedef int32_t (*TIZ_MakeSpotMixerXYZProc2)(uint32_t* outTransform, const uint16_t solidXYZ[4], double solidity,
                                             uint32_t tintProfile);
// Makes a transform with no inputs that gives the media white in XYZ.
typedef int32_t (*TIZ_MakeNullWhiteXYZProc2)(uint32_t* outTransform);

}  // extern "C"

namespace tiz {

constexpr const char* kInterface = "TIZInterface2";
constexpr unsigned kMethodCount = 115;

#define TIZ_METHOD(name) TAVMethodName{#name, "TIZ_" #name "Proc2"}
constexpr TAVMethodName kMethods[kMethodCount] = {
    TIZ_METHOD(DefaultCallbacks),
    TIZ_METHOD(Initialize),
    TIZ_METHOD(Terminate),
    TIZ_METHOD(GetOption),
    TIZ_METHOD(SetOption),
    TIZ_METHOD(PurgeCaches),
    TIZ_METHOD(BuildDatabase),
    TIZ_METHOD(MakeProfileList),
    TIZ_METHOD(ReferenceProfileList),
    TIZ_METHOD(UnReferenceProfileList),
    TIZ_METHOD(ProfileListCount),
    TIZ_METHOD(ProfileListItemDescription),
    TIZ_METHOD(ProfileListItemCode),
    TIZ_METHOD(ProfileFromDescription),
    TIZ_METHOD(ProfileFromCode),
    TIZ_METHOD(OutputToInputCode),
    TIZ_METHOD(EngineCount),
    TIZ_METHOD(EngineInfo),
    TIZ_METHOD(SetEngine),
    TIZ_METHOD(ProfilesMatch),
    TIZ_METHOD(QueryProfile),
    TIZ_METHOD(MonitorProfile),
    TIZ_METHOD(MainMonitorProfile),
    TIZ_METHOD(MakeBufferProfile),
    TIZ_METHOD(MakeRAMProfile),
    TIZ_METHOD(MakeROMProfile),
    TIZ_METHOD(ReferenceProfile),
    TIZ_METHOD(UnReferenceProfile),
    TIZ_METHOD(ProfileSize),
    TIZ_METHOD(ProfileData),
    TIZ_METHOD(ProfileInputCapable),
    TIZ_METHOD(ProfileOutputCapable),
    TIZ_METHOD(ProfileColorSpace),
    TIZ_METHOD(ProfileIntent),
    TIZ_METHOD(SetProfileIntent),
    TIZ_METHOD(ProfileDescription),
    TIZ_METHOD(ProfilesEqual),
    TIZ_METHOD(ProfileFileName),
    TIZ_METHOD(ProfileCopyright),
    TIZ_METHOD(ProfileHeader),
    TIZ_METHOD(ProfileTagInfo),
    TIZ_METHOD(ProfileCopyData),
    TIZ_METHOD(SetProfileTag),
    TIZ_METHOD(MakeString),
    TIZ_METHOD(ReferenceString),
    TIZ_METHOD(UnReferenceString),
    TIZ_METHOD(StringASCII),
    TIZ_METHOD(StringUnicode),
    TIZ_METHOD(MakeColorTransform),
    TIZ_METHOD(MakeGamutTest),
    TIZ_METHOD(ReferenceTransform),
    TIZ_METHOD(UnReferenceTransform),
    TIZ_METHOD(LoadTransform),
    TIZ_METHOD(UnloadTransform),
    TIZ_METHOD(TransformColorSpaces),
    TIZ_METHOD(TransformComponents),
    TIZ_METHOD(ApplyTransform),
    TIZ_METHOD(ApplyGeneral),
    TIZ_METHOD(ConcatTransforms),
    TIZ_METHOD(MergeTransforms),
    TIZ_METHOD(OptimizeTransform),
    TIZ_METHOD(MakeCompressXYZ),
    TIZ_METHOD(MakeExtractChannel),
    TIZ_METHOD(MakeSubsetChannels),
    TIZ_METHOD(MakeSpotMixerXYZ),
    TIZ_METHOD(MakeAlphaMixerXYZ),
    TIZ_METHOD(MakeCheckerMixerXYZ),
    TIZ_METHOD(MakeNOPTransform),
    TIZ_METHOD(MakeTableTransform),
    TIZ_METHOD(MakeCalRGB),
    TIZ_METHOD(ExtractCalRGB),
    TIZ_METHOD(MakeSimpleRGB),
    TIZ_METHOD(ExtractSimpleRGB),
    TIZ_METHOD(MakeCalGray),
    TIZ_METHOD(ExtractCalGray),
    TIZ_METHOD(MakeCalBlack),
    TIZ_METHOD(ExtractCalBlack),
    TIZ_METHOD(MakeCalLab),
    TIZ_METHOD(ExtractCalLab),
    TIZ_METHOD(MakeCalCMYK),
    TIZ_METHOD(MakeCallbackCMYK),
    TIZ_METHOD(MakeCalCSA),
    TIZ_METHOD(ExtractCSA),
    TIZ_METHOD(ExtractCRD),
    TIZ_METHOD(MakeSettings),
    TIZ_METHOD(ReferenceSettings),
    TIZ_METHOD(UnReferenceSettings),
    TIZ_METHOD(GetSettingsProfile),
    TIZ_METHOD(SetSettingsProfile),
    TIZ_METHOD(GetSettingsString),
    TIZ_METHOD(SetSettingsString),
    TIZ_METHOD(GetSettingsUnsigned32),
    TIZ_METHOD(SetSettingsUnsigned32),
    TIZ_METHOD(LoadSettings),
    TIZ_METHOD(SaveSettings),
    TIZ_METHOD(MakePresetList),
    TIZ_METHOD(ReferencePresetList),
    TIZ_METHOD(UnReferencePresetList),
    TIZ_METHOD(PresetListCount),
    TIZ_METHOD(PresetListItemFile),
    TIZ_METHOD(PresetFileToName),
    TIZ_METHOD(PresetDirectory),
    TIZ_METHOD(GetTIZGlobals),
    TIZ_METHOD(MakeNullWhiteXYZ),
    TIZ_METHOD(MakeTintMixerXYZ),
    TIZ_METHOD(ProfilesEquivalent),
    TIZ_METHOD(SetProfileHeader),
    TIZ_METHOD(StringLocalized),
    TIZ_METHOD(FindDirectory),
    TIZ_METHOD(QueryTransform),
    TIZ_METHOD(ProfileID),
    TIZ_METHOD(ProfileFromID),
    TIZ_METHOD(RestrictJPEG2000),
    TIZ_METHOD(RestrictV2Profile),
    TIZ_METHOD(ProfileFromJPXLabParams),
};
#undef TIZ_METHOD

// Slots the plug-in calls.
enum Slot : unsigned {
    kProfileFromCode = 14,
    kMakeBufferProfile = 23,
    kReferenceProfile = 26,
    kUnReferenceProfile = 27,
    kMakeColorTransform = 48,
    kReferenceTransform = 50,
    kUnReferenceTransform = 51,
    kApplyTransform = 56,
    kApplyGeneral = 57,
    kConcatTransforms = 58,
    kMergeTransforms = 59,
    kMakeSpotMixerXYZ = 64,
    kMakeNullWhiteXYZ = 103,
};

}  // namespace tiz
