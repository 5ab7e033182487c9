// Pixels that repeat their left neighbour are converted once and copied: every such pixel
// must still get exactly the bytes the same pixel gets on its own, whatever the chain, the
// layouts, the sample size, and wherever the repeats begin and end (across the engine's runs
// and across rows).
#include <random>

#include "lcms_engine/engine_fixture.h"
#include "lcms_engine/test_image.h"

namespace lcmstest {
namespace {

// Stretches of one colour whose lengths straddle the engine's run of 256 pixels.
constexpr uint32_t kStretchLengths[] = {1, 2, 3, 7, 255, 256, 257, 600};
constexpr uint32_t kPaletteSize = 5;
constexpr uint32_t kWidth = 700, kRows = 3;

struct Chain {
    const char* name;
    uint32_t transform;
    uint32_t inputs;
    uint32_t outputBits;  // 0: the same as the input
};

class RepeatedPixelsTest : public LcmsEngineTest {
protected:
    // Each entry of the palette converted as an image of one pixel.
    std::vector<std::vector<uint16_t>> ConvertAlone(const Chain& chain, uint32_t bits,
                                                    const std::vector<std::vector<uint16_t>>& palette) {
        std::vector<std::vector<uint16_t>> converted;
        for (const auto& colour : palette) {
            TestImage in(Layout::Interleaved, chain.inputs, bits, 1, 1);
            for (uint32_t c = 0; c < chain.inputs; ++c) in.Set(0, 0, c, colour[c]);
            TestImage out(Layout::Interleaved, 3, OutputBits(chain, bits), 1, 1);
            const EngineBufferDescriptor source = in.Descriptor();
            const EngineBufferDescriptor destination = out.Descriptor();
            EXPECT_EQ(tiz.applyGeneral(chain.transform, &source, &destination, 0, 0, 0), 0);
            converted.push_back(out.Samples());
        }
        return converted;
    }
    static uint32_t OutputBits(const Chain& chain, uint32_t bits) { return chain.outputBits ? chain.outputBits : bits; }
};

TEST_F(RepeatedPixelsTest, EveryRepeatedPixelGetsTheBytesOfThatPixelAlone) {
    const uint32_t srgb = Profile(tavhost::kLcmsProfileSRGB);
    const uint32_t xyz = Profile(tavhost::kLcmsProfileXYZ);
    const uint32_t gray = DotGainProfile();
    uint32_t inksOverPaper = NullWhite();
    for (const Spot& spot : TwoSpots()) inksOverPaper = Merge(inksOverPaper, Mixer(spot.solid, spot.solidity, gray));
    const std::vector<Spot> twoSpots = TwoSpots();
    std::vector<Spot> eightSpots;
    for (int i = 0; i < 4; ++i) eightSpots.insert(eightSpots.end(), twoSpots.begin(), twoSpots.end());
    const Chain chains[] = {
        {"process only", PressWithSpots({}, srgb), 4, 0},
        {"eight spots", PressWithSpots(eightSpots, srgb), 12, 0},  // pixels of 12 and 24 bytes
        {"two spots", PressWithSpots(TwoSpots(), srgb), 6, 0},
        {"two spots to XYZ", PressWithSpots(TwoSpots(), xyz), 6, 16},
        {"inks over paper", Concat(inksOverPaper, ColorTransform(xyz, srgb)), 2, 0},
    };
    const Layout layouts[] = {Layout::Interleaved, Layout::Planar, Layout::Padded};

    std::mt19937 random(77);
    for (const Chain& chain : chains) {
        for (uint32_t bits : {8u, 16u}) {
            const uint32_t max = bits == 8 ? 255 : 65535;
            // Each palette entry differs from the one before in one byte only: by turns the
            // last byte of a pixel (the high byte of the last channel at 16 bits) and the
            // first. A fold that compared too few bytes would merge them; the entries are
            // light and drawn again until their colours differ, so a merge always shows.
            std::vector<std::vector<uint16_t>> palette(1, std::vector<uint16_t>(chain.inputs));
            for (uint32_t c = 0; c < chain.inputs; ++c) palette[0][c] = uint16_t(random() % (max / 8 + 1));
            auto alone = ConvertAlone(chain, bits, palette);
            for (int attempt = 0; palette.size() < kPaletteSize; ++attempt) {
                ASSERT_LT(attempt, 1000) << chain.name << ": no byte change shows in the colour";
                std::vector<uint16_t> next = palette.back();
                const bool last = palette.size() % 2 == 1;
                const uint32_t step = (1 + random() % 255) * (last && bits == 16 ? 256 : 1);
                uint16_t& changed = next[last ? chain.inputs - 1 : 0];
                changed = uint16_t(last || bits == 8 ? (changed + step) % (max + 1)
                                                     : (changed & 0xFF00) | ((changed + step) & 0xFF));
                const auto converted = ConvertAlone(chain, bits, {next});
                if (converted[0] == alone.back()) continue;
                palette.push_back(next);
                alone.push_back(converted[0]);
            }

            std::vector<uint32_t> entry(kWidth * kRows);
            for (uint32_t at = 0, colour = 0; at < entry.size(); colour = (colour + 1 + random() % 4 / 3) % kPaletteSize) {
                const uint32_t length = kStretchLengths[random() % std::size(kStretchLengths)];
                for (uint32_t i = 0; i < length && at < entry.size(); ++i) entry[at++] = colour;
            }
            for (Layout inLayout : layouts) {
                for (Layout outLayout : layouts) {
                    TestImage in(inLayout, chain.inputs, bits, kWidth, kRows);
                    for (uint32_t y = 0; y < kRows; ++y)
                        for (uint32_t x = 0; x < kWidth; ++x)
                            for (uint32_t c = 0; c < chain.inputs; ++c) in.Set(x, y, c, palette[entry[y * kWidth + x]][c]);
                    TestImage out(outLayout, 3, OutputBits(chain, bits), kWidth, kRows);
                    const EngineBufferDescriptor source = in.Descriptor();
                    const EngineBufferDescriptor destination = out.Descriptor();
                    ASSERT_EQ(tiz.applyGeneral(chain.transform, &source, &destination, 0, 0, 0), 0);
                    uint32_t wrong = 0, first = 0;
                    for (uint32_t y = 0; y < kRows; ++y)
                        for (uint32_t x = 0; x < kWidth; ++x)
                            for (uint32_t c = 0; c < 3; ++c)
                                if (out.Get(x, y, c) != alone[entry[y * kWidth + x]][c] && wrong++ == 0) first = y * kWidth + x;
                    EXPECT_EQ(wrong, 0u) << chain.name << ", " << bits << " bits, layouts " << int(inLayout) << " -> "
                                         << int(outLayout) << ", first at pixel " << first;
                }
            }
        }
    }
}

// The same through ApplyTransform packings, where "PXYZ" has a fourth word per pixel that
// the unfolding must not disturb.
TEST_F(RepeatedPixelsTest, PackedPixelsRepeatIntoTheirOwnFourWords) {
    const uint32_t transform = ColorTransform(PressProfile(), Profile(tavhost::kLcmsProfileXYZ));
    const uint8_t colours[2][4] = {{10, 200, 30, 0}, {10, 200, 30, 1}};
    std::vector<uint8_t> cmyk;
    for (uint32_t length : {300u, 1u, 2u, 256u, 5u})
        for (uint32_t i = 0; i < length; ++i) cmyk.insert(cmyk.end(), colours[length % 2], colours[length % 2] + 4);
    const uint32_t count = uint32_t(cmyk.size() / 4);
    std::vector<uint16_t> xyz(4 * count, 0xBEEF);
    ASSERT_EQ(tiz.applyTransform(transform, cmyk.data(), xyz.data(), count, tav::kPackingCMYK, tav::kPackingXYZ, 0), 0);
    uint16_t alone[2][4];
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(tiz.applyTransform(transform, colours[i], alone[i], 1, tav::kPackingCMYK, tav::kPackingXYZ, 0), 0);
    ASSERT_NE(std::vector<uint16_t>(alone[0], alone[0] + 4), std::vector<uint16_t>(alone[1], alone[1] + 4));
    for (uint32_t i = 0; i < count; ++i) {
        const int colour = cmyk[4 * i + 3];
        EXPECT_EQ(std::vector<uint16_t>(xyz.begin() + 4 * i, xyz.begin() + 4 * i + 4),
                  std::vector<uint16_t>(alone[colour], alone[colour] + 4))
            << "pixel " << i;
    }
}

}  // namespace
}  // namespace lcmstest
