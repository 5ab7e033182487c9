// Small pure functions over colour-space codes and rendering intents.
#pragma once

#include <cstdint>

namespace tav {

// 4 for CMYK, 1 for GRAY, 3 for Lab, RGB and XYZ, 0 for anything else.
uint32_t ChannelCount(uint32_t space);
// The five known spaces unchanged; anything else "Lab ".
uint32_t CanonicalSpace(uint32_t space);
// The engine packing for colour data in a space; "lab " for anything unknown.
uint32_t PackingCode(uint32_t space);
// 1, 2 and 3 unchanged; everything else 0.
int32_t MapRenderingIntent(int32_t intent);

}  // namespace tav
