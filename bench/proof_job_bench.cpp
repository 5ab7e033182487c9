// The encoding share of a large proof, measured in-process: the job's TIFF run through the
// streamed pipeline with no sink (read and transform only) and with the PNG encoder writing
// to a counter, on the given thread count, each the best of a few runs.
//   tav_bench_proof_job FILE THREADS [RUNS]
// Prints "read+transform S", "read+transform+encode S", "png BYTES".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "icc_profiles.h"
#include "ink_definition.h"
#include "ink_selection.h"
#include "png_band_writer.h"
#include "proof_pipeline.h"
#include "proof_session.h"
#include "tav/codes.h"
#include "tiff_input.h"

namespace {

// The machine needs the Ghostscript ICC profiles installed at this path; the path also serves as
// the profile's label further down.
constexpr const char* kProcessProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// The steady clock cannot jump when the system time is set, so a difference between two readings
// is a true duration.
double Seconds(const std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Run(const std::string& path, unsigned threads, int runs) {
    using namespace tavproof;
    // The file is opened once and the same source is passed to both pipelines of each run.
    const std::unique_ptr<InkSource> source = OpenSeparatedTiff(path);
    const std::vector<InkDefinition> inks = {ParseInkDefinition("Warm Red=lab:48,68,48"),
                                             ParseInkDefinition("Deep Blue=lab:25,20,-60@0.3")};
    const InkSelection selection = SelectInks(source->Channels(), inks, {}, std::nullopt);

    const ProofSession session(TAV_PLUGIN_PATH);
    const EngineProfile process = session.ProfileFromIcc(ReadProfileFile(kProcessProfile), kProcessProfile);
    const EngineProfile output = session.ProfileFromCode(tavhost::kLcmsProfileSRGB, "sRGB");
    const EngineProfile lab = session.ProfileFromCode(tavhost::kLcmsProfileLab, "fLab");
    std::vector<PluginObject> spots;
    // The plug-in objects follow the order of selection.spotInks, and MakeSourceProfile receives
    // them in that order. Inks that the selection left out get no object.
    for (const InkDefinition& ink : selection.spotInks) spots.push_back(session.MakeSpotColor(ink, lab));
    const PluginObject sourceProfile = session.MakeSourceProfile(process, spots);
    const PluginObject outputProfile = session.MakeProcessProfile(output, "sRGB");
    const PluginObject transform = session.MakeTransform(sourceProfile, outputProfile, tav::kIntentRelative);

    // Both start values are far above any real time, so the first run replaces them and later runs
    // can only lower them.
    double bare = 1e30, encoded = 1e30;
    size_t bytes = 0;
    for (int run = 0; run < runs; ++run) {
        ProgressBar progress(false, source->Height());
        auto start = std::chrono::steady_clock::now();
        RunProofPipeline(session.Api(), transform.Get(), *source, selection, tav::kSpaceRGB, threads, progress, {});
        bare = std::min(bare, Seconds(start));

        // Reset for each run, so that the printed size is that of one PNG and not the sum over the
        // runs.
        bytes = 0;
        start = std::chrono::steady_clock::now();
        // The encoder is built after the clock has started, so its setup counts as encoding. The
        // callback only adds up sizes, which keeps disk speed out of the figure.
        PngBandWriter png([&](const uint8_t*, size_t size) { bytes += size; }, source->Width(), source->Height(), 3,
                          SrgbProfile(), "sRGB", threads);
        // Apart from the sink, the arguments are those of the bare run, so the difference between
        // the two times is the cost of encoding.
        RunProofPipeline(session.Api(), transform.Get(), *source, selection, tav::kSpaceRGB, threads, progress, {&png});
        encoded = std::min(encoded, Seconds(start));
    }
    std::printf("read+transform %.3f\nread+transform+encode %.3f\npng %zu\n", bare, encoded, bytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE THREADS [RUNS]\n", argv[0]);
        // Exit code 2 means wrong usage; 1 means that the run itself threw.
        return 2;
    }
    try {
        return Run(argv[1], unsigned(std::strtoul(argv[2], nullptr, 10)), argc > 3 ? std::atoi(argv[3]) : 2);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tav_bench_proof_job: %s\n", error.what());
        return 1;
    }
}
