// The engine's kernel against the chain evaluated exactly (tests/accuracy/exact_model.h), on
// every kernel target this processor runs: process colours alone and under spot inks, for
// every intent and for each kind of output profile (matrix/TRC with parametric, tabulated
// and gamma curves, gray, and tables), at 8 and 16 bits; and the same process colours give
// the same bytes with and without spot channels whose tints are 0.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

#include "accuracy/exact_model.h"
#include "engine_fixture.h"
#include "host/lcms/kernel_target.h"
#include "test_image.h"

namespace lcmstest {
namespace {

using tavaccuracy::ExactModel;
using tavaccuracy::ExactSpot;
using tavhost::KernelTarget;

constexpr const char* kIccDirectory = "/usr/share/color/icc/ghostscript/";

struct OutputCase {
    const char* name;
    std::vector<uint8_t> icc;  // empty: the engine's built-in sRGB
    int bound8;                // worst difference from the exact codes allowed at 8 bits
    int bound16;               // and at 16 bits
};

// Matrix/TRC and gray profiles are exact to a code at 8 bits. At 16 bits the bound is 24
// codes of 65535, under a tenth of an 8-bit code: lcms2's exact evaluation itself interpolates the
// press profile's 16-bit table in 16-bit steps, and evaluates a tabulated curve on 16-bit
// values. The tabulated RGB profile goes through the engine's own grid over CIELAB: within 2
// codes at 8 bits and 272 at 16 bits.
const std::vector<OutputCase>& Outputs() {
    static const std::vector<OutputCase> outputs = {
        {"built-in sRGB", {}, 1, 24},
        {"srgb.icc (tabulated curves)", ReadFile(std::string(kIccDirectory) + "srgb.icc"), 1, 24},
        {"a98.icc (gamma curves)", ReadFile(std::string(kIccDirectory) + "a98.icc"), 1, 24},
        {"default_gray.icc", ReadFile(std::string(kIccDirectory) + "default_gray.icc"), 1, 24},
        {"sgray.icc (gamma curve)", ReadFile(std::string(kIccDirectory) + "sgray.icc"), 1, 24},
        {"tabulated RGB", tavaccuracy::LutRgbOutputProfile(), 2, 272},
    };
    return outputs;
}

// Runs the kernel on one target for as long as it lives, then on the best one again.
class TargetScope {
public:
    explicit TargetScope(KernelTarget target) { tavhost::SetKernelTargetForTest(target); }
    ~TargetScope() { tavhost::SetKernelTargetForTest(tavhost::SupportedKernelTargets().back()); }
};

// Pixels of CMYK (four samples each) and, for spot chains, one tint each after them.
struct PixelSet {
    std::vector<uint16_t> cmyk;
    std::vector<uint16_t> tints;  // empty for process colours alone
    size_t Count() const { return cmyk.size() / 4; }
};

// Every combination of nine levels per channel, then random colours.
PixelSet ProcessColours(uint32_t bits, size_t randomCount) {
    const uint32_t top = bits == 8 ? 255 : 65535;
    PixelSet set;
    for (uint32_t c = 0; c < 9; ++c)
        for (uint32_t m = 0; m < 9; ++m)
            for (uint32_t y = 0; y < 9; ++y)
                for (uint32_t k = 0; k < 9; ++k)
                    for (uint32_t level : {c, m, y, k}) set.cmyk.push_back(uint16_t(std::min(level * (top + 1) / 8, top)));
    std::mt19937 random(bits);
    for (size_t i = 0; i < 4 * randomCount; ++i) set.cmyk.push_back(uint16_t(random() % (top + 1)));
    return set;
}

// 16 tints from none to solid over 81 backgrounds (three levels per process channel).
PixelSet TintsOverBackgrounds(uint32_t bits) {
    const uint32_t top = bits == 8 ? 255 : 65535;
    PixelSet set;
    for (uint32_t b = 0; b < 81; ++b)
        for (uint32_t t = 0; t < 16; ++t) {
            for (uint32_t d = 1; d <= 27; d *= 3) set.cmyk.push_back(uint16_t((b / d % 3) * top / 2));
            set.tints.push_back(uint16_t(t * top / 15));
        }
    return set;
}

std::vector<double> Unit(const std::vector<uint16_t>& codes, uint32_t bits) {
    std::vector<double> unit;
    for (uint16_t code : codes) unit.push_back(code / (bits == 8 ? 255.0 : 65535.0));
    return unit;
}

// Applies a transform to the set: CMYK, then the tint when the transform has a spot (0 when
// the set has none).
std::vector<uint16_t> Apply(const EngineProcs& tiz, uint32_t transform, const PixelSet& set, bool withSpot,
                            uint32_t outChannels, uint32_t bits) {
    const uint32_t count = uint32_t(set.Count());
    const uint32_t channels = withSpot ? 5 : 4;
    TestImage in(Layout::Interleaved, channels, bits, count, 1);
    for (uint32_t x = 0; x < count; ++x) {
        for (uint32_t c = 0; c < 4; ++c) in.Set(x, 0, c, set.cmyk[4 * x + c]);
        if (withSpot) in.Set(x, 0, 4, set.tints.empty() ? 0 : set.tints[x]);
    }
    TestImage out(Layout::Interleaved, outChannels, bits, count, 1);
    const EngineBufferDescriptor source = in.Descriptor();
    const EngineBufferDescriptor destination = out.Descriptor();
    EXPECT_EQ(tiz.applyGeneral(transform, &source, &destination, 0, 0, 0), 0);
    return out.Samples();
}

struct Worst {
    int difference = 0;
    size_t at = 0;
};

Worst Compare(const std::vector<uint16_t>& got, const std::vector<uint16_t>& expected) {
    Worst worst;
    for (size_t i = 0; i < got.size() && i < expected.size(); ++i) {
        const int difference = std::abs(int(got[i]) - int(expected[i]));
        if (difference > worst.difference) worst = {difference, i};
    }
    return worst;
}

std::string Where(const PixelSet& set, size_t sample, uint32_t channels) {
    const size_t pixel = sample / channels;
    std::ostringstream text;
    text << "CMYK " << set.cmyk[4 * pixel] << "," << set.cmyk[4 * pixel + 1] << "," << set.cmyk[4 * pixel + 2] << ","
         << set.cmyk[4 * pixel + 3];
    if (!set.tints.empty()) text << " tint " << set.tints[pixel];
    text << " channel " << sample % channels;
    return text.str();
}

constexpr ExactSpot kTransparent{{20000, 15000, 4000}, 0.0};
constexpr ExactSpot kPartOpaque{{9000, 6000, 2500}, 0.6};


class KernelAccuracyTest : public LcmsEngineTest {
protected:
    uint32_t OutputProfile(const OutputCase& output) {
        return output.icc.empty() ? Profile(tavhost::kLcmsProfileSRGB) : BufferProfile(output.icc);
    }
    static Spot AsSpot(const ExactSpot& spot) {
        return {{{spot.solidWords[0], spot.solidWords[1], spot.solidWords[2], 0}}, spot.solidity};
    }
};

TEST_F(KernelAccuracyTest, EveryTargetIsWithinItsBoundOfTheExactChainForEveryIntentAndOutput) {
    const std::vector<uint8_t> press = ReadFile(kPressProfilePath);
    const std::vector<uint8_t> tint = GrayOutputProfile(DotGainCurve());
    for (const OutputCase& output : Outputs()) {
        ASSERT_EQ(output.icc.empty(), &output == &Outputs().front()) << output.name << ": no profile";
        for (int intent : {0, 1, 2, 3}) {
            for (uint32_t bits : {8u, 16u}) {
                const std::string what = std::string(output.name) + ", intent " + std::to_string(intent) + ", " +
                                         std::to_string(bits) + " bits";
                const int bound = bits == 8 ? output.bound8 : output.bound16;
                // Many random colours where the bound is tightest and the preview most used.
                const bool main = intent == 1 && bits == 8 && output.icc.empty();
                const PixelSet colours = ProcessColours(bits, main ? 20000 : 1500);
                const PixelSet tints = TintsOverBackgrounds(bits);

                const ExactModel alone(press, output.icc, intent, tint, {});
                ASSERT_TRUE(alone.Ready()) << what;
                const uint32_t channels = alone.OutputChannels();
                const std::vector<uint16_t> exact = alone.Codes(Unit(colours.cmyk, bits), {}, bits);
                std::vector<std::vector<uint16_t>> exactUnder;
                for (const ExactSpot& spot : {kTransparent, kPartOpaque}) {
                    const ExactModel under(press, output.icc, intent, tint, {spot});
                    exactUnder.push_back(under.Codes(Unit(tints.cmyk, bits), Unit(tints.tints, bits), bits));
                }

                const uint32_t out = OutputProfile(output);
                const uint32_t processOnly = PressWithSpots({}, out, intent);
                const uint32_t transparent = PressWithSpots({AsSpot(kTransparent)}, out, intent);
                const uint32_t partOpaque = PressWithSpots({AsSpot(kPartOpaque)}, out, intent);
                for (KernelTarget target : tavhost::SupportedKernelTargets()) {
                    const TargetScope scope(target);
                    const std::string on = what + ", " + tavhost::KernelTargetName(target);
                    const auto got = Apply(tiz, processOnly, colours, false, channels, bits);
                    const Worst alone = Compare(got, exact);
                    EXPECT_LE(alone.difference, bound) << on << ": " << Where(colours, alone.at, channels);
                    EXPECT_EQ(Apply(tiz, transparent, colours, true, channels, bits), got)
                        << on << ": a spot channel with no ink changes the process colours";
                    for (size_t s = 0; s < 2; ++s) {
                        const Worst under = Compare(Apply(tiz, s == 0 ? transparent : partOpaque, tints, true,
                                                          channels, bits),
                                                    exactUnder[s]);
                        EXPECT_LE(under.difference, bound)
                            << on << (s == 0 ? ", transparent" : ", part-opaque") << " spot: "
                            << Where(tints, under.at, channels);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace lcmstest
