/*
 * Carries out a command: it sends the special modes to their own functions and otherwise proofs
 * one TIFF, set of separations or ink chart into a PNG. Output paths are checked first, then inks,
 * profiles and input are loaded and reduced to a selection of printing inks. That selection drives
 * the legend, the transform and the pipeline alike, so they agree on the order of the inks.
 * Outputs are put in place only after the proof, the reports and the printed text have all
 * succeeded.
 */
#include "proof_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include "chart.h"
#include "icc_profiles.h"
#include "ink_definition.h"
#include "ink_legend.h"
#include "ink_merge.h"
#include "ink_selection.h"
#include "input_file.h"
#include "output_target.h"
#include "pdf_proof.h"
#include "pdf_sample.h"
#include "png_band_writer.h"
#include "preview_outputs.h"
#include "probe_lab.h"
#include "proof_plates.h"
#include "proof_pipeline.h"
#include "profile_checks.h"
#include "proof_session.h"
#include "proof_setup.h"
#include "sample_separations.h"
#include "serve_run.h"
#include "tav/codes.h"
#include "tav/records.h"
#include "text_util.h"
#include "tiff_input.h"
#include "tool_error.h"

#ifndef TAV_PROOF_VERSION
#define TAV_PROOF_VERSION "unknown"
#endif

namespace tavproof {

namespace {

// 1 MiB; the message in ReadTextFile states the same limit, so the two change together.
constexpr uint64_t kMaxInkFileBytes = 1u << 20;
// The engine takes 64 channels a pixel, four of them the process inks.
constexpr size_t kMaxSpotInks = kEngineMaxChannels - kProcessChannelCount;

}  // namespace

// A given path is taken relative to the working directory. Without one, the plug-in is looked for
// beside the program's directory: a program at /opt/proof/bin/tav-proof loads
// /opt/proof/lib/libtav.so.
std::string ResolvePluginPath(const std::optional<std::string>& given) {
    // A bare name must not send dlopen searching the library path.
    if (given) return std::filesystem::absolute(*given).lexically_normal().string();
    std::error_code error;
    // Linux keeps a link to the running executable here, so the result does not depend on the
    // working directory or on how the program was called.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw RunError("/proc/self/exe: cannot find the program's own path: " + error.message());
    return (program.parent_path() / ".." / "lib" / "libtav.so").lexically_normal().string();
}

namespace {

std::string ReadTextFile(const std::string& path) {
    return InputFile(path, "an ink list", true).ReadAll(kMaxInkFileBytes, "larger than 1 MiB; not an ink list");
}

}  // namespace

// The command line's definitions, --inks files first, each with its source; @N names and
// NAME=@S are settled against the input by MergeInkDefinitions.
std::vector<InkDefinition> LoadInks(const CliOptions& options) {
    // Order matters to the later merge, so the files' inks go in as listed and the --ink
    // definitions follow. A bad definition in a file is a RunError, one typed on the command line
    // a UsageError that quotes it.
    std::vector<InkDefinition> inks;
    for (const std::string& path : options.inkFiles) {
        try {
            for (InkDefinition& ink : ParseInkList(ReadTextFile(path), path == "-" ? "standard input" : path)) inks.push_back(std::move(ink));
        } catch (const InkDefinitionError& error) {
            throw RunError(error.what());
        }
    }
    for (const std::string& text : options.inkDefinitions) {
        try {
            inks.push_back(ParseInkDefinition(text));
            inks.back().source = "--ink";
        } catch (const InkDefinitionError& error) {
            throw UsageError("--ink " + Quoted(text) + ": " + error.what());
        }
    }
    return inks;
}

ProfileChoice CheckedProcessProfile(std::string culprit, IccBytes bytes, int intent) {
    ProfileChoice choice;
    choice.culprit = std::move(culprit);
    choice.bytes = std::move(bytes);
    // Reads the fields of choice, not the parameters, which have been moved from by now. The space
    // comes from the check, so a profile that fails it never yields a choice.
    choice.space = CheckProfileFor(ProfileRole::Process, choice.bytes, choice.culprit, intent).space;
    return choice;
}

ProfileChoice ChooseProcessProfile(const CliOptions& options) {
    const std::string culprit = options.processProfilePath.value_or(kDefaultProcessProfile);
    return CheckedProcessProfile(culprit, ReadProfileFile(culprit), options.intent);
}

ProfileChoice ChooseOutputProfile(const CliOptions& options) {
    ProfileChoice choice;
    // Without an output profile the bytes stay empty. OverprintTransform and ProofSource both test
    // for that to use the built-in sRGB, so empty bytes must not stand for anything else.
    if (!options.outputProfilePath) {
        choice.culprit = "sRGB";
        choice.space = ProfileSpace::Rgb;
        return choice;
    }
    choice.culprit = *options.outputProfilePath;
    choice.bytes = ReadProfileFile(choice.culprit);
    choice.space = CheckProfileFor(ProfileRole::Output, choice.bytes, choice.culprit, options.intent).space;
    return choice;
}

// An image wins over separations, and the chart is drawn when neither is given. Only the chart
// case changes the caller's inks, replacing them with the ones the chart shows.
ProofInput OpenInput(const CliOptions& options, std::vector<InkDefinition>& inks) {
    // Planes and separation files are decoded side by side on the worker threads.
    const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    if (options.imagePath) return {OpenSeparatedTiff(*options.imagePath, threads), std::nullopt};
    if (!options.separations.empty()) return {OpenSeparations(options.separations, threads), std::nullopt};
    inks = ChartInks(inks);
    // Counted after ChartInks, since that list is the one drawn and sent to the engine.
    if (inks.size() > kMaxSpotInks)
        throw RunError("inks: " + std::to_string(inks.size()) + " inks; the chart shows at most " +
                       std::to_string(kMaxSpotInks));
    std::vector<std::string> names;
    for (const InkDefinition& ink : inks) names.push_back(ink.name);
    ChartLayout layout = MakeChartLayout(names);
    // A braced list is evaluated from left to right, so the chart is rendered before its layout is
    // moved away.
    return {std::make_unique<ImageSource>(RenderChart(layout), "chart"), std::move(layout)};
}

namespace {

// The plug-in started and the overprint transform made for the inks that print, with
// every object it is made of, which lives as long as it does.
class OverprintTransform {
public:
    OverprintTransform(const CliOptions& options, const ProfileChoice& processChoice, const ProfileChoice& outputChoice,
                       const InkSelection& selection)
        : session_(ResolvePluginPath(options.pluginPath)),
          process_(session_.ProfileFromIcc(processChoice.bytes, processChoice.culprit)),
          output_(outputChoice.bytes.empty() ? session_.ProfileFromCode(tavhost::kLcmsProfileSRGB, outputChoice.culprit)
                                             : session_.ProfileFromIcc(outputChoice.bytes, outputChoice.culprit)),
          alternates_(session_, process_) {
        // Spot colours are made in the selection's order, the order in which the pipeline lines up
        // the spot channels. If the two differed, inks would print in each other's colours.
        for (const InkDefinition& ink : selection.spotInks)
            spots_.push_back(session_.MakeSpotColor(ink, alternates_.For(ink.space)));
        sourceProfile_ = session_.MakeSourceProfile(process_, spots_);
        outputProfile_ = session_.MakeProcessProfile(output_, outputChoice.culprit);
        transform_ = session_.MakeTransform(sourceProfile_, outputProfile_, options.intent);
    }

    const tavhost::TavApi& Api() const { return session_.Api(); }
    void* Get() const { return transform_.Get(); }
    // The probes' L*a*b*, through a second transform from the same source profile.
    void AddLab(int intent, std::vector<ProbeReading>& readings) const {
        AddProbeLab(session_, sourceProfile_, intent, readings);
    }

private:
    // The declaration order is the build order, and destruction runs in reverse: the transform
    // goes first, then the profiles and spot colours, and the session they came from last.
    ProofSession session_;
    EngineProfile process_;
    EngineProfile output_;
    AlternateProfiles alternates_;
    std::vector<PluginObject> spots_;
    PluginObject sourceProfile_;
    PluginObject outputProfile_;
    PluginObject transform_;
};

int PrintVersion(const CliOptions& options) {
    const std::string pluginPath = ResolvePluginPath(options.pluginPath);
    const ProofSession session(pluginPath);
    std::printf("tav-proof %s\nplug-in %s, version %s\n", TAV_PROOF_VERSION, pluginPath.c_str(),
                VersionText(session.PluginVersion()).c_str());
    return 0;
}

int WriteSamples(const CliOptions& options) {
    const std::vector<std::string> files = WriteSampleSeparations(*options.sampleSeparationsDirectory);
    // Quiet drops only this list; the files are written either way.
    if (!options.quiet)
        for (const std::string& file : files) std::printf("wrote %s\n", file.c_str());
    return 0;
}

int WriteSamplePdfFile(const CliOptions& options) {
    WriteSamplePdf(*options.samplePdfPath);
    if (!options.quiet) std::printf("wrote %s\n", options.samplePdfPath->c_str());
    return 0;
}

}  // namespace

void CheckSpotCount(const std::string& inputName, size_t spotInks) {
    // The process inks take four of the engine's channels even when they are off, so 60 spot inks
    // pass and 61 are refused.
    if (spotInks > kMaxSpotInks)
        throw RunError(inputName + ": " + std::to_string(spotInks) + " spot inks; at most " +
                       std::to_string(kMaxSpotInks) + " can be proofed at once");
}

void ProofSource(const CliOptions& options, const ProfileChoice& processChoice, const ProfileChoice& outputChoice,
                 InkSource& source, const InkSelection& selection, OutputTarget& target, PreviewOutputs& preview) {
    // Built before any output is opened, so a plug-in that will not load or a transform that
    // cannot be made fails while the outputs are still untouched.
    const OverprintTransform transform(options, processChoice, outputChoice, selection);
    const bool gray = outputChoice.space == ProfileSpace::Gray;
    const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());

    target.Open();
    // The PNG carries the profile its values were made for: the chosen one, or sRGB when none was
    // given. Its channel count must agree with the output space passed to the pipeline below.
    PngBandWriter png([&](const uint8_t* data, size_t size) { target.Write(data, size); }, source.Width(),
                      source.Height(), gray ? 1 : 3, outputChoice.bytes.empty() ? SrgbProfile() : outputChoice.bytes,
                      outputChoice.bytes.empty() ? "sRGB" : "ICC profile", threads);
    // Each extra image gets its own writer, which keeps a reference to its target, so the target
    // must outlive it. Images of three channels are tagged sRGB; the others go without a profile.
    preview.Open([&](OutputTarget& file, uint32_t channels) {
        file.Open();
        return std::make_unique<PngBandWriter>([&file](const uint8_t* data, size_t size) { file.Write(data, size); },
                                               source.Width(), source.Height(), channels,
                                               channels == 3 ? SrgbProfile() : IccBytes{}, "sRGB", threads);
    });
    // The product is widened first, as 70000 x 70000 pixels is 4.9 billion and would overflow 32
    // bits. The total is in rows because the pipeline advances the bar by rows.
    ProgressBar progress(ProgressBar::WantedFor(uint64_t(source.Width()) * source.Height(), options.quiet),
                         source.Height());
    RunProofPipeline(transform.Api(), transform.Get(), source, selection, gray ? tav::kSpaceGray : tav::kSpaceRGB,
                     threads, progress, preview.Sinks(png));
    // Reached only when the pipeline has returned without a failure. The L*a*b* values are added
    // to the readings in place, so the report must be made after this.
    if (preview.HasProbes()) transform.AddLab(options.intent, preview.ProbeReadings());
}

int RunProof(const CliOptions& options) {
    // The first mode that matches wins and the rest of the options are not acted on, so --help
    // works next to options that would fail.
    if (options.help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) return PrintVersion(options);
    if (options.serve) return RunServe(options);
    if (options.sampleSeparationsDirectory) return WriteSamples(options);
    if (options.samplePdfPath) return WriteSamplePdfFile(options);
    // A PDF's outputs, one a page, are checked once the file's pages are known.
    if (options.pdfPath) return RunPdfProof(options, LoadInks(options));

    // The output is checked before any input is read, and must not be one of the inputs.
    OutputTarget target("--out", options.outputPath);
    target.RefuseInputs(CommandLineInputs(options));
    PreviewTargets previewTargets(options, 0, false, CommandLineInputs(options));
    std::unique_ptr<OutputTarget> reportJson;
    if (options.reportJsonPath) {
        reportJson = std::make_unique<OutputTarget>("--report-json", *options.reportJsonPath);
        reportJson->RefuseInputs(CommandLineInputs(options));
    }
    // Gathers the main image, the previews and the JSON report, so that two options naming the
    // same file are refused before either is written.
    std::vector<const OutputTarget*> outputs = previewTargets.All();
    outputs.push_back(&target);
    if (reportJson) outputs.push_back(reportJson.get());
    RefuseSharedOutputs(outputs);

    // Everything the user gave is read and checked before the plug-in is started.
    std::vector<InkDefinition> inks = LoadInks(options);
    const ProfileChoice processChoice = ChooseProcessProfile(options);
    const ProfileChoice outputChoice = ChooseOutputProfile(options);
    ProofInput input = OpenInput(options, inks);
    InkSource& source = *input.source;
    const std::vector<std::string> channelNames = ChannelNames(source.Channels());
    // Needs the channel names, so it cannot run before the input is open. The selection and the
    // legend both work from the merged list.
    inks = MergeInkDefinitions({}, std::move(inks), channelNames, source.Name());
    const InkSelection selection = SelectInks(source.Channels(), inks, options.inksOff, options.onlyInks);
    CheckSpotCount(source.Name(), selection.spotInks.size());
    const std::vector<InkLegendEntry> legend = MakeInkLegend(channelNames, selection, inks, processChoice.culprit);
    // The preview is given pointers to channelNames, selection and the chart, so these locals must
    // stay alive and unmoved until its last use below.
    PreviewOutputs preview(options,
                           {source.Name(), 0, source.Width(), source.Height(), std::nullopt, &channelNames, &selection,
                            legend, input.chart ? &*input.chart : nullptr},
                           previewTargets);
    ProofSource(options, processChoice, outputChoice, source, selection, target, preview);
    // Comes after ProofSource, so that the report can include what the run measured.
    if (reportJson) WriteJsonReport(*reportJson, {preview.Report()});
    // The texts are written, and checked, before the outputs are put in place: a run whose
    // legend or report is lost fails and leaves no output.
    FILE* text = TextStream();
    if (!options.quiet) {
        if (input.chart) std::fputs(ChartLegend(*input.chart).c_str(), text);
        std::fputs(FormatInkLegend(legend).c_str(), text);
        std::fprintf(text, "wrote %s (%u x %u pixels)\n", options.outputPath.c_str(), source.Width(), source.Height());
        for (const std::string& file : preview.ExtraFiles()) std::fprintf(text, "wrote %s\n", file.c_str());
        if (reportJson) std::fprintf(text, "wrote %s\n", reportJson->Path().c_str());
    }
    // Printed even with --quiet, unlike the legend and the list of written files.
    std::fputs(preview.Text().c_str(), text);
    // The last check before the commits: when it throws, none of the outputs has been put in
    // place.
    CheckTextWritten();
    target.Commit();
    previewTargets.CommitAll();
    if (reportJson) reportJson->Commit();
    return 0;
}

}  // namespace tavproof
