// Runs an ink image through the overprint transform in bands of rows, on several threads
// at once, into the output image. Every band is one Apply call whose descriptors point into
// the images: nothing is copied.
#pragma once

#include <cstdint>
#include <vector>

#include "channel_image.h"
#include "host/broker/tav_api.h"
#include "output_image.h"
#include "progress_bar.h"

namespace tavproof {

struct BandSource {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerSample = 8;
    std::vector<ImageChannel> channels;  // the transform's inputs, in order
};

// Rows a band gets: enough bands for every thread to stay busy, none too large.
uint32_t BandRows(uint32_t height, unsigned threads);

// Throws a RunError when the plug-in refuses a band; rethrows what a worker's Apply threw.
void ApplyInBands(const tavhost::TavApi& api, void* transform, const BandSource& source, uint32_t outputSpace,
                  OutputImage& output, unsigned threads, ProgressBar& progress);

}  // namespace tavproof
