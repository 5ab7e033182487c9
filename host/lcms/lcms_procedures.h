// The 13 engine procedures a host calls itself, by their signatures, taken from the engine.
#pragma once

#include "host/lcms/lcms_engine.h"
#include "tav/colour_engine.h"

namespace tavhost {

struct LcmsProcedures {
    explicit LcmsProcedures(const LcmsEngine& e)
        : profileFromCode(e.ProcedureAs<TIZ_ProfileFromCodeProc2>(tiz::kProfileFromCode)),
          makeBufferProfile(e.ProcedureAs<TIZ_MakeBufferProfileProc2>(tiz::kMakeBufferProfile)),
          referenceProfile(e.ProcedureAs<TIZ_ReferenceProfileProc2>(tiz::kReferenceProfile)),
          unReferenceProfile(e.ProcedureAs<TIZ_UnReferenceProfileProc2>(tiz::kUnReferenceProfile)),
          makeColorTransform(e.ProcedureAs<TIZ_MakeColorTransformProc2>(tiz::kMakeColorTransform)),
          referenceTransform(e.ProcedureAs<TIZ_ReferenceTransformProc2>(tiz::kReferenceTransform)),
          unReferenceTransform(e.ProcedureAs<TIZ_UnReferenceTransformProc2>(tiz::kUnReferenceTransform)),
          applyTransform(e.ProcedureAs<TIZ_ApplyTransformProc2>(tiz::kApplyTransform)),
          applyGeneral(e.ProcedureAs<TIZ_ApplyGeneralProc2>(tiz::kApplyGeneral)),
          concatTransforms(e.ProcedureAs<TIZ_ConcatTransformsProc2>(tiz::kConcatTransforms)),
          mergeTransforms(e.ProcedureAs<TIZ_MergeTransformsProc2>(tiz::kMergeTransforms)),
          makeSpotMixerXYZ(e.ProcedureAs<TIZ_MakeSpotMixerXYZProc2>(tiz::kMakeSpotMixerXYZ)),
          makeNullWhiteXYZ(e.ProcedureAs<TIZ_MakeNullWhiteXYZProc2>(tiz::kMakeNullWhiteXYZ)) {}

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
