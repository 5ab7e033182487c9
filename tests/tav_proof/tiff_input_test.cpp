// Reading CMYK + spot TIFFs and separations: every layout gives the same ink values, and
// every unsupported or broken file is refused with a message naming it.
#include "tiff_input.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <fstream>
#include <functional>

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
constexpr uint32_t kHeight = 21;

// Distinct 16-bit values per channel and pixel; the 8-bit form is the high byte.
uint16_t Value16(size_t channel, uint32_t x, uint32_t y) { return uint16_t((channel * 9001 + x * 997 + y * 3203) & 0xffff); }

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
            return bits == 8 ? v >> 8 : v;
        }));
    tiff.extraSamples = {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED};
    tiff.inkNames = std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Warm Red", "Deep Blue"};
    return tiff;
}

uint32_t SampleAt(const ChannelImage& image, size_t channel, uint32_t x, uint32_t y) {
    const ImageChannel& c = image.Channels().at(channel);
    const uint8_t* at = c.origin + size_t(y) * c.rowStride + size_t(x) * c.pixelStride;
    if (image.BitsPerSample() == 8) return *at;
    uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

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
        tiff.channels.insert(tiff.channels.begin() + 5,
                             MakeChannel(kWidth, kHeight, [](uint32_t x, uint32_t) { return x == 0 ? 0 : x == 1 ? 255 : 51; }));
        tiff.extraSamples = {EXTRASAMPLE_UNSPECIFIED, type, EXTRASAMPLE_UNSPECIFIED};  // alpha between the spots
        const std::string path = dir.File("alpha.tif");
        ASSERT_TRUE(WriteTestTiff(path, tiff));
        const ChannelImage image = ReadSeparatedTiff(path);
        ASSERT_EQ(image.Channels().size(), 6u);
        EXPECT_EQ(image.SpotNames(), (std::vector<std::string>{"Warm Red", "Deep Blue"}));
        for (size_t c = 0; c < 6; ++c) {
            const uint32_t stored = tiff.channels[c < 5 ? c : 6][2];
            const uint32_t expected = type == EXTRASAMPLE_UNASSALPHA ? (stored * 51 + 127) / 255 : stored;
            EXPECT_EQ(SampleAt(image, c, 0, 0), type == EXTRASAMPLE_UNASSALPHA ? 0u : tiff.channels[c < 5 ? c : 6][0]);
            EXPECT_EQ(SampleAt(image, c, 1, 0), tiff.channels[c < 5 ? c : 6][1]);
            EXPECT_EQ(SampleAt(image, c, 2, 0), expected);
        }
    }
}

TEST(TiffInputTest, PlainCmykHasNoSpots) {
    TempDir dir;
    TestTiff tiff = CmykWithSpots(8, false, false);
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
    const auto write = [&](const std::string& name, const std::function<void(TestTiff&)>& change) {
        TestTiff tiff = CmykWithSpots(8, false, false);
        change(tiff);
        EXPECT_TRUE(WriteTestTiff(dir.File(name), tiff));
        return dir.File(name);
    };
    std::ofstream(dir.File("text.tif")) << "hello, this is not a TIFF";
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
    ExpectMessage([&] { ReadSeparatedTiff(write("gray.tif", [](TestTiff& t) {
                      t.photometric = PHOTOMETRIC_MINISWHITE;
                      t.channels.resize(1);
                      t.extraSamples.clear();
                  })); },
                  "is a grayscale TIFF, not a CMYK one (give separations with --separation");
    ExpectMessage([&] { ReadSeparatedTiff(write("unnamed.tif", [](TestTiff& t) {
                      t.inkNames = std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Warm Red"};
                  })); },
                  "unnamed.tif: ink channel 6 has no name (the InkNames tag names 5 inks)");
    ExpectMessage([&] { ReadSeparatedTiff(write("nonames.tif", [](TestTiff& t) { t.inkNames.reset(); })); },
                  "ink channel 5 has no name");
    ExpectMessage([&] { ReadSeparatedTiff(write("twice.tif", [](TestTiff& t) { (*t.inkNames)[5] = "Warm Red"; })); },
                  "two ink channels are named \"Warm Red\"");
    ExpectMessage([&] { ReadSeparatedTiff(write("process.tif", [](TestTiff& t) { (*t.inkNames)[4] = "black"; })); },
                  "ink channel 5 is named \"black\" like a process ink");
    ExpectMessage([&] { ReadSeparatedTiff(write("alphas.tif", [](TestTiff& t) {
                      t.extraSamples = {EXTRASAMPLE_ASSOCALPHA, EXTRASAMPLE_UNASSALPHA};
                  })); },
                  "more than one alpha channel");
    ExpectMessage([&] { ReadSeparatedTiff(write("three.tif", [](TestTiff& t) {
                      t.channels.resize(4);
                      t.extraSamples = {EXTRASAMPLE_ASSOCALPHA};
                  })); },
                  "has 3 ink channels; a CMYK image needs 4");
    ExpectMessage([&] { ReadSeparatedTiff(write("multi.tif", [](TestTiff& t) {
                      t.inkSet = INKSET_MULTIINK;
                      (*t.inkNames)[0] = "Orange";
                  })); },
                  "ink 1 must be Cyan, not \"Orange\"");
}

TEST(TiffInputTest, RefusesSampleFormatsOtherThan8Or16BitUnsigned) {
    TempDir dir;
    const std::string path = dir.File("float.tif");
    TIFF* out = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(out);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 4);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    uint8_t row[4] = {};
    TIFFWriteScanline(out, row, 0, 0);
    TIFFClose(out);
    ExpectMessage([&] { ReadSeparatedTiff(path); }, "float.tif: 4 bits a sample are not supported (use 8 or 16)");
}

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
    const ChannelImage image = ReadSeparations(
        {{"Warm Red", dir.File("red.tif")}, {"black", dir.File("k.tif")}, {"C", dir.File("c.tif")}});
    ASSERT_EQ(image.Channels().size(), 5u);
    EXPECT_EQ(image.Channels()[3].name, "Black");
    EXPECT_EQ(image.SpotNames(), std::vector<std::string>{"Warm Red"});
    EXPECT_EQ(image.BitsPerSample(), 8u);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            ASSERT_EQ(SampleAt(image, 0, x, y), ramp(x, y));
            ASSERT_EQ(SampleAt(image, 1, x, y), 0u);  // no magenta separation: no ink
            ASSERT_EQ(SampleAt(image, 2, x, y), 0u);
            ASSERT_EQ(SampleAt(image, 3, x, y), ramp(x, y));
            ASSERT_EQ(SampleAt(image, 4, x, y), 255u - ramp(x, y));  // black is ink
        }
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
        EXPECT_EQ(SampleAt(image, 1, x, 3), x * 257);
        EXPECT_EQ(SampleAt(image, 2, x, 3), 65535u - x * 1000);
        EXPECT_EQ(SampleAt(image, 3, x, 3), 0u);
    }
}

TEST(TiffInputTest, RefusesSeparationsThatDoNotFit) {
    TempDir dir;
    const auto flat = [](uint32_t, uint32_t) { return uint16_t(10); };
    ASSERT_TRUE(WriteTestTiff(dir.File("c.tif"), Separation(PHOTOMETRIC_MINISWHITE, 8, flat)));
    TestTiff small = Separation(PHOTOMETRIC_MINISWHITE, 8, flat);
    small.width = 5;
    small.channels[0].resize(5 * kHeight);
    ASSERT_TRUE(WriteTestTiff(dir.File("small.tif"), small));
    TestTiff cmyk = Separation(PHOTOMETRIC_SEPARATED, 8, flat);
    cmyk.channels.resize(4, cmyk.channels[0]);
    ASSERT_TRUE(WriteTestTiff(dir.File("cmyk.tif"), cmyk));
    TestTiff withAlpha = Separation(PHOTOMETRIC_MINISBLACK, 8, flat);
    withAlpha.channels.push_back(withAlpha.channels[0]);
    withAlpha.extraSamples = {EXTRASAMPLE_UNASSALPHA};
    ASSERT_TRUE(WriteTestTiff(dir.File("alpha.tif"), withAlpha));

    ExpectMessage([&] { ReadSeparations({{"C", dir.File("c.tif")}, {"Red", dir.File("small.tif")}}); },
                  "small.tif: is 5 x 21 pixels, but " + dir.File("c.tif") + " is 37 x 21");
    ExpectMessage([&] { ReadSeparations({{"C", dir.File("cmyk.tif")}}); },
                  "cmyk.tif: is not a grayscale TIFF (photometric interpretation 5)");
    ExpectMessage([&] { ReadSeparations({{"C", dir.File("alpha.tif")}}); }, "alpha.tif: has 2 channels; a separation has one");
    ExpectMessage([&] { ReadSeparations({{"C", dir.File("c.tif")}, {"K", dir.File("none.tif")}}); },
                  "none.tif: cannot open");
}

}  // namespace
}  // namespace tavproof
