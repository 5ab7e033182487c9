// The embedded 912-byte ICC 2.1 gray output profile ("Dot Gain 20%") handed to the engine as
// the tint profile of every spot mixer.
#pragma once

#include <array>
#include <cstdint>

namespace tav {

constexpr uint32_t kReferenceGrayProfileSize = 912;
const std::array<uint8_t, kReferenceGrayProfileSize>& ReferenceGrayProfile();

}  // namespace tav
