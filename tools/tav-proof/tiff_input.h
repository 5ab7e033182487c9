// Reading ink images from TIFF files band by band (process channels first, 0 = no ink).
// Before anything is allocated for pixels, the file must hold the bytes its header claims:
// an uncompressed strip or tile at least its own size, compressed data no more than
// kMaxCompressionRatio times its byte count in all; a tile at most kMaxTileBytes. Memory then
// follows the rows read: one band, and for tiled files one row of tiles a storage plane.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channel_image.h"
#include "cli_options.h"
#include "ink_source.h"

namespace tavproof {

// A CMYK TIFF (PHOTOMETRIC_SEPARATED, 8 or 16 bits, contiguous or planar, strips or tiles)
// whose ink channels after the first four are spot inks named by the InkNames tag entries
// after the first four. One alpha channel is allowed: unassociated alpha fades the inks
// towards paper, associated alpha is already in the ink values; either way it is dropped.
// `readThreads`: how many storage planes (of a planar file) are decoded at once.
std::unique_ptr<InkSource> OpenSeparatedTiff(const std::string& path, unsigned readThreads = 1);

// One grayscale TIFF per ink, all the same size: process inks by name (Cyan, Magenta,
// Yellow, Black or C, M, Y, K, any case; missing ones hold no ink), spot inks after them in
// the order given. MINISWHITE files store ink as is (0 = no ink); MINISBLACK files are gray
// pictures where black is ink (the largest value = no ink). Mixed 8 and 16-bit files are all
// widened to 16 bits.
// `readThreads`: how many of the files are read at once.
std::unique_ptr<InkSource> OpenSeparations(const std::vector<SeparationArgument>& separations,
                                           unsigned readThreads = 1);

// The same, read whole into memory.
ChannelImage ReadSeparatedTiff(const std::string& path);
ChannelImage ReadSeparations(const std::vector<SeparationArgument>& separations);

// Deflate cannot do better than about 1,032 to 1, and LZW and PackBits do worse; zstd and
// LZMA do better only on long runs of one value. A file that claims more pixel data than
// this many times the compressed bytes it holds is refused before any of it is decoded.
constexpr uint64_t kMaxCompressionRatio = 20000;
// One decoded tile; the largest tiles in use are a few MiB.
constexpr uint64_t kMaxTileBytes = uint64_t(64) << 20;

}  // namespace tavproof
