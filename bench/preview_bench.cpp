// Overprint preview of a whole 4096 x 4096 picture on one thread: through the plug-in's Apply
// with two spot inks and with none, against lcms2's own cmsDoTransform of the same CMYK; and
// the random picture at 16 bits in and out without spots against lcms2's 16-bit transform.
#include <benchmark/benchmark.h>

#include "bench_world.h"

namespace tavbench {
namespace {

// The descriptors are made before the loop, so only the call itself is timed. The source must have
// as many channels as the preview takes.
void Apply(benchmark::State& state, BenchWorld& world, void* preview, InterleavedImage& source,
           InterleavedImage& destination) {
    const Descriptor from = source.Whole(tav::kSpaceCMYK);
    const Descriptor to = destination.Whole(tav::kSpaceRGB);
    for (auto _ : state) {
        if (world.Api().TransformApply(preview, &from.head, &to.head, 0, 0, 0, 0) != 0) {
            state.SkipWithError("Apply failed");
            break;
        }
        // Makes the compiler treat the written pixels as observed, so the work cannot be dropped.
        benchmark::ClobberMemory();
    }
    // Items are pixels, so the report gives pixels per second for both Apply and Lcms.
    state.SetItemsProcessed(state.iterations() * int64_t(source.Width()) * source.Rows());
}

void Lcms(benchmark::State& state, void* transform, InterleavedImage& source, InterleavedImage& destination) {
    const cmsUInt32Number pixels = source.Width() * source.Rows();
    for (auto _ : state) {
        // The whole picture goes in as one run of 4096 * 4096 = 16,777,216 pixels, which relies on
        // rows following each other without padding. The transform's formats must match both
        // images, as cmsDoTransform returns no error.
        cmsDoTransform(transform, source.Row(0), destination.Row(0), pixels);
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
            // Points into world.pictures, so that vector must not grow between registration and
            // the run.
            Picture* p = &picture;
            // Each registration makes a single pass, and the outer loop registers the same name
            // kRounds times to get the repeats.
            benchmark::RegisterBenchmark(("preview/plugin_2spot" + suffix).c_str(), [w, p](benchmark::State& s) {
                Apply(s, *w, w->previewTwoSpots, p->cmykSpots, w->rgb);
            })->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("preview/plugin_0spot" + suffix).c_str(), [w, p](benchmark::State& s) {
                Apply(s, *w, w->previewNoSpots, p->cmyk, w->rgb);
            })->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("preview/lcms2" + suffix).c_str(), [w, p](benchmark::State& s) {
                Lcms(s, w->lcmsCached.get(), p->cmyk, w->rgb);
            })->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
        }
        // Outside the picture loop because there is just one 16-bit picture.
        benchmark::RegisterBenchmark("preview/plugin_0spot_16bit/random", [w](benchmark::State& s) {
            Apply(s, *w, w->previewNoSpots, w->cmyk16, w->rgb16);
        })->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("preview/lcms2_16bit/random", [w](benchmark::State& s) {
            Lcms(s, w->lcms16.get(), w->cmyk16, w->rgb16);
        })->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
}

}  // namespace tavbench
