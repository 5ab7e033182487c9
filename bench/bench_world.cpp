/*
 * Builds the shared fixture in one pass: the host and its profiles, the previews and spot sources,
 * lcms2's transforms, the pictures, and last a first Apply of each preview. Each stage uses what
 * the earlier ones left, and the constructor returns at the first failure, so later members may
 * still be null or empty. Callers therefore have to check Ready() before touching anything else.
 * Random content comes from fixed seeds, which keeps the pictures the same from run to run.
 * OnBands stands apart and only shares out rows among threads.
 */
#include "bench_world.h"

#include <array>
#include <iterator>
#include <random>
#include <thread>

namespace tavbench {
namespace {

const tavaccuracy::LabInk kInks[] = {
    {"Warm Red", 52.0f, 68.0f, 48.0f, 0.9},   {"Reflex Blue", 24.0f, 20.0f, -62.0f, 0.3},
    {"Green", 55.0f, -60.0f, 30.0f, 0.6},     {"Yellow 012", 88.0f, 2.0f, 95.0f, 0.1},
    {"Violet", 30.0f, 45.0f, -50.0f, 1.0},    {"Orange 021", 62.0f, 55.0f, 70.0f, 0.8},
    {"Silver", 70.0f, 0.0f, -2.0f, 0.0},      {"Rubine", 40.0f, 70.0f, 5.0f, 0.5},
};

// Takes inks from the start of the table and wraps round after eight, so 16 inks are the whole
// table twice, with repeated names. Zero gives an empty list.
std::vector<tavaccuracy::LabInk> Inks(unsigned count) {
    std::vector<tavaccuracy::LabInk> inks;
    for (unsigned i = 0; i < count; ++i) inks.push_back(kInks[i % std::size(kInks)]);
    return inks;
}

// Every sample of every channel independent and uniform: no two neighbours alike, so no
// cache of the last pixel helps.
void FillRandom(InterleavedImage& image) {
    std::mt19937_64 random(4096);
    for (uint32_t y = 0; y < image.Rows(); ++y) {
        uint8_t* row = image.Row(y);
        const size_t size = size_t(image.Width()) * image.Channels();
        // One 64-bit draw fills eight samples, which holds for 8-bit images only. The inner bound
        // stops the last draw at the end of a row whose size is not a multiple of 8.
        for (size_t i = 0; i < size; i += 8) {
            const uint64_t bits = random();
            for (size_t b = 0; b < 8 && i + b < size; ++b) row[i + b] = uint8_t(bits >> (8 * b));
        }
    }
}

// Gradients across the picture in every channel: neighbours are mostly alike, as in a
// photograph or a vignette.
void FillSmooth(InterleavedImage& image) {
    const uint32_t n = image.Width();
    for (uint32_t y = 0; y < image.Rows(); ++y)
        for (uint32_t x = 0; x < n; ++x) {
            // Both x and y are scaled by the width, so the values stay within 8 bits only while
            // the image has no more rows than columns. At 4096 a side, (x + y) * 128 / n peaks at
            // 8190 * 128 / 4096 = 255. There are six formulas, hence at most six channels.
            const uint32_t values[6] = {x * 256 / n,           y * 256 / n,           (x + y) * 128 / n,
                                        (x + 2 * y) * 85 / n,  255 - x * 256 / n,     (x + (n - 1 - y)) * 128 / n};
            for (uint32_t c = 0; c < image.Channels(); ++c) image.Set(x, y, c, uint16_t(values[c]));
        }
}

// Flat-colour art: 256 colours (CMYK and both tints) scattered at random, so that colours
// come back without being neighbours, as in a chart or a logo with anti-aliasing off.
void FillPalette(InterleavedImage& image) {
    std::mt19937_64 random(256);
    std::vector<std::array<uint8_t, 6>> palette(256);
    for (auto& colour : palette)
        for (uint8_t& v : colour) v = uint8_t(random());
    for (uint32_t y = 0; y < image.Rows(); ++y)
        for (uint32_t x = 0; x < image.Width(); ++x) {
            // One draw picks a whole entry, so all channels of a pixel belong to the same colour.
            // In a 4096 x 4096 picture each colour comes back about 65,536 times.
            const auto& colour = palette[random() % palette.size()];
            for (uint32_t c = 0; c < image.Channels(); ++c) image.Set(x, y, c, colour[c]);
        }
}

// Only the six-channel image is filled. The four-channel one is copied from it, so timings with
// and without spots see the same CMYK.
Picture MakePicture(const std::string& name, void (*fill)(InterleavedImage&)) {
    Picture picture{name, InterleavedImage(4, 8, kImageSide, kImageSide),
                    InterleavedImage(6, 8, kImageSide, kImageSide)};
    fill(picture.cmykSpots);
    // The same CMYK, packed four bytes a pixel for the previews without spots and for lcms2.
    for (uint32_t y = 0; y < kImageSide; ++y) {
        const uint8_t* from = picture.cmykSpots.Row(y);
        uint8_t* to = picture.cmyk.Row(y);
        for (uint32_t x = 0; x < kImageSide; ++x)
            for (uint32_t c = 0; c < 4; ++c) to[4 * x + c] = from[6 * x + c];
    }
    return picture;
}

}  // namespace

BenchWorld::BenchWorld() : host_(TAV_PLUGIN_PATH) {
    std::string problem;
    if (!host_.Start(&problem)) {
        Fail(problem);
        return;
    }
    const uint32_t press = host_.PressProfile();
    const uint32_t srgb = host_.CodeProfile(tavhost::kLcmsProfileSRGB);
    if (press == 0 || srgb == 0) {
        Fail(std::string("cannot open ") + tavaccuracy::kPressProfilePath + " or the engine's sRGB profile");
        return;
    }
    previewTwoSpots = host_.PressPreview(Inks(2), srgb, kIntent);
    previewNoSpots = host_.PressPreview({}, srgb, kIntent);
    srgbOutput = host_.ProcessComposite(srgb);
    if (!previewTwoSpots || !previewNoSpots || !srgbOutput) {
        Fail("the plug-in could not build the previews");
        return;
    }
    // Zero inks gives a source made from the press profile alone, the base against which the cost
    // of spots can be read.
    for (unsigned count : {0u, 1u, 4u, 16u}) {
        std::vector<void*> spots;
        for (const auto& ink : Inks(count)) spots.push_back(host_.LabSpot(ink));
        void* source = host_.SourceComposite(press, spots);
        if (!source) {
            Fail("cannot make a source profile with " + std::to_string(count) + " spots");
            return;
        }
        sourcesBySpotCount.push_back({count, source});
    }

    const std::vector<uint8_t> icc = tavaccuracy::ReadFile(tavaccuracy::kPressProfilePath);
    cmsHPROFILE lcmsPress = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    cmsHPROFILE lcmsSRGB = cmsCreate_sRGBProfile();
    lcmsCached.reset(cmsCreateTransform(lcmsPress, TYPE_CMYK_8, lcmsSRGB, TYPE_RGB_8, kIntent, 0));
    lcmsShared.reset(cmsCreateTransform(lcmsPress, TYPE_CMYK_8, lcmsSRGB, TYPE_RGB_8, kIntent, cmsFLAGS_NOCACHE));
    lcms16.reset(cmsCreateTransform(lcmsPress, TYPE_CMYK_16, lcmsSRGB, TYPE_RGB_16, kIntent, 0));
    // An lcms2 transform does not need its profiles once it is made, so both can be closed before
    // the results are checked.
    cmsCloseProfile(lcmsSRGB);
    cmsCloseProfile(lcmsPress);
    if (!lcmsCached || !lcmsShared || !lcms16) {
        Fail("lcms2 cannot link the press profile to sRGB");
        return;
    }

    pictures.push_back(MakePicture("random", FillRandom));
    pictures.push_back(MakePicture("smooth", FillSmooth));
    pictures.push_back(MakePicture("palette", FillPalette));
    // One draw supplies all four channels, 16 bits each, with cyan in the lowest bits. The samples
    // are drawn afresh, not widened from the 8-bit picture.
    std::mt19937_64 random(65536);
    for (uint32_t y = 0; y < kImageSide; ++y)
        for (uint32_t x = 0; x < kImageSide; x += 1) {
            const uint64_t bits = random();
            for (uint32_t c = 0; c < 4; ++c) cmyk16.Set(x, y, c, uint16_t(bits >> (16 * c)));
        }

    // First use compiles a transform in the engine; keep that out of every timing.
    for (void* preview : {previewTwoSpots, previewNoSpots}) {
        // The source must have the channels the preview expects: six with two spots, four with
        // none. pictures[0] has to exist by now, so this follows the picture making.
        InterleavedImage& source = preview == previewTwoSpots ? pictures[0].cmykSpots : pictures[0].cmyk;
        const Descriptor from = source.Band(tav::kSpaceCMYK, 0, 1);
        const Descriptor to = rgb.Band(tav::kSpaceRGB, 0, 1);
        if (host_.Api().TransformApply(preview, &from.head, &to.head, 0, 0, 0, 0) != 0) {
            Fail("the first Apply of a preview failed");
            return;
        }
    }
    // The preview without spots is timed at 16 bits as well, so it also gets a first Apply at that
    // depth.
    const Descriptor from16 = cmyk16.Band(tav::kSpaceCMYK, 0, 1);
    const Descriptor to16 = rgb16.Band(tav::kSpaceRGB, 0, 1);
    if (host_.Api().TransformApply(previewNoSpots, &from16.head, &to16.head, 0, 0, 0, 0) != 0) {
        Fail("the first 16-bit Apply of a preview failed");
        return;
    }
}

bool BenchWorld::Fail(const std::string& what) {
    // Keeps the first message, the one closest to the cause. Ready() tests for an empty problem_,
    // so the text passed in must not be empty.
    if (problem_.empty()) problem_ = what;
    return false;
}

void OnBands(uint32_t threads, uint32_t rows, const std::function<void(uint32_t, uint32_t)>& work) {
    std::vector<std::thread> pool;
    for (uint32_t t = 0; t < threads; ++t) {
        // Each band ends where the next begins, so no row is missed or done twice. For 4096 rows
        // and 3 threads the bands start at 0, 1365 and 2730 and hold 1365, 1365 and 1366 rows.
        // With more threads than rows some bands are empty, and work is called with a count of 0.
        const uint32_t first = t * rows / threads, last = (t + 1) * rows / threads;
        pool.emplace_back(work, first, last - first);
    }
    for (std::thread& thread : pool) thread.join();
}

}  // namespace tavbench
