// Overprint preview of a whole 4096 x 4096 picture on one thread: through the plug-in's Apply
// with two spot inks and with none, against lcms2's own cmsDoTransform of the same CMYK.
#include <benchmark/benchmark.h>

#include "bench_world.h"

namespace tavbench {
namespace {

void Apply(benchmark::State& state, BenchWorld& world, void* preview, InterleavedImage& source) {
    const Descriptor from = source.Whole(tav::kSpaceCMYK);
    const Descriptor to = world.rgb.Whole(tav::kSpaceRGB);
    for (auto _ : state) {
        if (world.Api().TransformApply(preview, &from.head, &to.head, 0, 0, 0, 0) != 0) {
            state.SkipWithError("Apply failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(source.Width()) * source.Rows());
}

void Lcms(benchmark::State& state, BenchWorld& world, InterleavedImage& source) {
    const cmsUInt32Number pixels = source.Width() * source.Rows();
    for (auto _ : state) {
        cmsDoTransform(world.lcmsCached.get(), source.Row(0), world.rgb.Row(0), pixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pixels));
}

}  // namespace

void RegisterPreviewBenchmarks(BenchWorld& world) {
    BenchWorld* w = &world;
    for (int round = 0; round < kRounds; ++round) {
        for (Picture& picture : world.pictures) {
            const std::string suffix = "/" + picture.name;
            Picture* p = &picture;
            benchmark::RegisterBenchmark(("preview/plugin_2spot" + suffix).c_str(), [w, p](benchmark::State& s) {
                Apply(s, *w, w->previewTwoSpots, p->cmykSpots);
            })->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("preview/plugin_0spot" + suffix).c_str(), [w, p](benchmark::State& s) {
                Apply(s, *w, w->previewNoSpots, p->cmyk);
            })->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("preview/lcms2" + suffix).c_str(), [w, p](benchmark::State& s) {
                Lcms(s, *w, p->cmyk);
            })->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace tavbench
