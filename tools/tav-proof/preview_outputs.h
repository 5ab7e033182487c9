// Everything the output preview adds to a proof, set up from the command line once the
// input is read: the ink statistics, the TAC map, the plates, the probes and, on the chart,
// its words. Usage errors (a limit out of range, a probe outside the image, a plate of no
// ink) are found here, before the proof is run or any file is written.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart.h"
#include "chart_labels.h"
#include "cli_options.h"
#include "derived_bands.h"
#include "ink_report.h"
#include "ink_statistics.h"
#include "output_target.h"
#include "probe.h"

namespace tavproof {

struct PreviewInput {
    std::string name;  // for the report's heading
    unsigned page = 0;  // PDF page number, 0 for inputs without pages
    uint32_t width = 0;
    uint32_t height = 0;
    std::optional<double> pixelsPerInch;  // PDF pages only: for probes in mm and pt
    const std::vector<std::string>* channelNames = nullptr;  // the job's channels, as read
    const InkSelection* selection = nullptr;
    std::vector<InkLegendEntry> legend;  // of the same channels: definitions and their sources
    const ChartLayout* chart = nullptr;  // the built-in chart, whose words are drawn
};

// The pictures the output preview writes for one page (--tac-map, --plate), each path with
// --out's %d rule applied, checked like --out before any input is read. `page` is 0 for
// inputs without pages; with several pages every path must hold %d.
class PreviewTargets {
public:
    PreviewTargets(const CliOptions& options, int page, bool severalPages, const std::vector<NamedPath>& inputs);

    OutputTarget* TacMap() { return tacMap_.get(); }
    OutputTarget& Plate(size_t index) { return *plates_[index]; }
    std::vector<const OutputTarget*> All() const;
    // Makes every file final; throws a RunError.
    // Closes every written file (see OutputTarget::Finish); CommitAll puts them in place.
    void FinishAll();
    void CommitAll();

private:
    std::unique_ptr<OutputTarget> tacMap_;
    std::vector<std::unique_ptr<OutputTarget>> plates_;
};

// Throws a usage error when two outputs are one file: only the one put in place last would stay.
void RefuseSharedOutputs(const std::vector<const OutputTarget*>& outputs);

// The JSON report of the pages proofed: one object for one page, an array for several.
void WriteJsonReport(OutputTarget& target, const std::vector<PageReport>& pages);

// Makes a PNG encoder into `target` that takes bands of `channels` (1 gray, 3 RGB) samples.
using PngSinkFactory = std::function<std::unique_ptr<BandSink>(OutputTarget& target, uint32_t channels)>;

class PreviewOutputs {
public:
    // Throws a usage ToolError for what the command line asks that this input cannot give.
    PreviewOutputs(const CliOptions& options, const PreviewInput& input, PreviewTargets& targets);

    // Starts the encoders of the extra pictures (TAC map, plates).
    void Open(const PngSinkFactory& makePng);
    // The sinks to run the proof into; `proof` is the proof's own encoder, which on the chart
    // gets the bands with their words.
    std::vector<BandSink*> Sinks(BandSink& proof);

    bool HasProbes() const { return probes_ != nullptr; }
    std::vector<ProbeReading>& ProbeReadings();
    // The pictures written besides the proof, in the order given.
    std::vector<std::string> ExtraFiles() const;

    // After the run: the page's report.
    PageReport Report() const;
    // The texts the user asked for (--report, --probe), for stdout.
    std::string Text() const;

private:
    const CliOptions& options_;
    PreviewInput input_;
    PreviewTargets& targets_;
    std::vector<ProofPlate> plates_;
    double tacLimit_ = kDefaultTacLimit;
    std::vector<size_t> plateChannels_;  // the band channel of each --plate
    std::unique_ptr<InkStatisticsSink> statistics_;
    std::unique_ptr<ProbeSink> probes_;
    std::vector<std::unique_ptr<BandSink>> encoders_;
    std::vector<std::unique_ptr<BandSink>> derived_;
    std::unique_ptr<ChartLabelSink> labels_;
    std::unique_ptr<BandSink> tacMapEncoder_;
};

}  // namespace tavproof
