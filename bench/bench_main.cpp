// One run of every benchmark on one set of profiles and pictures (see bench_world.h).
// Google Benchmark's flags apply, for instance --benchmark_out=FILE --benchmark_out_format=json.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <thread>

#include "bench_world.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    tavbench::BenchWorld world;
    if (!world.Ready()) {
        std::fprintf(stderr, "tav_bench: %s\n", world.Problem().c_str());
        return 1;
    }
    benchmark::AddCustomContext("hardware_threads", std::to_string(std::thread::hardware_concurrency()));
    benchmark::AddCustomContext("lcms2_version", std::to_string(cmsGetEncodedCMMversion()));
    tavbench::RegisterPreviewBenchmarks(world);
    tavbench::RegisterThreadBenchmarks(world);
    tavbench::RegisterOverheadBenchmarks(world);
    tavbench::RegisterMakeBenchmarks(world);
    tavbench::RegisterAccuracyBenchmarks(world);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
