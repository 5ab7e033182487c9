// The 13 engine procedures a host calls itself, by their signatures, taken from the engine:
// one member each, named after its method in lower camel case (profileFromCode ...).
#pragma once

#include "host/lcms/lcms_engine.h"
#include "tav/colour_engine.h"

namespace tavhost {

// A table of typed function pointers, filled once at construction. The engine passed in serves
// only for the lookup and is not kept: a call through a member reaches whichever engine is current
// at that moment, even if that is another one.
struct LcmsProcedures {
    // Each slot constant carries its procedure's type, so ProcedureAs deduces the cast from it,
    // and pairing a member with a slot of a different signature does not compile. Two slots of the
    // same signature could still be swapped unnoticed, so check the names when adding a line.
    explicit LcmsProcedures(const LcmsEngine& e)
        : profileFromCode(e.ProcedureAs(tiz::kProfileFromCode)),
          makeBufferProfile(e.ProcedureAs(tiz::kMakeBufferProfile)),
          referenceProfile(e.ProcedureAs(tiz::kReferenceProfile)),
          unReferenceProfile(e.ProcedureAs(tiz::kUnReferenceProfile)),
          makeColorTransform(e.ProcedureAs(tiz::kMakeColorTransform)),
          referenceTransform(e.ProcedureAs(tiz::kReferenceTransform)),
          unReferenceTransform(e.ProcedureAs(tiz::kUnReferenceTransform)),
          applyTransform(e.ProcedureAs(tiz::kApplyTransform)),
          applyGeneral(e.ProcedureAs(tiz::kApplyGeneral)),
          concatTransforms(e.ProcedureAs(tiz::kConcatTransforms)),
          mergeTransforms(e.ProcedureAs(tiz::kMergeTransforms)),
          makeSpotMixerXYZ(e.ProcedureAs(tiz::kMakeSpotMixerXYZ)),
          makeNullWhiteXYZ(e.ProcedureAs(tiz::kMakeNullWhiteXYZ)) {}

    TIZ_ProfileFromCodeProc2 profileFromCode;
    TIZ_MakeBufferProfileProc2 makeBufferProfile;
    TIZ_ReferenceProfileProc2 referenceProfile;
    TIZ_UnReferenceProfileProc2 unReferenceProfile;
    TIZ_MakeColorTransformProc2 makeColorTransform;
    TIZ_ReferenceTransformProc2 referenceTransform;
    TIZ_UnReferenceTransformProc2 unReferenceTransform;
    TIZ_ApplyTransformProc2 applyTransform;
    TIZ_ApplyGeneralProc2 applyGeneral;
    TIZ_ConcatTransformsProc2 concatTransforms;
    TIZ_MergeTransformsProc2 mergeTransforms;
    TIZ_MakeSpotMixerXYZProc2 makeSpotMixerXYZ;
    TIZ_MakeNullWhiteXYZProc2 makeNullWhiteXYZ;
};

}  // namespace tavhost
