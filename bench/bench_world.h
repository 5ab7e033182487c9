// What every benchmark of the run works on, made once: the host with the plug-in on the
// LittleCMS engine, the overprint previews (press CMYK with two spot inks and with none, to
// sRGB, relative colorimetric), lcms2's own transform between the same profiles, and the
// synthetic 4096 x 4096 images, random and smooth, with the same CMYK in both layouts.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accuracy/overprint_host.h"

namespace tavbench {

using tavaccuracy::Descriptor;
using tavaccuracy::InterleavedImage;

constexpr uint32_t kImageSide = 4096;
// Every figure is taken this many times, in rounds that alternate the things compared, so a
// change in the machine's load touches each alike; the report keeps the fastest round.
constexpr int kRounds = 5;
constexpr int32_t kIntent = tav::kIntentRelative;

// One synthetic picture: its CMYK alone (4 channels) and with two spot tints (6 channels).
struct Picture {
    std::string name;
    InterleavedImage cmyk;
    InterleavedImage cmykSpots;
};

struct LcmsTransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using LcmsTransform = std::unique_ptr<void, LcmsTransformDeleter>;

class BenchWorld {
public:
    // Builds everything; on failure Problem() says what went wrong.
    BenchWorld();
    bool Ready() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }

    tavaccuracy::OverprintHost& Host() { return host_; }
    const tavhost::TavApi& Api() const { return host_.Api(); }

    void* previewTwoSpots = nullptr;
    void* previewNoSpots = nullptr;
    // lcms2 press -> sRGB, 8 bits, with lcms2's default flags (one-pixel cache) and with
    // cmsFLAGS_NOCACHE, which lets one transform serve several threads at once.
    LcmsTransform lcmsCached;
    LcmsTransform lcmsShared;

    std::vector<Picture> pictures;  // "random", "smooth", then "palette"
    InterleavedImage rgb{3, 8, kImageSide, kImageSide};
    // The random picture's CMYK at 16 bits (every sample independent), its 16-bit output, and
    // lcms2's TYPE_CMYK_16 to TYPE_RGB_16 transform with default flags.
    InterleavedImage cmyk16{4, 16, kImageSide, kImageSide};
    InterleavedImage rgb16{3, 16, kImageSide, kImageSide};
    LcmsTransform lcms16;

    // Source composite profiles with 0, 1, 4 and 16 spot inks, the sRGB output, and a
    // transform object to build into.
    std::vector<std::pair<uint32_t, void*>> sourcesBySpotCount;
    void* srgbOutput = nullptr;

private:
    bool Fail(const std::string& what);
    std::string problem_;
    tavaccuracy::OverprintHost host_;
};

// Splits `rows` into `threads` bands of consecutive rows and runs work(first, count) on each
// band in its own thread; returns when all are done.
void OnBands(uint32_t threads, uint32_t rows, const std::function<void(uint32_t first, uint32_t count)>& work);

// Registration of each group of benchmarks, in the order of the report.
void RegisterPreviewBenchmarks(BenchWorld& world);
void RegisterThreadBenchmarks(BenchWorld& world);
void RegisterOverheadBenchmarks(BenchWorld& world);
void RegisterMakeBenchmarks(BenchWorld& world);
void RegisterAccuracyBenchmarks(BenchWorld& world);

}  // namespace tavbench
