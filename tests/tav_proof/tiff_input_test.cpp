// Reading CMYK + spot TIFFs and separations: every layout gives the same ink values, and
// every unsupported or broken file is refused with a message naming it.
#include "tiff_input.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "temp_dir.h"
#include "test_tiff.h"
#include "tool_error.h"

namespace tavproof {
namespace {

using tavprooftest::MakeChannel;
using tavprooftest::TempDir;
using tavprooftest::TestTiff;
using tavprooftest::WriteTestTiff;

constexpr uint32_t kWidth = 37;  // not a multiple of the test tiles
// 21 rows fill three of the writer's 7-row strips exactly, but leave 5 rows in the second row of
// 16-pixel tiles.
constexpr uint32_t kHeight = 21;

// Distinct 16-bit values per channel and pixel; the 8-bit form is the high byte.
uint16_t Value16(size_t channel, uint32_t x, uint32_t y) { return uint16_t((channel * 9001 + x * 997 + y * 3203) & 0xffff); }

// The base image that many tests alter: four process channels and two spots. `channels`,
// `extraSamples` and `inkNames` describe the same samples, so a test that changes one usually has
// to adjust the others, unless the mismatch is what it checks.
TestTiff CmykWithSpots(uint16_t bits, bool planar, bool tiled) {
    TestTiff tiff;
    tiff.width = kWidth;
    tiff.height = kHeight;
    tiff.bits = bits;
    tiff.planar = planar;
    tiff.tiled = tiled;
    for (size_t c = 0; c < 6; ++c)
        tiff.channels.push_back(MakeChannel(kWidth, kHeight, [&](uint32_t x, uint32_t y) {
            const uint16_t v = Value16(c, x, y);
            // Channel 1 at (2, 0) is 9001 + 1994 = 10995, which an 8-bit file stores as 10995 >> 8
            // = 42.
            return bits == 8 ? v >> 8 : v;
        }));
    tiff.extraSamples = {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED};
    tiff.inkNames = std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Warm Red", "Deep Blue"};
    return tiff;
}

// Strides are in bytes, so this works whether the image keeps its channels interleaved or apart. A
// channel index out of range throws from `at` instead of reading stray memory.
uint32_t SampleAt(const ChannelImage& image, size_t channel, uint32_t x, uint32_t y) {
    const ImageChannel& c = image.Channels().at(channel);
    const uint8_t* at = c.origin + size_t(y) * c.rowStride + size_t(x) * c.pixelStride;
    if (image.BitsPerSample() == 8) return *at;
    uint16_t value;
    // Copied because a 16-bit sample need not sit at an aligned address.
    std::memcpy(&value, at, 2);
    return value;
}

// Passes only if `read` throws a ToolError with the failure exit code and `part` somewhere in its
// text. Another exception type is not caught here and fails the test through gtest.
void ExpectMessage(const std::function<void()>& read, const std::string& part) {
    try {
        read();
        ADD_FAILURE() << "accepted; expected " << part;
    } catch (const ToolError& error) {
        EXPECT_EQ(error.ExitCode(), kExitFailure);
        EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
    }
}

TEST(TiffInputTest, EverySupportedLayoutReadsTheSameInks) {
    TempDir dir;
    for (const uint16_t bits : {8, 16})
        for (const bool planar : {false, true})
            for (const bool tiled : {false, true}) {
                SCOPED_TRACE(std::to_string(bits) + (planar ? " planar" : " contig") + (tiled ? " tiled" : " strips"));
                const std::string path = dir.File("job.tif");
                // The same path is rewritten on each pass, which works because opening with "w"
                // truncates the earlier layout's file.
                ASSERT_TRUE(WriteTestTiff(path, CmykWithSpots(bits, planar, tiled)));
                const ChannelImage image = ReadSeparatedTiff(path);
                ASSERT_EQ(image.Width(), kWidth);
                ASSERT_EQ(image.Height(), kHeight);
                ASSERT_EQ(image.BitsPerSample(), bits);
                ASSERT_EQ(image.Channels().size(), 6u);
                EXPECT_EQ(image.Channels()[0].name, "Cyan");
                EXPECT_EQ(image.SpotNames(), (std::vector<std::string>{"Warm Red", "Deep Blue"}));
                for (size_t c = 0; c < 6; ++c)
                    for (uint32_t y = 0; y < kHeight; ++y)
                        for (uint32_t x = 0; x < kWidth; ++x) {
                            const uint16_t v = Value16(c, x, y);
                            ASSERT_EQ(SampleAt(image, c, x, y), bits == 8 ? uint32_t(v >> 8) : v)
                                << "channel " << c << " at " << x << "," << y;
                        }
            }
}

TEST(TiffInputTest, UnassociatedAlphaFadesInksAssociatedAlphaIsKept) {
    TempDir dir;
    for (const uint16_t type : {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_ASSOCALPHA}) {
        TestTiff tiff = CmykWithSpots(8, false, false);
        // The alpha goes in at index 5 and pushes Deep Blue to index 6. This is why the checks
        // below map ink 5 to stored channel 6, while the image must still report six inks.
        tiff.channels.insert(tiff.channels.begin() + 5,
                             MakeChannel(kWidth, kHeight, [](uint32_t x, uint32_t) { return x == 0 ? 0 : x == 1 ? 255 : 51; }));
        // `inkNames` keeps its six entries: alpha is not an ink, so Deep Blue has to be matched to
        // its name across the alpha channel.
        tiff.extraSamples = {EXTRASAMPLE_UNSPECIFIED, type, EXTRASAMPLE_UNSPECIFIED};  // alpha between the spots
        const std::string path = dir.File("alpha.tif");
        ASSERT_TRUE(WriteTestTiff(path, tiff));
        const ChannelImage image = ReadSeparatedTiff(path);
        ASSERT_EQ(image.Channels().size(), 6u);
        EXPECT_EQ(image.SpotNames(), (std::vector<std::string>{"Warm Red", "Deep Blue"}));
        for (size_t c = 0; c < 6; ++c) {
            const uint32_t stored = tiff.channels[c < 5 ? c : 6][2];
            // Alpha 51 is a fifth of 255, and adding 127 rounds to nearest. Warm Red at (2, 0) is
            // stored as 148, so (148 * 51 + 127) / 255 gives 30, where the exact result is 29.6.
            const uint32_t expected = type == EXTRASAMPLE_UNASSALPHA ? (stored * 51 + 127) / 255 : stored;
            // Pixel 0 has alpha 0: unassociated alpha removes the ink entirely, while associated
            // alpha leaves the stored value, as it counts as already multiplied in.
            EXPECT_EQ(SampleAt(image, c, 0, 0), type == EXTRASAMPLE_UNASSALPHA ? 0u : tiff.channels[c < 5 ? c : 6][0]);
            // Alpha 255 is full opacity, so both kinds must return the stored value exactly, with
            // no rounding loss.
            EXPECT_EQ(SampleAt(image, c, 1, 0), tiff.channels[c < 5 ? c : 6][1]);
            EXPECT_EQ(SampleAt(image, c, 2, 0), expected);
        }
    }
}

TEST(TiffInputTest, PlainCmykHasNoSpots) {
    TempDir dir;
    TestTiff tiff = CmykWithSpots(8, false, false);
    // The extra samples and the names go together with the two spot channels. Four process
    // channels must then be accepted without an InkNames tag.
    tiff.channels.resize(4);
    tiff.extraSamples.clear();
    tiff.inkNames.reset();
    ASSERT_TRUE(WriteTestTiff(dir.File("cmyk.tif"), tiff));
    const ChannelImage image = ReadSeparatedTiff(dir.File("cmyk.tif"));
    EXPECT_EQ(image.Channels().size(), 4u);
    EXPECT_TRUE(image.SpotNames().empty());
}

TEST(TiffInputTest, RefusesFilesItCannotUse) {
    TempDir dir;
    // Each case starts from a valid file and changes only what it needs. The check is an EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    const auto write = [&](const std::string& name, const std::function<void(TestTiff&)>& change) {
        TestTiff tiff = CmykWithSpots(8, false, false);
        change(tiff);
        EXPECT_TRUE(WriteTestTiff(dir.File(name), tiff));
        return dir.File(name);
    };
    // The temporary stream is destroyed at the end of the statement, so the text is on disk before
    // the reader opens it.
    std::ofstream(dir.File("text.tif")) << "hello, this is not a TIFF";
    // The length is passed because the literal contains NULs. The header points to a directory at
    // offset 16 in a file of 8 bytes.
    std::ofstream(dir.File("truncated.tif"), std::ios::binary).write("II*\0\x10\0\0\0", 8);  // IFD past the end

    ExpectMessage([&] { ReadSeparatedTiff(dir.File("missing.tif")); }, "missing.tif: cannot open: No such file");
    ExpectMessage([&] { ReadSeparatedTiff(dir.File("text.tif")); }, "text.tif: not a TIFF file");
    ExpectMessage([&] { ReadSeparatedTiff(dir.File("truncated.tif")); }, "truncated.tif: not a readable TIFF file");
    ExpectMessage([&] { ReadSeparatedTiff(write("rgb.tif", [](TestTiff& t) {
                      t.photometric = PHOTOMETRIC_RGB;
                      t.channels.resize(3);
                      t.extraSamples.clear();
                  })); },
                  "rgb.tif: is not a CMYK TIFF (photometric interpretation 2)");
    // Grayscale gets its own message instead of the photometric one, since such a file is useful
    // as a separation.
    ExpectMessage([&] { ReadSeparatedTiff(write("gray.tif", [](TestTiff& t) {
                      t.photometric = PHOTOMETRIC_MINISWHITE;
                      t.channels.resize(1);
                      t.extraSamples.clear();
                  })); },
                  "is a grayscale TIFF, not a CMYK one (give separations with --separation");
    // Five names for six inks: the message counts channels from 1, so the one at index 5 is
    // reported as channel 6.
    ExpectMessage([&] { ReadSeparatedTiff(write("unnamed.tif", [](TestTiff& t) {
                      t.inkNames = std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Warm Red"};
                  })); },
                  "unnamed.tif: ink channel 6 has no name (the InkNames tag names 5 inks)");
    // With no names at all, the first channel reported is 5: the four process inks do not need the
    // tag, only the spots do.
    ExpectMessage([&] { ReadSeparatedTiff(write("nonames.tif", [](TestTiff& t) { t.inkNames.reset(); })); },
                  "ink channel 5 has no name");
    ExpectMessage([&] { ReadSeparatedTiff(write("twice.tif", [](TestTiff& t) { (*t.inkNames)[5] = "Warm Red"; })); },
                  "two ink channels are named \"Warm Red\"");
    // The two types differ on purpose: one alpha of each kind is refused just like two of the same
    // kind.
    ExpectMessage([&] { ReadSeparatedTiff(write("alphas.tif", [](TestTiff& t) {
                      t.extraSamples = {EXTRASAMPLE_ASSOCALPHA, EXTRASAMPLE_UNASSALPHA};
                  })); },
                  "more than one alpha channel");
    // Four samples look like CMYK by count, but the last one is alpha, which leaves 4 - 1 = 3
    // inks.
    ExpectMessage([&] { ReadSeparatedTiff(write("three.tif", [](TestTiff& t) {
                      t.channels.resize(4);
                      t.extraSamples = {EXTRASAMPLE_ASSOCALPHA};
                  })); },
                  "has 3 ink channels; a CMYK image needs 4");
    // The process inks must not be marked as extra, so 6 extra samples out of 6 leave 6 - 6 = 0 of
    // them.
    ExpectMessage([&] { ReadSeparatedTiff(write("allextra.tif", [](TestTiff& t) {
                      t.extraSamples.assign(6, EXTRASAMPLE_UNSPECIFIED);
                  })); },
                  "allextra.tif: marks 6 of its 6 samples as extra samples, which leaves 0 for the 4 process inks");
    // The expected message is about the first ink's name rather than the ink set tag, so the order
    // of the process inks is what gets checked here.
    ExpectMessage([&] { ReadSeparatedTiff(write("multi.tif", [](TestTiff& t) {
                      t.inkSet = INKSET_MULTIINK;
                      (*t.inkNames)[0] = "Orange";
                  })); },
                  "ink 1 must be Cyan, not \"Orange\"");
}

TEST(TiffInputTest, RefusesSampleFormatsOtherThan8Or16BitUnsigned) {
    TempDir dir;
    // Written with libtiff directly because WriteTestTiff takes `bits / 8` as the bytes per
    // sample, which would be 0 for 4 bits.
    const std::string path = dir.File("float.tif");
    TIFF* out = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(out);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 4);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One row is 2 pixels x 4 samples x 4 bits = 32 bits, exactly these 4 bytes.
    uint8_t row[4] = {};
    TIFFWriteScanline(out, row, 0, 0);
    TIFFClose(out);
    ExpectMessage([&] { ReadSeparatedTiff(path); }, "float.tif: 4 bits a sample are not supported (use 8 or 16)");
}

// Every layout read in bands of any height, and read again from the top, gives the rows
// the whole image holds, alpha applied.
TEST(TiffInputTest, BandsOfAnyHeightReadTheSameRows) {
    TempDir dir;
    for (const uint16_t bits : {8, 16})
        for (const bool planar : {false, true})
            for (const bool tiled : {false, true}) {
                SCOPED_TRACE(std::to_string(bits) + (planar ? " planar" : " contig") + (tiled ? " tiled" : " strips"));
                TestTiff tiff = CmykWithSpots(bits, planar, tiled);
                // Alpha is the seventh sample, after both spots, so six inks remain and each band
                // has to apply it by itself.
                tiff.channels.push_back(MakeChannel(kWidth, kHeight, [&](uint32_t x, uint32_t y) {
                    // Multiplying by 257 widens 200 to 51400, the same share of 65535 as 200 is of
                    // 255, so both depths fade alike. The zeros run along diagonals, so an alpha
                    // row shifted against its inks would show.
                    return ((x + y) % 3 == 0 ? 0 : 200) * (bits == 8 ? 1 : 257);
                }));
                tiff.extraSamples.push_back(EXTRASAMPLE_UNASSALPHA);
                const std::string path = dir.File("bands.tif");
                ASSERT_TRUE(WriteTestTiff(path, tiff));
                // The whole-image read is the reference. The tests above check its values against
                // the stored samples, so here the bands only have to agree with it.
                const ChannelImage whole = ReadSeparatedTiff(path);
                for (const unsigned readThreads : {1u, 4u}) {
                // One source serves all the band heights below, so each new height also checks
                // that reading can go back to row 0 after the last row was reached.
                const std::unique_ptr<InkSource> source = OpenSeparatedTiff(path, readThreads);
                ASSERT_EQ(source->Channels().size(), 6u);
                // Reused for each call, so ReadRows has to cope with a band still holding rows of
                // another height or position.
                InkRows band;
                // A height of 5 fits neither the 7-row strips nor the 16-row tiles: the band at
                // row 5 crosses the strip edge at 7, and the one at row 15 crosses the tile edge
                // at 16.
                for (const uint32_t bandRows : {1u, 5u, 16u, kHeight})
                    for (uint32_t top = 0; top < kHeight; top += bandRows) {
                        // The last band is cut at the image's end: with 5 rows a band, the one at
                        // row 20 asks for only 1.
                        const uint32_t rows = std::min(bandRows, kHeight - top);
                        source->ReadRows(top, rows, band);
                        ASSERT_EQ(band.channels.size(), 6u);
                        for (size_t c = 0; c < 6; ++c)
                            for (uint32_t y = 0; y < rows; ++y)
                                for (uint32_t x = 0; x < kWidth; ++x) {
                                    const ImageChannel& channel = band.channels[c];
                                    // `origin` belongs to the band's first row, so `y` counts from
                                    // the band's top here and `top + y` is used for the whole
                                    // image.
                                    const uint8_t* at = channel.origin + size_t(y) * channel.rowStride + size_t(x) * channel.pixelStride;
                                    uint32_t value = *at;
                                    if (bits == 16) {
                                        uint16_t wide;
                                        std::memcpy(&wide, at, 2);
                                        value = wide;
                                    }
                                    ASSERT_EQ(value, SampleAt(whole, c, x, top + y))
                                        << "band of " << bandRows << ", channel " << c << " at " << x << "," << top + y
                                        << ", " << readThreads << " threads";
                                }
                    }
                }
            }
}

// A TIFF written byte by byte: a header, `pixelBytes` bytes of pixel data at offset 8,
// then one directory of SHORT (3) and LONG (4) entries, sorted by tag.
struct TiffEntry {
    uint16_t tag;
    uint16_t type;
    // The number of values becomes the entry's count. For SHORT entries only the low 16 bits of
    // each value are written.
    std::vector<uint32_t> values;
};

std::string HandMadeTiff(std::vector<TiffEntry> entries, size_t pixelBytes) {
    // "II" announces little-endian data and '*' is the low byte of the magic number 42. Its zero
    // high byte is appended separately, because a string built from a literal stops at the first
    // NUL.
    std::string bytes = "II*";
    bytes += '\0';
    // Writes the low byte first, as "II" demands, whatever the byte order of the machine.
    const auto put = [](std::string& to, uint32_t value, int size) {
        for (int i = 0; i < size; ++i) to += char((value >> (8 * i)) & 0xff);
    };
    const uint32_t directory = uint32_t(8 + pixelBytes);
    put(bytes, directory, 4);
    bytes.append(pixelBytes, '\0');
    std::string overflow;
    // Values too long for their entry go right behind the directory: 2 bytes of entry count, 12
    // per entry and 4 for the next directory's offset. With 64 pixel bytes and 11 entries that is
    // 72 + 2 + 132 + 4 = 210.
    const uint32_t overflowAt = directory + 2 + uint32_t(entries.size()) * 12 + 4;
    // TIFF requires ascending tags, and callers append entries out of order, such as the tile tags
    // after tag 338. The vector is taken by value, so the caller's order is untouched.
    std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    put(bytes, uint32_t(entries.size()), 2);
    for (const TiffEntry& entry : entries) {
        const int size = entry.type == 3 ? 2 : 4;
        std::string data;
        for (const uint32_t value : entry.values) put(data, value, size);
        put(bytes, entry.tag, 2);
        put(bytes, entry.type, 2);
        put(bytes, uint32_t(entry.values.size()), 4);
        // Up to 4 bytes of values sit in the entry itself, at its start and padded with zeros. Six
        // SHORT bit depths need 12 bytes, so their entry holds an offset instead.
        if (data.size() <= 4) {
            data.resize(4, '\0');
            bytes += data;
        } else {
            // The offset is taken before the data is appended, so it points to the first byte of
            // this entry's values.
            put(bytes, overflowAt + uint32_t(overflow.size()), 4);
            overflow += data;
        }
    }
    // A zero offset ends the chain of directories. It fills the 4 bytes that `overflowAt` allowed
    // for, so leaving it out would shift the values behind it.
    put(bytes, 0, 4);
    return bytes + overflow;
}

// The header of a CMYK TIFF with `samples` channels, of which those past four are extra.
std::vector<TiffEntry> ClaimingHeader(uint32_t width, uint32_t height, uint16_t samples, uint16_t bits,
                                      uint16_t compression) {
    // Describes a single strip of `height` rows that starts at offset 8, where HandMadeTiff puts
    // the pixel bytes, and claims 64 bytes. Callers should therefore pass 64 as `pixelBytes`, or
    // replace the strip entries.
    std::vector<TiffEntry> entries = {
        {256, 4, {width}},       {257, 4, {height}},       {258, 3, std::vector<uint32_t>(samples, bits)},
        {259, 3, {compression}}, {262, 3, {5}},            {273, 4, {8}},
        {277, 3, {samples}},     {278, 4, {height}},       {279, 4, {64}},
        {284, 3, {1}},
    };
    // One zero, meaning unspecified, for each channel past the fourth: six samples give two
    // entries and four give no tag at all.
    if (samples > 4) entries.push_back({338, 3, std::vector<uint32_t>(samples - 4u, 0)});
    return entries;
}

TEST(TiffInputTest, RefusesPixelDataTheFileDoesNotHoldBeforeAllocatingIt) {
    TempDir dir;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir.File(name), std::ios::binary) << bytes;
        return dir.File(name);
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    std::vector<TiffEntry> tiled = ClaimingHeader(64, 48, 6, 16, COMPRESSION_ADOBE_DEFLATE);
    // The strip tags have to go, since the tile tags added below describe the same data in another
    // way.
    tiled.erase(std::remove_if(tiled.begin(), tiled.end(), [](const TiffEntry& e) { return e.tag == 273 || e.tag == 278 || e.tag == 279; }),
                tiled.end());
    // The image is small, 64 x 48 x 12 = 36864 bytes, but a single tile of this size would decode
    // to 65536 x 65536 x 12 bytes. The limit must therefore look at the tile and not only at the
    // image.
    tiled.push_back({322, 4, {65536}});
    tiled.push_back({323, 4, {65536}});
    tiled.push_back({324, 4, {8}});
    tiled.push_back({325, 4, {64}});
    // Each case trips a different limit. The 64-channel one needs 2^34 bytes, so the sum must not
    // be done in 32 bits. The deflated one has 64 bytes for 3 GiB, about 50 million to 1. The
    // `bigcount.tif` image is small, and only its strip byte count is beyond the file.
    const Case cases[] = {
        // 16384 x 16384 pixels of six 16-bit channels, 3 GiB, in a file of a few hundred bytes.
        {"huge.tif", HandMadeTiff(ClaimingHeader(16384, 16384, 6, 16, COMPRESSION_NONE), 64),
         "claims 3221225472 bytes of pixel data, but the file has only"},
        {"huge64.tif", HandMadeTiff(ClaimingHeader(16384, 16384, 64, 8, COMPRESSION_NONE), 64),
         "claims 17179869184 bytes of pixel data, but the file has only"},
        {"deflated.tif", HandMadeTiff(ClaimingHeader(16384, 16384, 6, 16, COMPRESSION_ADOBE_DEFLATE), 64),
         "claims 3221225472 bytes of pixels from 64 compressed bytes, more than 20000 to 1"},
        {"bigcount.tif",
         [] {
             std::vector<TiffEntry> header = ClaimingHeader(64, 64, 4, 8, COMPRESSION_ADOBE_DEFLATE);
             for (TiffEntry& entry : header)
                 if (entry.tag == 279) entry.values = {1u << 30};
             return HandMadeTiff(header, 64);
         }(),
         "claims 1073741824 bytes of pixel data, but the file has only"},
        {"tiles.tif", HandMadeTiff(tiled, 64), "tiles of 65536 x 65536 pixels are too large"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string path = write(test.name, test.bytes);
        // Opened twice because the path prefix and the reason are looked for separately, and
        // ExpectMessage takes one piece of text.
        ExpectMessage([&] { OpenSeparatedTiff(path); }, path + ": ");
        ExpectMessage([&] { OpenSeparatedTiff(path); }, test.message);
    }
    // The same checks hold for separations.
    std::vector<TiffEntry> gray = ClaimingHeader(16384, 16384, 1, 16, COMPRESSION_NONE);
    // Separations must be grayscale, so the header's CMYK photometric value is replaced. One
    // 16-bit channel of 16384 x 16384 pixels then claims 536870912 bytes.
    for (TiffEntry& entry : gray)
        if (entry.tag == 262) entry.values = {PHOTOMETRIC_MINISWHITE};
    const std::string separation = write("gray.tif", HandMadeTiff(gray, 64));
    ExpectMessage([&] { OpenSeparations({{"Cyan", separation}}); }, "gray.tif: claims 536870912 bytes of pixel data");
    // A strip shorter than its rows, in a file that has the bytes the counts claim.
    std::vector<TiffEntry> shortStrip = ClaimingHeader(8, 4, 4, 8, COMPRESSION_NONE);
    // A row is 8 pixels x 4 channels = 32 bytes, so a 2-row strip needs 64. The two strips start
    // at 8 and 72, and the second holds only 30, which the message calls strip 1 as it counts from
    // 0. Both ranges lie within the 100 pixel bytes written.
    for (TiffEntry& entry : shortStrip) {
        if (entry.tag == 273) entry.values = {8, 72};
        if (entry.tag == 278) entry.values = {2};
        if (entry.tag == 279) entry.values = {64, 30};
    }
    const std::string shortPath = write("short.tif", HandMadeTiff(shortStrip, 100));
    ExpectMessage([&] { OpenSeparatedTiff(shortPath); }, "short.tif: strip 1 holds 30 bytes of the 64 its pixels need");
}

// `value` is a plain function pointer, so only lambdas without captures can be passed. It gives
// the stored sample, and `photometric` decides whether that is ink or its inverse.
TestTiff Separation(uint16_t photometric, uint16_t bits, uint16_t (*value)(uint32_t, uint32_t)) {
    TestTiff tiff;
    tiff.width = kWidth;
    tiff.height = kHeight;
    tiff.bits = bits;
    tiff.photometric = photometric;
    tiff.channels.push_back(MakeChannel(kWidth, kHeight, value));
    return tiff;
}

TEST(TiffInputTest, SeparationsBecomeProcessThenSpotChannelsAsInk) {
    TempDir dir;
    const auto ramp = [](uint32_t x, uint32_t y) { return uint16_t((x * 7 + y) & 0xff); };
    ASSERT_TRUE(WriteTestTiff(dir.File("k.tif"), Separation(PHOTOMETRIC_MINISWHITE, 8, ramp)));
    ASSERT_TRUE(WriteTestTiff(dir.File("red.tif"), Separation(PHOTOMETRIC_MINISBLACK, 8, ramp)));
    ASSERT_TRUE(WriteTestTiff(dir.File("c.tif"), Separation(PHOTOMETRIC_MINISWHITE, 8, ramp)));
    // The files are given out of order and under mixed names. "black" and "C" must be recognised
    // as process inks and land in their CMYK places, with the spot after them.
    const ChannelImage image = ReadSeparations(
        {{"Warm Red", dir.File("red.tif")}, {"black", dir.File("k.tif")}, {"C", dir.File("c.tif")}});
    // Always four process channels, even though only cyan and black have files, plus the one spot.
    ASSERT_EQ(image.Channels().size(), 5u);
    EXPECT_EQ(image.Channels()[3].name, "Black");
    EXPECT_EQ(image.SpotNames(), std::vector<std::string>{"Warm Red"});
    EXPECT_EQ(image.BitsPerSample(), 8u);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            // Where 0 is white, the stored value is the ink amount. Where 0 is black it is
            // inverted: at (3, 5) the ramp is 26, so Warm Red reads 255 - 26 = 229.
            ASSERT_EQ(SampleAt(image, 0, x, y), ramp(x, y));
            ASSERT_EQ(SampleAt(image, 1, x, y), 0u);  // no magenta separation: no ink
            ASSERT_EQ(SampleAt(image, 2, x, y), 0u);
            ASSERT_EQ(SampleAt(image, 3, x, y), ramp(x, y));
            ASSERT_EQ(SampleAt(image, 4, x, y), 255u - ramp(x, y));  // black is ink
        }
}

// Files read side by side give what they give one after another, and a file that breaks
// mid-read is named whichever thread read it.
TEST(TiffInputTest, SeparationsReadSideBySideAgreeAndNameABrokenFile) {
    TempDir dir;
    const auto ramp = [](uint32_t x, uint32_t y) { return uint16_t((x * 5 + y * 3) & 0xff); };
    const auto wide = [](uint32_t x, uint32_t y) { return uint16_t(x * 1500 + y * 7); };
    ASSERT_TRUE(WriteTestTiff(dir.File("c.tif"), Separation(PHOTOMETRIC_MINISWHITE, 8, ramp)));
    // One 16-bit file among 8-bit ones, so the comparison also covers reading plates of different
    // depths together.
    ASSERT_TRUE(WriteTestTiff(dir.File("k.tif"), Separation(PHOTOMETRIC_MINISBLACK, 16, wide)));
    ASSERT_TRUE(WriteTestTiff(dir.File("red.tif"), Separation(PHOTOMETRIC_MINISBLACK, 8, ramp)));
    const std::vector<SeparationArgument> files = {
        {"Cyan", dir.File("c.tif")}, {"Red", dir.File("red.tif")}, {"K", dir.File("k.tif")}};
    // Only the argument to OpenSeparations differs between the two reads. Each source is gone at
    // the end of its statement, so the image must not depend on it afterwards.
    const ChannelImage one = ReadWholeImage(*OpenSeparations(files, 1), 4);
    const ChannelImage three = ReadWholeImage(*OpenSeparations(files, 3), 4);
    ASSERT_EQ(three.Channels().size(), one.Channels().size());
    for (size_t c = 0; c < one.Channels().size(); ++c)
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                ASSERT_EQ(SampleAt(three, c, x, y), SampleAt(one, c, x, y)) << "channel " << c << " at " << x << "," << y;

    // The deflated samples of the red plate damaged, its header intact.
    TestTiff noisy = Separation(PHOTOMETRIC_MINISBLACK, 8, [](uint32_t x, uint32_t y) { return uint16_t((x * x + y * 7919) % 251); });
    // Replaces the red plate under the same name, so `files` still applies and only this one of
    // the three files is damaged.
    ASSERT_TRUE(WriteTestTiff(dir.File("red.tif"), noisy));
    {
        // Opening for both input and output keeps the existing content, where output alone would
        // truncate it. The block closes the stream, so the damage is on disk before the read
        // below.
        std::fstream file(dir.File("red.tif"), std::ios::in | std::ios::out | std::ios::binary);
        // Starts past the 8-byte file header, within the compressed samples, so the file still
        // opens and the failure comes only when rows are decoded.
        file.seekp(16);
        const std::string garbage(200, '\x55');
        file.write(garbage.data(), std::streamsize(garbage.size()));
    }
    ExpectMessage([&] { ReadWholeImage(*OpenSeparations(files, 3), 4); }, dir.File("red.tif") + ": cannot read row");
}

TEST(TiffInputTest, MixedDepthSeparationsAreWidenedTo16Bits) {
    TempDir dir;
    ASSERT_TRUE(WriteTestTiff(dir.File("m8.tif"), Separation(PHOTOMETRIC_MINISWHITE, 8, [](uint32_t x, uint32_t) {
                                  return uint16_t(x);
                              })));
    ASSERT_TRUE(WriteTestTiff(dir.File("y16.tif"), Separation(PHOTOMETRIC_MINISBLACK, 16, [](uint32_t x, uint32_t) {
                                  return uint16_t(x * 1000);
                              })));
    const ChannelImage image = ReadSeparations({{"M", dir.File("m8.tif")}, {"Yellow", dir.File("y16.tif")}});
    ASSERT_EQ(image.BitsPerSample(), 16u);
    for (uint32_t x = 0; x < kWidth; ++x) {
        // Multiplying by 257 maps 0..255 onto the full 0..65535 range: 5 becomes 1285, and 255
        // would become 65535 exactly. Row 3 stands for the others, as neither plate depends on
        // `y`.
        EXPECT_EQ(SampleAt(image, 1, x, 3), x * 257);
        // Yellow is stored with 0 as black, so it is inverted at its own depth: at x = 36 the
        // stored 36000 becomes 29535.
        EXPECT_EQ(SampleAt(image, 2, x, 3), 65535u - x * 1000);
        // Black has no file here, so its channel must be filled with zeros at the widened depth
        // too.
        EXPECT_EQ(SampleAt(image, 3, x, 3), 0u);
    }
}

TEST(TiffInputTest, RefusesSeparationsThatDoNotFit) {
    TempDir dir;
    const auto flat = [](uint32_t, uint32_t) { return uint16_t(10); };
    ASSERT_TRUE(WriteTestTiff(dir.File("c.tif"), Separation(PHOTOMETRIC_MINISWHITE, 8, flat)));
    TestTiff small = Separation(PHOTOMETRIC_MINISWHITE, 8, flat);
    small.width = 5;
    // Cut to 5 x 21 = 105 samples to match the new width, since the writer takes the pixel count
    // from `width` and `height`.
    small.channels[0].resize(5 * kHeight);
    ASSERT_TRUE(WriteTestTiff(dir.File("small.tif"), small));
    TestTiff cmyk = Separation(PHOTOMETRIC_SEPARATED, 8, flat);
    // Fills up with copies of the first channel, so the file is a valid CMYK TIFF and is refused
    // only for not being grayscale.
    cmyk.channels.resize(4, cmyk.channels[0]);
    ASSERT_TRUE(WriteTestTiff(dir.File("cmyk.tif"), cmyk));
    TestTiff withAlpha = Separation(PHOTOMETRIC_MINISBLACK, 8, flat);
    withAlpha.channels.push_back(withAlpha.channels[0]);
    // Marking the second channel as alpha does not excuse it: the expected message still counts 2
    // channels.
    withAlpha.extraSamples = {EXTRASAMPLE_UNASSALPHA};
    ASSERT_TRUE(WriteTestTiff(dir.File("alpha.tif"), withAlpha));

    // The first file sets the size the others are compared with, so the message has to name both
    // files.
    ExpectMessage([&] { ReadSeparations({{"C", dir.File("c.tif")}, {"Red", dir.File("small.tif")}}); },
                  "small.tif: is 5 x 21 pixels, but " + dir.File("c.tif") + " is 37 x 21");
    ExpectMessage([&] { ReadSeparations({{"C", dir.File("cmyk.tif")}}); },
                  "cmyk.tif: is not a grayscale TIFF (photometric interpretation 5)");
    ExpectMessage([&] { ReadSeparations({{"C", dir.File("alpha.tif")}}); }, "alpha.tif: has 2 channels; a separation has one");
    // The first file is fine, so the message must name the second one, which does not exist.
    ExpectMessage([&] { ReadSeparations({{"C", dir.File("c.tif")}, {"K", dir.File("none.tif")}}); },
                  "none.tif: cannot open");
}

// A file that claims more pixels a side than a PNG can hold, with a few bytes of strip data:
// read before the size is checked, it would fail on the missing rows instead.
void WriteClaimingTiff(const std::string& path, uint32_t width, uint32_t height, uint16_t samples, uint16_t photometric) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    // A failed ASSERT returns only from this helper. The calling test goes on and then fails on
    // the missing file.
    ASSERT_TRUE(tiff);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Puts the whole image in one strip, so the single raw strip below is all the pixel data the
    // file claims.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    uint8_t bytes[16] = {};
    // A raw strip is stored as given, without encoding, so 16 bytes can stand where the tags
    // promise up to 4000004.
    TIFFWriteRawStrip(tiff, 0, bytes, sizeof bytes);
    TIFFClose(tiff);
}

TEST(TiffInputTest, RefusesImagesLargerThanAPngBeforeReadingPixels) {
    TempDir dir;
    // One pixel over the limit in one direction each: the first two files cover width and height,
    // and through their photometric values both the CMYK reader and the separation reader.
    WriteClaimingTiff(dir.File("wide.tif"), 1000001, 1, 4, PHOTOMETRIC_SEPARATED);
    WriteClaimingTiff(dir.File("tall.tif"), 1, 1000001, 1, PHOTOMETRIC_MINISWHITE);
    // Exactly at the limit, which is still allowed. Its 1000000 x 1 pixels of 4 samples make up
    // the 4000000 bytes named in the last check.
    WriteClaimingTiff(dir.File("widest.tif"), 1000000, 1, 4, PHOTOMETRIC_SEPARATED);
    ExpectMessage([&] { ReadSeparatedTiff(dir.File("wide.tif")); },
                  dir.File("wide.tif") + ": the image is 1000001 x 1 pixels; a PNG preview is at most 1000000 pixels a side");
    ExpectMessage([&] { ReadSeparations({{"C", dir.File("tall.tif")}}); },
                  dir.File("tall.tif") + ": the image is 1 x 1000001 pixels; a PNG preview is at most 1000000 pixels a side");
    // At the limit the size passes, and the missing pixel data is what fails.
    ExpectMessage([&] { ReadSeparatedTiff(dir.File("widest.tif")); },
                  dir.File("widest.tif") + ": claims 4000000 bytes of pixel data");
}

}  // namespace
}  // namespace tavproof
