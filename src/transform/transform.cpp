#include "transform/transform.h"

#include "engine/engine_client.h"
#include "model/color_space.h"
#include "model/profile.h"
#include "tav/codes.h"
#include "transform/engine_calls.h"
#include "transform/engine_descriptor.h"
#include "transform/overprint_build.h"

namespace tav {

TAVTransform::~TAVTransform() {
    if (transform_ != 0) TIZUnReferenceTransform(transform_);  // nothing to do about a refusal here
}

uint32_t TAVTransform::Make(const TAVProfile& source, const TAVProfile& output, int32_t intent) {
    const int32_t type = source.GetType();
    if (type != kProfileProcessSpot && type != kProfileSpot) return kResultIpft;
    OverprintBuild build(MapRenderingIntent(intent));
    return build.Run(source, output, transform_);
}

uint32_t TAVTransform::GetData(uint32_t* outTransform) const {
    *outTransform = transform_;
    return TIZReferenceTransform(transform_) == 0 ? kResultOk : kResultEngn;
}

uint32_t TAVTransform::Apply(const TAVBufferDescriptor& source, const TAVBufferDescriptor& destination,
                             uint32_t pass1, uint32_t pass2) const {
    // Only the entries below each channel count are filled: the engine reads no others, and
    // clearing 2 x 1052 bytes would cost more than the rest of the call.
    EngineBufferDescriptor engineSource;
    EngineBufferDescriptor engineDestination;
    if (!ToEngineDescriptor(source, engineSource) || !ToEngineDescriptor(destination, engineDestination)) {
        return kResultEngn;
    }
    uint32_t reference = 0;
    if (GetData(&reference) != kResultOk) return kResultEngn;
    const int32_t applied = engine::ApplyGeneral(reference, &engineSource, &engineDestination, pass1, pass2);
    const uint32_t released = TIZUnReferenceTransform(reference);
    return applied == 0 && released == 0 ? kResultOk : kResultEngn;
}

}  // namespace tav
