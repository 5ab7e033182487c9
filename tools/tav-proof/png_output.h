// Encoding the preview as a PNG with its output profile embedded (iCCP), into the descriptor
// an output target hands out. Where the bytes go and when they become the output is the
// target's business: the caller commits it once the PNG is written.
#pragma once

#include <string>

#include "icc_profiles.h"
#include "output_target.h"
#include "output_image.h"

namespace tavproof {

// Opens the target and writes the whole PNG to it; throws a RunError naming the target.
void WritePng(OutputTarget& target, const OutputImage& image, const IccBytes& profile,
              const std::string& profileName);

}  // namespace tavproof
