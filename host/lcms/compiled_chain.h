// A chain description compiled for speed. Pixels go in runs of one row through three
// stages, always the same ones whether or not the chain has spots, so the same process
// values give the same bytes with and without spot channels whose tints are 0:
// - the process stage, into XYZ (D50) as floats: the engine's own grid (process_grid.h)
//   from the source profile's linked pipeline; lcms2 per run only for a source the grid
//   cannot hold (two or more than four channels). XYZ input is decoded, a null white is the
//   media white;
// - the spot mixers over each pixel's XYZ from their tint tables (one vector multiply-add
//   per spot with ink, none for a tint of 0); an XYZ-to-XYZ segment between mixers runs as
//   its own lcms2 transform;
// - the output stage: for a matrix/TRC output profile the engine's own matrix and curve
//   tables (output_shaper.h); for any other output profile the engine's grid over CIELAB
//   (output_grid.h); lcms2 per run only for an output it cannot sample (more than four
//   channels), fed the engine's 16-bit connection encoding (a CIELAB form, precise in the
//   darks where a table over linear XYZ is not) on a 65-point grid; XYZ output is encoded
//   as 1.15 fixed point.
// A chain made of one segment between two device spaces is cut at the connection space
// into a segment to XYZ and one from it, as the same conversion with spots is made.
//
// Either way a pixel that repeats its left neighbour is converted once (see pixel_run.h).
// Applying allocates nothing: runs live on the stack, whatever the image size. Tables and
// lcms2 transforms are built once on first use and then read without a lock, so any number
// of threads can apply one chain at once.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "host/lcms/chain_description.h"
#include "host/lcms/lazy_lcms_transform.h"
#include "host/lcms/output_grid.h"
#include "host/lcms/output_shaper.h"
#include "host/lcms/pixel_layout.h"
#include "host/lcms/process_grid.h"

namespace tavhost {

class CompiledChain {
public:
    explicit CompiledChain(const ChainDescription& chain);

    // Converts `source` (the chain's inputs) into `destination` (its output channels); both
    // layouts are checked by the caller and have the same size. False, with nothing written,
    // when lcms2 cannot build a transform the chain needs.
    bool Apply(const ImageLayout& source, const ImageLayout& destination) const;

    // Which stages run in the engine's own kernel (built on first use): for tests and tools.
    bool ProcessInKernel() const { return Kernel().grid != nullptr; }
    bool OutputInKernel() const { return Kernel().OutputInKernel(); }

private:
    enum class SourceKind { Segment, XYZChannels, NullWhite };
    enum class SinkKind { Segment, XYZChannels };
    // A mixer (with the input channel of its tint) or an XYZ-to-XYZ segment between them.
    struct MiddleStage {
        std::shared_ptr<const SpotMixer> mixer;
        uint32_t tintChannel = 0;
        std::unique_ptr<LazyLcmsTransform> segment;
    };
    struct KernelTables {
        std::unique_ptr<const ProcessGrid> grid;
        std::unique_ptr<const OutputShaper> shaper;      // matrix/TRC and gray outputs
        std::unique_ptr<const OutputGrid> outputGrid;    // any other output
        bool OutputInKernel() const { return shaper || outputGrid; }
    };

    const KernelTables& Kernel() const;
    // Fetches (building if need be) every lcms2 transform of one Apply before any pixel is written.
    bool Prepare(const KernelTables& kernel, uint32_t sourceBytes, uint32_t destinationBytes,
                 cmsHTRANSFORM* source, cmsHTRANSFORM* middle, cmsHTRANSFORM* sink) const;

    uint32_t processChannels_ = 0;
    SourceKind sourceKind_ = SourceKind::XYZChannels;
    std::vector<ProfileSegment> sourceDescription_;  // one segment for SourceKind::Segment
    std::unique_ptr<LazyLcmsTransform> sourceSegment_;
    std::vector<MiddleStage> middle_;
    SinkKind sinkKind_ = SinkKind::XYZChannels;
    std::vector<ProfileSegment> sinkDescription_;  // one segment for SinkKind::Segment
    std::unique_ptr<LazyLcmsTransform> sinkSegment_;
    bool sinkTakesEncoded_ = false;

    mutable std::once_flag kernelOnce_;
    mutable KernelTables kernel_;
};

}  // namespace tavhost
