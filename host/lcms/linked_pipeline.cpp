#include "host/lcms/linked_pipeline.h"

#include <lcms2_plugin.h>

#include <memory>

#include "host/lcms/lazy_lcms_transform.h"
#include "host/lcms/lcms_handles.h"

namespace tavhost {
namespace {

// What the optimisation hook hands back: a copy of the pipeline it was offered.
struct Capture {
    cmsPipeline* pipeline = nullptr;
};

// Called by lcms2 with the linked pipeline before any optimisation of its own. Keeps a copy
// and claims the pipeline optimised, so lcms2 spends no time resampling a transform that is
// only made to be looked at.
cmsBool CapturePipeline(cmsPipeline** lut, cmsUInt32Number, cmsUInt32Number*, cmsUInt32Number*, cmsUInt32Number*) {
    auto* capture = static_cast<Capture*>(cmsGetContextUserData(cmsGetPipelineContextID(*lut)));
    if (capture && !capture->pipeline) capture->pipeline = cmsPipelineDup(*lut);
    return TRUE;
}

struct ContextDeleter {
    void operator()(void* context) const {
        if (context) cmsDeleteContext(static_cast<cmsContext>(context));
    }
};

}  // namespace

bool InspectLinkedPipeline(const ProfileSegment& segment, const std::function<void(const cmsPipeline&)>& inspect) {
    cmsPluginOptimization hook{};
    hook.base.Magic = cmsPluginMagicNumber;
    hook.base.ExpectedVersion = LCMS_VERSION;
    hook.base.Type = cmsPluginOptimizationSig;
    hook.OptimizePtr = CapturePipeline;
    Capture capture;
    // A context of its own: the hook sees only this link, whatever other threads do.
    const std::unique_ptr<void, ContextDeleter> context(cmsCreateContext(&hook, &capture));
    if (!context) return false;
    const auto ctx = static_cast<cmsContext>(context.get());

    // The pipeline is the same whatever the formats, but lcms2 skips optimisation (and so
    // the hook) for 16-bit input from a linear RGB profile: 8-bit input wherever the space
    // has it (XYZ has none).
    const uint32_t inputBytes = segment.InputSpace() == cmsSigXYZData ? 2 : 1;
    if (!LazyLcmsTransform::Build(segment, inputBytes, 2, cmsFLAGS_NOCACHE, ctx)) {
        if (capture.pipeline) cmsPipelineFree(capture.pipeline);
        return false;
    }
    if (!capture.pipeline) return false;
    inspect(*capture.pipeline);
    cmsPipelineFree(capture.pipeline);
    return true;
}

}  // namespace tavhost
