// The parallel PNG encoder: libpng reads back the pixels and the profile it was given, and
// the bytes are the same whatever the bands it is fed and the threads it deflates on.
#include "png_band_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "icc_profiles.h"
#include "png_reader.h"
#include "temp_dir.h"
#include "tool_error.h"

namespace tavproof {
namespace {

using tavprooftest::PngPicture;
using tavprooftest::ReadPng;
using tavprooftest::TempDir;

// Pixels with smooth areas, edges and noise, so that every filter wins some rows.
std::vector<uint8_t> Pixels(uint32_t width, uint32_t height, uint32_t channels) {
    // The cast comes first so that the whole product is taken in size_t and not in 32 bits.
    std::vector<uint8_t> pixels(size_t(width) * height * channels);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < channels; ++c) {
                // The unsigned product wraps modulo 2^32 by definition, so the same noise comes
                // out of every run. It advances on every sample, also in the rows that do not use
                // it. The noise branch takes the top byte, because the low bits of such a
                // generator repeat after a few steps.
                noise = noise * 1103515245 + 12345;
                const size_t at = (size_t(y) * width + x) * channels + c;
                if (y % 97 < 30) pixels[at] = uint8_t(x + c * 40);
                else if (y % 97 < 60) pixels[at] = uint8_t((x / 16 + y / 16) % 2 ? 220 : 30);
                else pixels[at] = uint8_t(noise >> 24);
            }
    return pixels;
}

// Feeds the picture from the top down in bands of bandRows and returns the finished file as bytes.
// The ink band stays empty, since the pixels travel in the OutputBand alone. bytes is declared
// before the writer, so the sink's reference to it holds for as long as the writer lives.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, uint32_t channels,
                            const IccBytes& profile, uint32_t bandRows, unsigned threads) {
    std::vector<uint8_t> bytes;
    PngBandWriter png([&](const uint8_t* data, size_t size) { bytes.insert(bytes.end(), data, data + size); }, width,
                      height, channels, profile, "test profile", threads);
    const size_t rowBytes = size_t(width) * channels;
    for (uint32_t top = 0; top < height; top += bandRows) {
        // The last band takes what is left: 900 rows in bands of 256 give 256, 256, 256 and 132.
        const uint32_t rows = std::min(bandRows, height - top);
        png.Consume(InkBand{}, OutputBand{width, top, rows, channels, pixels.data() + top * rowBytes, rowBytes});
    }
    png.Finish();
    return bytes;
}

// Each call overwrites the same decoded.png. The stream is a temporary that closes at the end of
// its statement, so the data is on file before ReadPng opens it. A refused PNG gives an empty
// picture, on which the caller's comparisons fail without touching an empty optional.
PngPicture Decoded(const TempDir& dir, const std::vector<uint8_t>& bytes) {
    const std::string path = dir.File("decoded.png");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const auto picture = ReadPng(path);
    EXPECT_TRUE(picture) << "libpng refuses the PNG";
    return picture.value_or(PngPicture{});
}

TEST(PngBandWriterTest, LibpngReadsBackThePixelsAndTheProfileWhateverTheBandsAndThreads) {
    TempDir dir;
    struct Shape {
        uint32_t width, height, channels;
    };
    // Several segments each (a segment is about half a MiB), the last one short.
    for (const Shape shape : {Shape{700, 900, 3}, Shape{1500, 1100, 1}, Shape{1, 3, 3}}) {
        SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height) + " x " +
                     std::to_string(shape.channels));
        // Guards the test itself: should segments grow until a large shape fits into two, the
        // comparison over thread counts would prove little. The 1 x 3 picture is exempt, being
        // there for the smallest rows.
        ASSERT_TRUE(shape.height == 3 || shape.height > 2 * PngBandWriter::SegmentRows(shape.width * shape.channels));
        const std::vector<uint8_t> pixels = Pixels(shape.width, shape.height, shape.channels);
        const IccBytes profile = shape.channels == 3 ? SrgbProfile() : GrayGamma22Profile();
        const std::vector<uint8_t> reference = Encode(pixels, shape.width, shape.height, shape.channels, profile, 64, 1);
        const PngPicture picture = Decoded(dir, reference);
        EXPECT_EQ(picture.width, shape.width);
        EXPECT_EQ(picture.height, shape.height);
        EXPECT_EQ(picture.channels, shape.channels);
        EXPECT_TRUE(picture.pixels == pixels) << "the pixels read back differ";
        EXPECT_EQ(picture.iccProfile, profile);
        // The pixels are checked on the reference only, and equal bytes carry that result over to
        // all nine combinations. Bands of 7 leave a short rest, 4 rows of 900.
        for (const uint32_t bandRows : {1u, 7u, 256u})
            for (const unsigned threads : {2u, 5u, 16u})
                EXPECT_TRUE(Encode(pixels, shape.width, shape.height, shape.channels, profile, bandRows, threads) ==
                            reference)
                    << "bands of " << bandRows << " rows on " << threads << " threads give other bytes";
    }
}

TEST(PngBandWriterTest, WritesNoProfileWhenGivenNone) {
    TempDir dir;
    const std::vector<uint8_t> pixels = Pixels(20, 10, 3);
    const PngPicture picture = Decoded(dir, Encode(pixels, 20, 10, 3, {}, 4, 2));
    EXPECT_TRUE(picture.pixels == pixels);
    EXPECT_TRUE(picture.iccProfile.empty());
}

TEST(PngBandWriterTest, RefusesMissingAndExtraRowsAndPassesOnWriteFailures) {
    const std::vector<uint8_t> pixels = Pixels(8, 8, 3);
    // A row is 8 pixels of 3 channels, hence 24 bytes both for the start of the band and for its
    // stride.
    const auto band = [&](uint32_t top, uint32_t rows) { return OutputBand{8, top, rows, 3, pixels.data() + top * 24, 24}; };
    const auto discard = [](const uint8_t*, size_t) {};
    {
        PngBandWriter png(discard, 8, 8, 3, {}, "", 2);
        png.Consume(InkBand{}, band(0, 4));
        EXPECT_THROW(png.Finish(), ToolError);
    }
    {
        // The writer is told of 4 rows and handed 8. The buffer does hold 8, so the band itself
        // points at valid memory.
        PngBandWriter png(discard, 8, 4, 3, {}, "", 2);
        EXPECT_THROW(png.Consume(InkBand{}, band(0, 8)), ToolError);
    }
    {
        PngBandWriter png(discard, 8, 8, 3, {}, "", 2);
        EXPECT_THROW(png.Consume(InkBand{}, band(4, 4)), ToolError);  // rows 0..3 never came
    }
    // A PNG needs 57 bytes besides its compressed data (signature 8, IHDR 25, IDAT frame 12, IEND
    // 12), so even this tiny picture cannot fit into 60 and some write has to throw.
    size_t written = 0;
    const auto fullDisk = [&](const uint8_t*, size_t size) {
        if (written + size > 60) throw RunError("out.png: cannot write: No space left on device");
        written += size;
    };
    PngBandWriter png(fullDisk, 8, 8, 3, {}, "", 2);
    // Consume stands outside the try block, so the test wants the failure to surface in Finish,
    // with its text unchanged.
    png.Consume(InkBand{}, band(0, 8));
    try {
        png.Finish();
        ADD_FAILURE() << "a failed write was not reported";
    } catch (const ToolError& error) {
        EXPECT_STREQ(error.what(), "out.png: cannot write: No space left on device");
    }
}

}  // namespace
}  // namespace tavproof
