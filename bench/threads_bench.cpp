// The two-spot preview of the random picture on 1, 2, 4 and 8 threads, each thread applying
// the one plug-in transform to its band of rows; beside it lcms2 on the same bands with one
// cmsHTRANSFORM made with cmsFLAGS_NOCACHE shared by all the threads. One iteration is one
// whole picture; its wall time includes starting and joining the threads.
#include <benchmark/benchmark.h>

#include <atomic>

#include "bench_world.h"

namespace tavbench {
namespace {

void PluginOnBands(benchmark::State& state, BenchWorld& world) {
    const uint32_t threads = uint32_t(state.range(0));
    InterleavedImage& source = world.pictures.front().cmykSpots;
    std::atomic<uint32_t> failures{0};
    for (auto _ : state) {
        OnBands(threads, source.Rows(), [&](uint32_t first, uint32_t count) {
            const Descriptor from = source.Band(tav::kSpaceCMYK, first, count);
            const Descriptor to = world.rgb.Band(tav::kSpaceRGB, first, count);
            if (world.Api().TransformApply(world.previewTwoSpots, &from.head, &to.head, 0, 0, 0, 0) != 0) ++failures;
        });
        benchmark::ClobberMemory();
    }
    if (failures != 0) state.SkipWithError("Apply failed");
    state.SetItemsProcessed(state.iterations() * int64_t(source.Width()) * source.Rows());
}

void LcmsOnBands(benchmark::State& state, BenchWorld& world) {
    const uint32_t threads = uint32_t(state.range(0));
    InterleavedImage& source = world.pictures.front().cmyk;
    for (auto _ : state) {
        OnBands(threads, source.Rows(), [&](uint32_t first, uint32_t count) {
            cmsDoTransform(world.lcmsShared.get(), source.Row(first), world.rgb.Row(first), count * source.Width());
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(source.Width()) * source.Rows());
}

}  // namespace

void RegisterThreadBenchmarks(BenchWorld& world) {
    BenchWorld* w = &world;
    for (int round = 0; round < kRounds; ++round)
        for (int threads : {1, 2, 4, 8}) {
            benchmark::RegisterBenchmark("threads/plugin_2spot", [w](benchmark::State& s) { PluginOnBands(s, *w); })
                ->ArgName("threads")
                ->Arg(threads)
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("threads/lcms2_nocache", [w](benchmark::State& s) { LcmsOnBands(s, *w); })
                ->ArgName("threads")
                ->Arg(threads)
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
}

}  // namespace tavbench
