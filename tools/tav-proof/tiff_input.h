// Reading ink images from TIFF files into a ChannelImage (process channels first, 0 = no ink).
#pragma once

#include <string>
#include <vector>

#include "channel_image.h"
#include "cli_options.h"

namespace tavproof {

// A CMYK TIFF (PHOTOMETRIC_SEPARATED, 8 or 16 bits, contiguous or planar, strips or tiles)
// whose ink channels after the first four are spot inks named by the InkNames tag entries
// after the first four. One alpha channel is allowed: unassociated alpha fades the inks
// towards paper, associated alpha is already in the ink values; either way it is dropped.
ChannelImage ReadSeparatedTiff(const std::string& path);

// One grayscale TIFF per ink, all the same size: process inks by name (Cyan, Magenta,
// Yellow, Black or C, M, Y, K, any case; missing ones hold no ink), spot inks after them in
// the order given. MINISWHITE files store ink as is (0 = no ink); MINISBLACK files are gray
// pictures where black is ink (the largest value = no ink). Mixed 8 and 16-bit files are all
// widened to 16 bits.
ChannelImage ReadSeparations(const std::vector<SeparationArgument>& separations);

}  // namespace tavproof
