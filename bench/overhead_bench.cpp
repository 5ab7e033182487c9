// What the plug-in adds to a call: its Apply (two descriptors copied into the engine's form,
// a reference taken and given back around the engine's ApplyGeneral) against the host
// calling ApplyGeneral itself, with the engine transform the plug-in holds and descriptors
// made beforehand. Two-spot preview; a buffer of 1 pixel and one of 64 x 64. Beside them the
// engine's ReferenceTransform and UnReferenceTransform alone, the part of the overhead that
// lies in the engine.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_world.h"

namespace tavbench {
namespace {

// Buffers of one size, and the engine's form of their descriptors.
struct SmallBuffers {
    SmallBuffers(uint32_t width, uint32_t rows) : source(6, 8, width, rows), destination(3, 8, width, rows) {
        for (size_t i = 0; i < source.Bytes().size(); ++i) source.Bytes()[i] = uint8_t(i * 97 + i / 7);
        from = source.Whole(tav::kSpaceCMYK);
        to = destination.Whole(tav::kSpaceRGB);
        engineFrom = tavaccuracy::EngineForm(from);
        engineTo = tavaccuracy::EngineForm(to);
    }
    InterleavedImage source, destination;
    Descriptor from, to;
    EngineBufferDescriptor engineFrom, engineTo;
};

void PluginApply(benchmark::State& state, BenchWorld& world, SmallBuffers& b) {
    for (auto _ : state) {
        const uint32_t result = world.Api().TransformApply(world.previewTwoSpots, &b.from.head, &b.to.head, 0, 0, 0, 0);
        if (result != 0) {
            state.SkipWithError("Apply failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(b.source.Width()) * b.source.Rows());
}

void EngineApplyGeneral(benchmark::State& state, BenchWorld& world, SmallBuffers& b) {
    const auto applyGeneral =
        world.Host().Engine().ProcedureAs(tiz::kApplyGeneral);
    uint32_t transform = 0;
    if (world.Api().TransformGetData(world.previewTwoSpots, &transform) != 0) {
        state.SkipWithError("GetData failed");
        return;
    }
    for (auto _ : state) {
        if (applyGeneral(transform, &b.engineFrom, &b.engineTo, 0, 0, 0) != 0) {
            state.SkipWithError("ApplyGeneral failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    world.Host().Tiz().unReferenceTransform(transform);
    state.SetItemsProcessed(state.iterations() * int64_t(b.source.Width()) * b.source.Rows());
}

// The two engine calls the plug-in's Apply makes around ApplyGeneral, on their own.
void EngineReferencePair(benchmark::State& state, BenchWorld& world) {
    const tavaccuracy::EngineProcs& tiz = world.Host().Tiz();
    const uint32_t transform = world.Host().EngineTransform(world.previewTwoSpots);
    for (auto _ : state) {
        if (tiz.referenceTransform(transform) != 0 || tiz.unReferenceTransform(transform) != 0) {
            state.SkipWithError("Reference or UnReference failed");
            break;
        }
    }
}

}  // namespace

void RegisterOverheadBenchmarks(BenchWorld& world) {
    BenchWorld* w = &world;
    struct Size {
        const char* name;
        uint32_t width, rows;
    };
    for (const Size& size : {Size{"1px", 1, 1}, Size{"64x64", 64, 64}}) {
        const auto buffers = std::make_shared<SmallBuffers>(size.width, size.rows);
        const std::string suffix = std::string("/") + size.name;
        for (int round = 0; round < kRounds; ++round) {
            benchmark::RegisterBenchmark(("overhead/plugin_apply" + suffix).c_str(),
                                         [w, buffers](benchmark::State& s) { PluginApply(s, *w, *buffers); })
                ->MinTime(0.2)
                ->Unit(benchmark::kNanosecond);
            benchmark::RegisterBenchmark(("overhead/engine_apply_general" + suffix).c_str(),
                                         [w, buffers](benchmark::State& s) { EngineApplyGeneral(s, *w, *buffers); })
                ->MinTime(0.2)
                ->Unit(benchmark::kNanosecond);
        }
    }
    for (int round = 0; round < kRounds; ++round)
        benchmark::RegisterBenchmark("overhead/engine_reference_pair",
                                     [w](benchmark::State& s) { EngineReferencePair(s, *w); })
            ->MinTime(0.1)
            ->Unit(benchmark::kNanosecond);
}

}  // namespace tavbench
