// The pipeline lcms2 links for a profile segment: the stages a transform between those
// profiles evaluates, after lcms2 has dropped identities and joined adjacent matrices, but
// before it resamples anything. The engine's kernel reads its tables from it, so they come
// from the profiles' own curves, grids and matrices rather than from a resampled transform.
#pragma once

#include <lcms2.h>

#include <functional>

#include "host/lcms/chain_description.h"

namespace tavhost {

// lcms2's floating-point pipelines hold XYZ divided by this (1 + 32767/32768, the largest
// value of 1.15 fixed point), so that 0..1 covers what 16-bit XYZ can hold.
constexpr double kPipelineXYZScale = 65535.0 / 32768.0;

// Links the segment as lcms2 would for a transform (same intents, no black-point
// compensation, the default adaptation state) and calls `inspect` with the linked pipeline,
// which lives only during the call. False, without a call, when lcms2 cannot link it.
bool InspectLinkedPipeline(const ProfileSegment& segment, const std::function<void(const cmsPipeline&)>& inspect);

}  // namespace tavhost
