/*
 * Turns the preview options into output targets, sinks and report texts for one page.
 * PreviewTargets settles the file names; PreviewOutputs checks the limit, the plates and the
 * probes in its constructor, so a usage error surfaces before Open makes any encoder. The calls
 * then go Open, Sinks, the run itself, and last Report or Text, which read what the sinks
 * gathered. Plate targets, plate channels and plate encoders share one index, the position of the
 * --plate option.
 */
#include "preview_outputs.h"

#include <algorithm>
#include <cstdio>

#include "page_pattern.h"
#include "text_util.h"
#include "tool_error.h"

namespace tavproof {

namespace {

// %g drops trailing zeros, so a limit of 400.0 reads as 400 in the message while 287.5 stays
// 287.5.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

PreviewTargets::PreviewTargets(const CliOptions& options, int page, bool severalPages,
                               const std::vector<NamedPath>& inputs) {
    const auto make = [&](const std::string& option, const std::string& path) {
        if (severalPages && !HasPageNumber(path))
            throw UsageError(option + " " + Quoted(path) + ": more than one page needs %d in the name (e.g. " + option.substr(2) +
                             "-%d.png)");
        // Page 0 keeps the path as given; any other page goes through the %d pattern. The check
        // against the inputs must use this expanded path, since that is the file that gets
        // written.
        auto target = std::make_unique<OutputTarget>(option, page ? ExpandPagePattern(path, page) : path);
        target->RefuseInputs(inputs);
        return target;
    };
    if (options.tacMapPath) tacMap_ = make("--tac-map", *options.tacMapPath);
    for (const PlateArgument& plate : options.plates) plates_.push_back(make("--plate", plate.path));
}

std::vector<const OutputTarget*> PreviewTargets::All() const {
    std::vector<const OutputTarget*> all;
    if (tacMap_) all.push_back(tacMap_.get());
    for (const auto& plate : plates_) all.push_back(plate.get());
    return all;
}

void PreviewTargets::FinishAll() {
    if (tacMap_) tacMap_->Finish();
    for (const auto& plate : plates_) plate->Finish();
}

void PreviewTargets::CommitAll() {
    if (tacMap_) tacMap_->Commit();
    for (const auto& plate : plates_) plate->Commit();
}

void RefuseSharedOutputs(const std::vector<const OutputTarget*>& outputs) {
    // Compares each pair once, a later output against the earlier ones, so the message names the
    // later of the two.
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (outputs[i]->SameFileAs(*outputs[j]))
                throw UsageError(outputs[i]->Path() + ": written twice (give each output its own file)");
}

void WriteJsonReport(OutputTarget& target, const std::vector<PageReport>& pages) {
    // The text is built before the target is opened, so a failure while building it leaves the
    // target unopened. Only Finish is called here; the commit is left to the caller.
    const std::string json = ReportJsonDocument(pages, pages.size() > 1);
    target.Open();
    target.Write(json.data(), json.size());
    target.Finish();
}

PreviewOutputs::PreviewOutputs(const CliOptions& options, const PreviewInput& input, PreviewTargets& targets)
    : options_(options),
      input_(input),
      targets_(targets),
      plates_(PrintingPlates(*input.channelNames, *input.selection, input.legend)) {
    // The limit runs up to every plate of the job at full ink.
    const double highest = 100.0 * double(input.channelNames->size());
    // With 4 channels the highest is 400: a limit of 400 is accepted and 401 is refused. Without
    // the option the default limit stays.
    if (options.tacLimit) {
        if (*options.tacLimit > highest)
            throw UsageError("--tac-limit " + Number(*options.tacLimit) + ": more than this job's " +
                             std::to_string(input.channelNames->size()) + " plates can hold (at most " + Number(highest) +
                             ")");
        tacLimit_ = *options.tacLimit;
    }
    // Runs in the order of options.plates, as PreviewTargets does, so that Open can pair target i
    // with channel i.
    for (const PlateArgument& plate : options.plates)
        plateChannels_.push_back(FindPrintingPlate(plate.ink, *input.channelNames, *input.selection, "--plate"));
    if (!options.probes.empty()) {
        std::vector<ProbeRequest> requests;
        std::vector<ProbePixel> pixels;
        for (const std::string& text : options.probes) {
            requests.push_back(ParseProbe(text));
            pixels.push_back(ResolveProbe(requests.back(), input.pixelsPerInch, input.width, input.height));
        }
        probes_ = std::make_unique<ProbeSink>(std::move(requests), std::move(pixels), plates_);
    }
    statistics_ = std::make_unique<InkStatisticsSink>(plates_, tacLimit_);
}

void PreviewOutputs::Open(const PngSinkFactory& makePng) {
    if (targets_.TacMap()) {
        // The encoder is kept in a member because the derived sink is given only a reference to
        // it. It is not listed in Sinks: the bands reach it through the derived sink.
        tacMapEncoder_ = makePng(*targets_.TacMap(), 3);
        derived_.push_back(std::make_unique<TacMapSink>(plates_, tacLimit_, *tacMapEncoder_));
    }
    for (size_t i = 0; i < plateChannels_.size(); ++i) {
        encoders_.push_back(makePng(targets_.Plate(i), 1));
        derived_.push_back(std::make_unique<PlateSink>(plateChannels_[i], *encoders_.back()));
    }
}

std::vector<BandSink*> PreviewOutputs::Sinks(BandSink& proof) {
    // What reads the output sees the chart's words; what reads the inks is the same either way.
    std::vector<BandSink*> onOutput = {&proof};
    if (probes_) onOutput.push_back(probes_.get());
    // Open fills derived_, so it must have run by now, or the TAC map and the plates would miss
    // the bands.
    for (const auto& sink : derived_) onOutput.push_back(sink.get());
    std::vector<BandSink*> sinks;
    if (options_.report || options_.reportJsonPath) sinks.push_back(statistics_.get());
    if (input_.chart) {
        // On the chart the caller gets the label sink in place of the whole group, which is handed
        // to that sink instead. Apart from the proof, the sinks returned belong to this object, so
        // it must outlive the run.
        labels_ = std::make_unique<ChartLabelSink>(*input_.chart, onOutput);
        sinks.push_back(labels_.get());
    } else {
        sinks.insert(sinks.end(), onOutput.begin(), onOutput.end());
    }
    return sinks;
}

// Needs HasProbes() to be true; without a --probe option the pointer is null.
std::vector<ProbeReading>& PreviewOutputs::ProbeReadings() { return probes_->Readings(); }

std::vector<std::string> PreviewOutputs::ExtraFiles() const {
    std::vector<std::string> files;
    for (const OutputTarget* target : targets_.All()) files.push_back(target->Path());
    return files;
}

PageReport PreviewOutputs::Report() const {
    PageReport report{input_.name, input_.page, plates_, statistics_->Result(), {}};
    if (probes_) report.probes = probes_->Readings();
    return report;
}

std::string PreviewOutputs::Text() const {
    std::string text;
    if (options_.report) text += ReportText(Report());
    if (probes_) text += ProbeText(plates_, probes_->Readings(), input_.page);
    return text;
}

}  // namespace tavproof
