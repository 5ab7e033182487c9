// ApplyGeneral: buffer descriptors of every layout, sample sizes, and refusals.
#include <algorithm>
#include <functional>
#include <random>

#include "engine_fixture.h"
#include "test_image.h"

namespace lcmstest {
namespace {

using namespace tavhost::lcms_result;

// The values depend on the seed and on the order of rows, pixels and channels, not on how the
// image lies in memory. Images of one size filled with the same seed therefore hold the same
// samples in any layout. The modulus is 256 or 65536, so the whole range of the sample size
// occurs.
void FillPseudoRandom(TestImage& image, uint32_t channels, uint32_t bits, uint32_t seed) {
    std::mt19937 random(seed);
    const uint32_t max = bits == 8 ? 255 : 65535;
    for (uint32_t y = 0; y < image.Rows(); ++y)
        for (uint32_t x = 0; x < image.Width(); ++x)
            for (uint32_t c = 0; c < channels; ++c) image.Set(x, y, c, uint16_t(random() % (max + 1)));
}

// Converts one fixed pseudo-random image and returns the output samples. The seed is the same in
// each call, so two calls that differ only in their layouts must return equal vectors. The output
// has three channels, which fits a transform that ends in RGB.
std::vector<uint16_t> Convert(const EngineProcs& tiz, uint32_t transform, Layout inLayout, Layout outLayout,
                          uint32_t inChannels, uint32_t bits, uint32_t width, uint32_t rows) {
    TestImage in(inLayout, inChannels, bits, width, rows);
    FillPseudoRandom(in, inChannels, bits, 7);
    TestImage out(outLayout, 3, bits, width, rows);
    // The descriptors hold addresses inside the two images, so both images must stay alive until
    // the call returns.
    const EngineBufferDescriptor source = in.Descriptor();
    const EngineBufferDescriptor destination = out.Descriptor();
    // The fourth and fifth arguments are nonzero here, while the other tests pass 0. A failure is
    // recorded but the samples are still returned, so the comparison in the caller runs too.
    EXPECT_EQ(tiz.applyGeneral(transform, &source, &destination, 11, 22, 0), 0);
    return out.Samples();
}

// Interleaved, planar and padded buffers, in any pairing, give the same samples, with and
// without spots and at both sample sizes (runs longer than the engine's run buffer included).
TEST_F(LcmsEngineTest, EveryLayoutGivesTheSameResult) {
    const uint32_t srgb = Profile(tavhost::kLcmsProfileSRGB);
    struct Chain {
        const char* name;
        uint32_t transform;
        uint32_t inputs;
    };
    // The input count is the four CMYK channels plus one for each spot ink: 4 + 0 and 4 + 2.
    const Chain chains[] = {{"process only", PressWithSpots({}, srgb), 4},
                            {"two spots", PressWithSpots(TwoSpots(), srgb), 6}};
    const Layout layouts[] = {Layout::Interleaved, Layout::Planar, Layout::Padded};
    for (const Chain& chain : chains) {
        for (uint32_t bits : {8u, 16u}) {
            // The reference is made anew for each chain and sample size, as samples of different
            // sizes do not compare. All nine layout pairings are then held against it; the
            // interleaved pair repeats the reference call and so also shows that the result is
            // repeatable.
            const auto reference = Convert(tiz, chain.transform, Layout::Interleaved, Layout::Interleaved, chain.inputs,
                                       bits, 300, 3);
            for (Layout in : layouts)
                for (Layout out : layouts)
                    EXPECT_EQ(Convert(tiz, chain.transform, in, out, chain.inputs, bits, 300, 3), reference)
                        << chain.name << ", " << bits << " bits, layouts " << int(in) << " -> " << int(out);
        }
    }
}

TEST_F(LcmsEngineTest, SourceAndDestinationMayHaveDifferentSampleSizes) {
    const uint32_t transform = PressWithSpots(TwoSpots(), Profile(tavhost::kLcmsProfileSRGB));
    TestImage in(Layout::Interleaved, 6, 8, 64, 2);
    FillPseudoRandom(in, 6, 8, 3);
    TestImage out8(Layout::Interleaved, 3, 8, 64, 2);
    // The 16-bit output is planar while the 8-bit one is interleaved, so this also relies on
    // Samples() returning the same order for both layouts.
    TestImage out16(Layout::Planar, 3, 16, 64, 2);
    const EngineBufferDescriptor source = in.Descriptor();
    const EngineBufferDescriptor d8 = out8.Descriptor();
    const EngineBufferDescriptor d16 = out16.Descriptor();
    ASSERT_EQ(tiz.applyGeneral(transform, &source, &d8, 0, 0, 0), 0);
    ASSERT_EQ(tiz.applyGeneral(transform, &source, &d16, 0, 0, 0), 0);
    const auto a = out8.Samples();
    const auto b = out16.Samples();
    // Full scale is 255 at 8 bits and 65535 at 16, and 65535 / 255 = 257. An 8-bit 128 thus stands
    // for 32896, and the 16-bit result may lie between 32639 and 33153, one 8-bit step to either
    // side.
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i] * 257.0, b[i], 257.0) << i;
}

// White is L 100, a = b = 0: 65535, 32896, 32896 in version 4 (version 2 would give 65280, 32768, 32768).
TEST_F(LcmsEngineTest, SixteenBitLabUsesTheVersion4Encoding) {
    const uint32_t toLab = ColorTransform(Profile(tavhost::kLcmsProfileSRGB), Profile(tavhost::kLcmsProfileLab));
    TestImage rgb(Layout::Interleaved, 3, 16, 2, 1);
    // Pixel 0 becomes white and pixel 1 black.
    for (uint32_t c = 0; c < 3; ++c) rgb.Set(0, 0, c, 65535), rgb.Set(1, 0, c, 0);
    TestImage lab(Layout::Interleaved, 3, 16, 2, 1);
    const EngineBufferDescriptor source = rgb.Descriptor();
    const EngineBufferDescriptor destination = lab.Descriptor();
    ASSERT_EQ(tiz.applyGeneral(toLab, &source, &destination, 0, 0, 0), 0);
    // A neutral a or b of 0 is coded as (0 + 128) / 255 of 65535, which is 32896. Black differs
    // from white only in L, which is 0.
    const uint16_t expected[2][3] = {{65535, 32896, 32896}, {0, 32896, 32896}};
    // The tolerance of 24 has to stay well below the distance to the version 2 codes, 255 for L
    // and 128 for a and b, or the test could not tell the encodings apart.
    for (uint32_t x = 0; x < 2; ++x)
        for (uint32_t c = 0; c < 3; ++c) EXPECT_NEAR(lab.Get(x, 0, c), expected[x][c], 24) << x << "," << c;
}

TEST_F(LcmsEngineTest, DescriptorRefusalsWriteNothing) {
    const uint32_t transform = ColorTransform(PressProfile(), Profile(tavhost::kLcmsProfileSRGB));
    TestImage in(Layout::Interleaved, 4, 8, 8, 2);
    TestImage out(Layout::Interleaved, 3, 8, 8, 2);
    const EngineBufferDescriptor goodIn = in.Descriptor();
    const EngineBufferDescriptor goodOut = out.Descriptor();

    // One way to spoil a valid pair of descriptors. The function changes copies, so the cases do
    // not affect each other.
    struct Case {
        const char* name;
        std::function<void(EngineBufferDescriptor& source, EngineBufferDescriptor& destination)> spoil;
    };
    // In the header, word 0 is the width, word 1 the row count and word 2 the bits per sample. The
    // transform takes 4 channels and gives 3, so each case breaks one rule and leaves the rest
    // valid.
    const Case cases[] = {
        {"source has a channel too few", [](auto& s, auto&) { s.channelCount = 3; }},
        {"destination has a channel too many", [](auto&, auto& d) { d.channelCount = 4; }},
        {"source channel count beyond the record", [](auto& s, auto&) { s.channelCount = 65; }},
        {"12-bit source", [](auto& s, auto&) { s.header[2] = 12; }},
        {"0-bit destination", [](auto&, auto& d) { d.header[2] = 0; }},
        {"widths differ", [](auto&, auto& d) { d.header[0] = 7; }},
        {"row counts differ", [](auto& s, auto&) { s.header[1] = 1; }},
        {"null source channel", [](auto& s, auto&) { TAVSetChannelAddress(s.channels[2], nullptr); }},
        {"null destination channel", [](auto&, auto& d) { TAVSetChannelAddress(d.channels[0], nullptr); }},
    };
    for (const Case& c : cases) {
        EngineBufferDescriptor source = goodIn;
        EngineBufferDescriptor destination = goodOut;
        c.spoil(source, destination);
        // The spoilt descriptors still point at the real image, so a row or pixel written before
        // the refusal would show up in the comparison below.
        const std::vector<uint8_t> before = out.Bytes();
        EXPECT_EQ(tiz.applyGeneral(transform, &source, &destination, 0, 0, 0), kBadDescriptor) << c.name;
        EXPECT_EQ(out.Bytes(), before) << c.name;
    }
    EXPECT_EQ(tiz.applyGeneral(transform, nullptr, &goodOut, 0, 0, 0), kBadDescriptor);
    // Both descriptors are valid here, so the zero handle alone decides the result.
    EXPECT_EQ(tiz.applyGeneral(0, &goodIn, &goodOut, 0, 0, 0), kBadReference);
}

TEST_F(LcmsEngineTest, EmptyImagesSucceedAndWriteNothing) {
    const uint32_t transform = ColorTransform(PressProfile(), Profile(tavhost::kLcmsProfileSRGB));
    TestImage in(Layout::Interleaved, 4, 8, 8, 2);
    TestImage out(Layout::Interleaved, 3, 8, 8, 2);
    // Each dimension is zero in turn while the other stays as it was.
    for (auto [width, rows] : {std::pair{0u, 2u}, std::pair{8u, 0u}}) {
        EngineBufferDescriptor source = in.Descriptor();
        EngineBufferDescriptor destination = out.Descriptor();
        // Both sides get the same size, because unequal widths or row counts would be refused
        // before emptiness could matter.
        source.header[0] = destination.header[0] = width;
        source.header[1] = destination.header[1] = rows;
        TAVSetChannelAddress(source.channels[0], nullptr);  // never read for an empty image
        const std::vector<uint8_t> before = out.Bytes();
        // The null channel address would be a bad descriptor for a filled image. Success here
        // means that emptiness is settled before the addresses are judged.
        EXPECT_EQ(tiz.applyGeneral(transform, &source, &destination, 0, 0, 0), 0);
        EXPECT_EQ(out.Bytes(), before);
    }
}

TEST_F(LcmsEngineTest, RowsMayRunBottomUp) {
    const uint32_t transform = PressWithSpots(TwoSpots(), Profile(tavhost::kLcmsProfileSRGB));
    TestImage in(Layout::Interleaved, 6, 8, 40, 4);
    FillPseudoRandom(in, 6, 8, 5);
    TestImage topDown(Layout::Interleaved, 3, 8, 40, 4);
    TestImage bottomUp(Layout::Interleaved, 3, 8, 40, 4);
    const EngineBufferDescriptor source = in.Descriptor();
    const EngineBufferDescriptor forward = topDown.Descriptor();
    ASSERT_EQ(tiz.applyGeneral(transform, &source, &forward, 0, 0, 0), 0);
    // Destination described from its last row with a negative row stride.
    EngineBufferDescriptor backward = bottomUp.Descriptor(3, 4);
    // The row count has to equal the source's four rows, although this view starts at the last row
    // of the image.
    backward.header[1] = 4;
    // Word 3 of a channel is its row stride, stored unsigned. Negating it as a signed number keeps
    // the two's complement bits: a stride of 120 becomes 0xFFFFFF88, which steps 120 bytes back
    // for each row.
    for (uint32_t c = 0; c < 3; ++c) backward.channels[c].words[3] = uint32_t(-int32_t(backward.channels[c].words[3]));
    ASSERT_EQ(tiz.applyGeneral(transform, &source, &backward, 0, 0, 0), 0);
    // Output row 0 was written to image row 3, row 1 to row 2 and so on, so row y is compared with
    // row 3 - y.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 40; ++x)
            for (uint32_t c = 0; c < 3; ++c) ASSERT_EQ(bottomUp.Get(x, 3 - y, c), topDown.Get(x, y, c));
}

}  // namespace
}  // namespace lcmstest
