// A chain description compiled for speed. Without spots the chain is one lcms2 transform
// from the source profile straight to the output profile. With spots, or with XYZ on either
// end, pixels go in runs through: the process part into XYZ (one lcms2 transform per run);
// the spot mixers over each pixel's XYZ from their tint tables (one vector multiply-add per
// spot with ink, none for a tint of 0); the encoding for the output transform, the engine's
// 16-bit connection encoding (a CIELAB form: precise in the darks where a table over linear
// XYZ is not); then XYZ to the output (one lcms2 transform per run). An XYZ-to-XYZ segment
// between mixers runs as its own lcms2 transform between them.
//
// Either way a pixel that repeats its left neighbour is converted once (see pixel_run.h).
// Applying allocates nothing: runs live on the stack, whatever the image size. lcms2
// transforms are built once on first use and then read without a lock, so any number of
// threads can apply one chain at once.
#pragma once

#include <memory>
#include <vector>

#include "host/lcms/chain_description.h"
#include "host/lcms/lazy_lcms_transform.h"
#include "host/lcms/pixel_layout.h"

namespace tavhost {

class CompiledChain {
public:
    explicit CompiledChain(const ChainDescription& chain);

    // Converts `source` (the chain's inputs) into `destination` (its output channels); both
    // layouts are checked by the caller and have the same size. False, with nothing written,
    // when lcms2 cannot build a transform the chain needs.
    bool Apply(const ImageLayout& source, const ImageLayout& destination) const;

private:
    enum class SourceKind { Segment, XYZChannels, NullWhite };
    enum class SinkKind { Segment, XYZChannels };
    // A mixer (with the input channel of its tint) or an XYZ-to-XYZ segment between them.
    struct MiddleStage {
        std::shared_ptr<const SpotMixer> mixer;
        uint32_t tintChannel = 0;
        std::unique_ptr<LazyLcmsTransform> segment;
    };

    bool ApplyDirect(const ImageLayout& source, const ImageLayout& destination) const;
    bool ApplyStaged(const ImageLayout& source, const ImageLayout& destination) const;
    // Fetches (building if need be) every lcms2 transform of one Apply before any pixel is written.
    bool Prepare(uint32_t sourceBytes, uint32_t destinationBytes, cmsHTRANSFORM* source, cmsHTRANSFORM* middle,
                 cmsHTRANSFORM* sink) const;

    uint32_t processChannels_ = 0;
    std::unique_ptr<LazyLcmsTransform> direct_;  // set for a single segment with no spots
    SourceKind sourceKind_ = SourceKind::XYZChannels;
    std::unique_ptr<LazyLcmsTransform> sourceSegment_;
    std::vector<MiddleStage> middle_;
    SinkKind sinkKind_ = SinkKind::XYZChannels;
    std::unique_ptr<LazyLcmsTransform> sinkSegment_;
    bool sinkTakesEncoded_ = false;
};

}  // namespace tavhost
