// The preview as a PNG, encoded band by band while the proof runs. The rows are cut into
// segments of a fixed number of rows (set by the image width alone), every segment is
// filtered and deflated on its own worker thread as a piece of one zlib stream (ended by a
// sync flush, the last one by the stream's end; no piece refers back into another), and the
// pieces are written in order as IDAT chunks, the Adler-32 checksums joined. The bytes depend
// on the pixels, the profile and the level only, never on the thread count.
//
// Each row gets the PNG filter whose output has the smallest sum of magnitudes (the usual
// heuristic); the first row of a segment is filtered against the last row of the segment
// before, as in any PNG.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "icc_profiles.h"
#include "proof_band.h"

namespace tavproof {

// zlib's default level: within a few percent of the smallest files, at several times the
// speed of level 9.
constexpr int kPngCompressionLevel = 6;

class PngBandWriter final : public BandSink {
public:
    // Writes all bytes given or throws (a RunError naming the output).
    using ByteWriter = std::function<void(const uint8_t* data, size_t size)>;

    // Writes the PNG's header (IHDR, and iCCP with `profile` under `profileName` unless the
    // profile is empty) at once. `channels` is 1 (gray) or 3 (RGB).
    PngBandWriter(ByteWriter write, uint32_t width, uint32_t height, uint32_t channels, const IccBytes& profile,
                  const std::string& profileName, unsigned threads, int level = kPngCompressionLevel);
    ~PngBandWriter() override;
    PngBandWriter(const PngBandWriter&) = delete;
    PngBandWriter& operator=(const PngBandWriter&) = delete;

    void Consume(const InkBand& inks, const OutputBand& output) override;
    // Writes the rest of the image data and IEND; throws unless every row arrived.
    void Finish() override;

    // Rows of a segment for rows of `rowBytes` bytes.
    static uint32_t SegmentRows(size_t rowBytes);

private:
    class Encoder;
    std::unique_ptr<Encoder> encoder_;
};

}  // namespace tavproof
