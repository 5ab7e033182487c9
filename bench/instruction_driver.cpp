// Counts what a pixel costs in instructions, for valgrind --tool=callgrind (timings on a
// shared machine are noisy; instruction counts are not): the overprint preview of a random
// 512 x 512 picture through the plug-in, applied 8 times by MeasuredApplies after one Apply
// that compiles the transform. Run as
//   valgrind --tool=callgrind --toggle-collect=MeasuredApplies build-bench/bin/tav_instruction_driver 2
// with the number of spot inks (0 or 2) as the argument, and divide the total by 8 x 512 x 512.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "accuracy/overprint_host.h"

namespace {

using tavaccuracy::Descriptor;
using tavaccuracy::InterleavedImage;

constexpr uint32_t kSide = 512;
constexpr int kApplies = 8;

extern "C" __attribute__((noinline)) int MeasuredApplies(const tavhost::TavApi& api, void* preview,
                                                         const Descriptor& from, const Descriptor& to) {
    int failures = 0;
    for (int i = 0; i < kApplies; ++i) failures += api.TransformApply(preview, &from.head, &to.head, 0, 0, 0, 0) != 0;
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    const int spots = argc > 1 ? std::atoi(argv[1]) : 2;
    tavaccuracy::OverprintHost host(TAV_PLUGIN_PATH);
    std::string problem;
    if (!host.Start(&problem)) {
        std::fprintf(stderr, "tav_instruction_driver: %s\n", problem.c_str());
        return 1;
    }
    std::vector<tavaccuracy::LabInk> inks;
    if (spots >= 1) inks.push_back({"Warm Red", 52.0f, 68.0f, 48.0f, 0.9});
    if (spots >= 2) inks.push_back({"Reflex Blue", 24.0f, 20.0f, -62.0f, 0.3});
    void* preview = host.PressPreview(inks, host.CodeProfile(tavhost::kLcmsProfileSRGB));
    if (!preview) {
        std::fprintf(stderr, "tav_instruction_driver: the plug-in could not build the preview\n");
        return 1;
    }
    InterleavedImage source(4 + uint32_t(inks.size()), 8, kSide, kSide);
    InterleavedImage rgb(3, 8, kSide, kSide);
    std::mt19937 random(512);
    for (uint8_t& byte : source.Bytes()) byte = uint8_t(random() >> 24);
    const Descriptor from = source.Whole(tav::kSpaceCMYK);
    const Descriptor to = rgb.Whole(tav::kSpaceRGB);
    // The first Apply compiles the transform: not counted.
    if (host.Api().TransformApply(preview, &from.head, &to.head, 0, 0, 0, 0) != 0) return 1;
    const int failures = MeasuredApplies(host.Api(), preview, from, to);
    std::printf("%d spots: %d applies of %u pixels, %d failed\n", spots, kApplies, kSide * kSide, failures);
    return failures == 0 ? 0 : 1;
}
