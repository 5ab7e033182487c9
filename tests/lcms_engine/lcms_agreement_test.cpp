// Process-only transforms against lcms2's own CMYK to sRGB transform, and many threads on
// one transform against one thread.
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

#include "engine_fixture.h"
#include "host/lcms/kernel_target.h"
#include "test_image.h"

namespace lcmstest {
namespace {

// Every CMYK combination of the levels, as 8-bit samples.
std::vector<uint8_t> CmykGrid() {
    const uint8_t levels[] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
    std::vector<uint8_t> grid;
    for (uint8_t c : levels)
        for (uint8_t m : levels)
            for (uint8_t y : levels)
                for (uint8_t k : levels) grid.insert(grid.end(), {c, m, y, k});
    return grid;
}

std::vector<uint8_t> LcmsPressToSRGB(const std::vector<uint8_t>& cmyk, int intent) {
    const std::vector<uint8_t> icc = ReadFile(kPressProfilePath);
    cmsHPROFILE press = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(press, TYPE_CMYK_8, srgb, TYPE_RGB_8, cmsUInt32Number(intent), 0);
    std::vector<uint8_t> rgb(cmyk.size() / 4 * 3);
    cmsDoTransform(transform, cmyk.data(), rgb.data(), cmsUInt32Number(cmyk.size() / 4));
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(press);
    return rgb;
}

// lcms2 evaluating the profiles unoptimised in double precision: the colours both kinds of
// transform approximate.
std::vector<uint8_t> ExactPressToSRGB(const std::vector<uint8_t>& cmyk, int intent) {
    const std::vector<uint8_t> icc = ReadFile(kPressProfilePath);
    cmsHPROFILE press = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(press, TYPE_CMYK_DBL, srgb, TYPE_RGB_DBL, cmsUInt32Number(intent),
                                                 cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    std::vector<double> ink(cmyk.begin(), cmyk.end());
    for (double& v : ink) v *= 100.0 / 255.0;
    std::vector<double> rgb(cmyk.size() / 4 * 3);
    cmsDoTransform(transform, ink.data(), rgb.data(), cmsUInt32Number(cmyk.size() / 4));
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(press);
    std::vector<uint8_t> rounded(rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i) rounded[i] = uint8_t(std::lround(std::clamp(rgb[i], 0.0, 1.0) * 255));
    return rounded;
}

// The direct transform and the chain the plug-in builds for a source without spots
// (process to XYZ, concatenated with XYZ to output) both come within one code value of the
// exact colours, for every intent (lcms2's own 8-bit transform is up to 5 off on this grid).
TEST_F(LcmsEngineTest, ProcessOnlyTransformsAreWithinOneCodeOfTheExactColours) {
    const std::vector<uint8_t> cmyk = CmykGrid();
    const uint32_t count = uint32_t(cmyk.size() / 4);
    const uint32_t srgb = Profile(tavhost::kLcmsProfileSRGB);
    for (int intent : {0, 1, 2, 3}) {
        const std::vector<uint8_t> expected = ExactPressToSRGB(cmyk, intent);
        const uint32_t direct = ColorTransform(PressProfile(), srgb, intent);
        const uint32_t chained = PressWithSpots({}, srgb, intent);
        for (uint32_t transform : {direct, chained}) {
            std::vector<uint8_t> rgb(count * 3);
            ASSERT_EQ(tiz.applyTransform(transform, cmyk.data(), rgb.data(), count, tav::kPackingCMYK,
                                         tav::kPackingRGB, 0),
                      0);
            int worst = 0;
            for (size_t i = 0; i < rgb.size(); ++i) worst = std::max(worst, std::abs(rgb[i] - expected[i]));
            EXPECT_LE(worst, 1) << "intent " << intent << (transform == direct ? ", direct" : ", chained");
        }
    }
}

struct Deviation {
    int worst = 0;
    double beyondOne = 0;  // fraction of samples more than one code value off
};

Deviation Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Deviation d;
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int difference = std::abs(int(a[i]) - int(b[i]));
        d.worst = std::max(d.worst, difference);
        count += difference > 1;
    }
    d.beyondOne = double(count) / double(a.size());
    return d;
}

// With all tints at 0 the staged path (process to XYZ, mixers, XYZ to output: two lcms2
// tables in a row) is about as close to the exact colours as lcms2's direct transform.
// Random colours, so that neither table is favoured by samples on its nodes.
TEST_F(LcmsEngineTest, SpotChainWithoutInkIsAsAccurateAsTheDirectTransform) {
    std::vector<uint8_t> cmyk(4 * 20000);
    std::mt19937 random(2024);
    for (uint8_t& v : cmyk) v = uint8_t(random() >> 24);
    std::fill(cmyk.begin(), cmyk.begin() + 4, 0);  // paper
    const uint32_t count = uint32_t(cmyk.size() / 4);
    const std::vector<uint8_t> exact = ExactPressToSRGB(cmyk, 1);
    const Deviation direct = Compare(LcmsPressToSRGB(cmyk, 1), exact);

    const uint32_t transform = PressWithSpots(TwoSpots(), Profile(tavhost::kLcmsProfileSRGB));
    TestImage in(Layout::Interleaved, 6, 8, count, 1);
    for (uint32_t x = 0; x < count; ++x)
        for (uint32_t c = 0; c < 6; ++c) in.Set(x, 0, c, c < 4 ? cmyk[4 * x + c] : 0);
    TestImage out(Layout::Interleaved, 3, 8, count, 1);
    const EngineBufferDescriptor source = in.Descriptor();
    const EngineBufferDescriptor destination = out.Descriptor();
    ASSERT_EQ(tiz.applyGeneral(transform, &source, &destination, 0, 0, 0), 0);
    const auto samples = out.Samples();
    const Deviation staged = Compare(std::vector<uint8_t>(samples.begin(), samples.end()), exact);

    EXPECT_EQ(samples[0], 255);  // paper stays paper
    EXPECT_LE(staged.worst, direct.worst + 4) << "direct " << direct.worst;
    EXPECT_LE(staged.beyondOne, 2 * direct.beyondOne + 0.005) << "direct " << direct.beyondOne;
    RecordProperty("direct_worst", direct.worst);
    RecordProperty("staged_worst", staged.worst);
}

// Bands of one image converted on eight threads at once (the first of them compiling the
// transform) give the bytes of one thread converting it whole, on every kernel target.
TEST_F(LcmsEngineTest, EightThreadsOnBandsMatchOneThread) {
    const uint32_t srgb = Profile(tavhost::kLcmsProfileSRGB);
    const uint32_t width = 333, rows = 96, threads = 8;
    for (tavhost::KernelTarget target : tavhost::SupportedKernelTargets())
    for (uint32_t bits : {8u, 16u}) {
        tavhost::SetKernelTargetForTest(target);
        TestImage in(Layout::Padded, 6, bits, width, rows);
        std::mt19937 random(bits);
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < width; ++x)
                for (uint32_t c = 0; c < 6; ++c) in.Set(x, y, c, uint16_t(random() >> (bits == 8 ? 24 : 16)));

        const uint32_t banded = PressWithSpots(TwoSpots(), srgb);
        TestImage outBanded(Layout::Interleaved, 3, bits, width, rows);
        std::vector<std::thread> pool;
        std::vector<int32_t> results(threads, -1);
        for (uint32_t t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                const uint32_t first = t * rows / threads, last = (t + 1) * rows / threads;
                const EngineBufferDescriptor source = in.Descriptor(first, last - first);
                const EngineBufferDescriptor destination = outBanded.Descriptor(first, last - first);
                results[t] = tiz.applyGeneral(banded, &source, &destination, 0, 0, 0);
            });
        }
        for (auto& thread : pool) thread.join();
        for (int32_t result : results) EXPECT_EQ(result, 0);

        const uint32_t whole = PressWithSpots(TwoSpots(), srgb);
        TestImage outWhole(Layout::Interleaved, 3, bits, width, rows);
        const EngineBufferDescriptor source = in.Descriptor();
        const EngineBufferDescriptor destination = outWhole.Descriptor();
        ASSERT_EQ(tiz.applyGeneral(whole, &source, &destination, 0, 0, 0), 0);
        EXPECT_EQ(outBanded.Bytes(), outWhole.Bytes()) << bits << " bits, " << tavhost::KernelTargetName(target);
    }
    tavhost::SetKernelTargetForTest(tavhost::SupportedKernelTargets().back());
}

}  // namespace
}  // namespace lcmstest
