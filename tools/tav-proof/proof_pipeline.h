// A proof as a stream of bands: the source's rows are read a band at a time, the transform
// turns each band into output values on worker threads, and every sink takes the bands in
// row order. Memory follows the bands in flight, not the image: a few bands a thread.
//
// The pipeline holds nothing between runs, so one process can run it again and again with
// a transform made once (the viewer does), over the same source or another.
#pragma once

#include <cstdint>
#include <vector>

#include "host/broker/tav_api.h"
#include "ink_selection.h"
#include "ink_source.h"
#include "progress_bar.h"
#include "proof_band.h"

namespace tavproof {

// Rows of a band for a proof of this width: about a MiB of inks and output a band, at most
// 256 rows. It depends on nothing but the image, so every sink sees the same bands
// whatever the thread count.
uint32_t PipelineBandRows(uint32_t width, size_t inkChannels, uint32_t bitsPerSample, uint32_t outputChannels);

// Runs the proof of `source` through `transform` (made for the selection's inks and
// `outputSpace`, RGB or gray) on `threads` worker threads, and hands every band to every
// sink in order, then calls their Finish. The ink band a sink sees holds the plates that
// print: C, M, Y, K (those that are off point at a plane of no ink) and the selected spot
// inks in the selection's order, after alpha. Throws the first failure of a read, an
// Apply or a sink (a RunError naming the culprit); sinks then get no Finish.
void RunProofPipeline(const tavhost::TavApi& api, void* transform, InkSource& source, const InkSelection& selection,
                      uint32_t outputSpace, unsigned threads, ProgressBar& progress, const std::vector<BandSink*>& sinks);

}  // namespace tavproof
