// Building the overprint transform: TransformMake from the press profile with 0, 1, 4 and 16
// spot inks to sRGB, again and again into one transform object (each build gives the
// previous transform back, as a host that rebuilds its preview does). The engine compiles a
// transform at its first Apply, so a build's cost stops at the transform being ready to use.
#include <benchmark/benchmark.h>

#include "bench_world.h"

namespace tavbench {
namespace {

void Make(benchmark::State& state, BenchWorld& world, void* source, void* target) {
    for (auto _ : state) {
        if (world.Api().TransformMake(target, source, world.srgbOutput, kIntent, 0, 0) != 0) {
            state.SkipWithError("Make failed");
            break;
        }
    }
}

}  // namespace

void RegisterMakeBenchmarks(BenchWorld& world) {
    BenchWorld* w = &world;
    void* target = world.Host().NewTransform();
    for (int round = 0; round < kRounds; ++round) {
        for (const auto& [count, source] : world.sourcesBySpotCount) {
            void* s = source;
            benchmark::RegisterBenchmark(("make/spots:" + std::to_string(count)).c_str(),
                                         [w, s, target](benchmark::State& st) { Make(st, *w, s, target); })
                ->MinTime(0.2)
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

}  // namespace tavbench
