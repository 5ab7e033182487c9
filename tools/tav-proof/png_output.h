// Writing the preview as a PNG with its output profile embedded (iCCP). The file appears
// whole or not at all: it is written beside the target under a temporary name and renamed.
#pragma once

#include <string>

#include "icc_profiles.h"
#include "output_image.h"

namespace tavproof {

// Throws a RunError naming `path`; nothing is left behind on failure.
void WritePng(const std::string& path, const OutputImage& image, const IccBytes& profile,
              const std::string& profileName);

}  // namespace tavproof
