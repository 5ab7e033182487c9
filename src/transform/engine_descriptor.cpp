/*
 * Converts a host buffer descriptor into the engine's fixed-capacity form, as TAVTransform::Apply
 * needs for both its buffers.
 */
#include "transform/engine_descriptor.h"

#include <algorithm>

#include "model/color_space.h"

namespace tav {

bool ToEngineDescriptor(const TAVBufferDescriptor& in, EngineBufferDescriptor& out) {
    const uint32_t count = in.channelCount;
    // Tested before any write, since a larger count would overrun out.channels.
    if (count > kEngineMaxChannels) return false;
    out.leading = 0;
    out.space = CanonicalSpace(in.space);
    out.channelCount = count;
    std::copy_n(in.header, 4, out.header);
    std::copy_n(TAVChannels(&in), count, out.channels);
    return true;
}

}  // namespace tav
