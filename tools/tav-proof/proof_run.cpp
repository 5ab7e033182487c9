#include "proof_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "band_apply.h"
#include "chart.h"
#include "icc_profiles.h"
#include "ink_definition.h"
#include "ink_selection.h"
#include "input_file.h"
#include "output_target.h"
#include "png_output.h"
#include "proof_session.h"
#include "sample_separations.h"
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

constexpr uint64_t kMaxInkFileBytes = 1u << 20;
// The engine takes 64 channels a pixel, four of them the process inks.
constexpr size_t kMaxSpotInks = kEngineMaxChannels - kProcessChannelCount;

std::string ResolvePluginPath(const std::optional<std::string>& given) {
    // A bare name must not send dlopen searching the library path.
    if (given) return std::filesystem::absolute(*given).lexically_normal().string();
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw RunError("/proc/self/exe: cannot find the program's own path: " + error.message());
    return (program.parent_path() / ".." / "lib" / "libtav.so").lexically_normal().string();
}

std::string ReadTextFile(const std::string& path) {
    return InputFile(path, "an ink list", true).ReadAll(kMaxInkFileBytes, "larger than 1 MiB; not an ink list");
}

std::vector<InkDefinition> LoadInks(const CliOptions& options) {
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
        } catch (const InkDefinitionError& error) {
            throw UsageError("--ink " + Quoted(text) + ": " + error.what());
        }
    }
    try {
        CheckUniqueNames(inks);
    } catch (const InkDefinitionError& error) {
        if (options.inkFiles.empty()) throw UsageError(std::string("--ink: ") + error.what());
        throw RunError(std::string("inks: ") + error.what());
    }
    return inks;
}

// A profile file read and checked, or the engine's built-in code when no file is given.
struct ProfileChoice {
    std::string culprit;  // the file, or the name of the built-in profile
    IccBytes bytes;       // empty for the built-in one
    ProfileSpace space = ProfileSpace::Other;
};

ProfileChoice ChooseProcessProfile(const CliOptions& options) {
    ProfileChoice choice;
    choice.culprit = options.processProfilePath.value_or(kDefaultProcessProfile);
    choice.bytes = ReadProfileFile(choice.culprit);
    const ProfileFacts facts = InspectProfile(choice.bytes, choice.culprit);
    if (facts.space != ProfileSpace::Cmyk) throw RunError(choice.culprit + ": not a CMYK profile; the process profile must be CMYK");
    choice.space = facts.space;
    return choice;
}

ProfileChoice ChooseOutputProfile(const CliOptions& options) {
    ProfileChoice choice;
    if (!options.outputProfilePath) {
        choice.culprit = "sRGB";
        choice.space = ProfileSpace::Rgb;
        return choice;
    }
    choice.culprit = *options.outputProfilePath;
    choice.bytes = ReadProfileFile(choice.culprit);
    const ProfileFacts facts = InspectProfile(choice.bytes, choice.culprit);
    if (facts.space != ProfileSpace::Rgb && facts.space != ProfileSpace::Gray)
        throw RunError(choice.culprit + ": not an RGB or gray profile; the preview is an RGB or gray PNG");
    if (!facts.outputCapable) throw RunError(choice.culprit + ": cannot be used as an output profile");
    choice.space = facts.space;
    return choice;
}

// The ink image to proof, with its name for messages and, for the chart, its layout.
struct ProofInput {
    std::string name;
    ChannelImage image{0, 0, 8};
    std::optional<ChartLayout> chart;
};

ProofInput ReadInput(const CliOptions& options, std::vector<InkDefinition>& inks) {
    if (options.imagePath) return {*options.imagePath, ReadSeparatedTiff(*options.imagePath), std::nullopt};
    if (!options.separations.empty())
        return {options.separations.front().path, ReadSeparations(options.separations), std::nullopt};
    if (inks.empty()) inks = BuiltInInks();
    if (inks.size() > kMaxSpotInks)
        throw RunError("inks: " + std::to_string(inks.size()) + " inks; the chart shows at most " +
                       std::to_string(kMaxSpotInks));
    std::vector<std::string> names;
    for (const InkDefinition& ink : inks) names.push_back(ink.name);
    ChartLayout layout = MakeChartLayout(names);
    ChannelImage image = RenderChart(layout);
    return {"chart", std::move(image), std::move(layout)};
}

// The engine profile behind each alternate space, made once per space.
class AlternateProfiles {
public:
    AlternateProfiles(const ProofSession& session, const EngineProfile& process) : session_(session), process_(process) {}

    const EngineProfile& For(InkSpace space) {
        if (space == InkSpace::Cmyk) return process_;
        auto found = made_.find(space);
        if (found != made_.end()) return found->second;
        EngineProfile profile;
        switch (space) {
            case InkSpace::Lab: profile = session_.ProfileFromCode(tavhost::kLcmsProfileLab, "fLab"); break;
            case InkSpace::Xyz: profile = session_.ProfileFromCode(tavhost::kLcmsProfileXYZ, "fXYZ"); break;
            case InkSpace::Rgb: profile = session_.ProfileFromCode(tavhost::kLcmsProfileSRGB, "sRGB"); break;
            default: profile = session_.ProfileFromIcc(GrayGamma22Profile(), "gray gamma 2.2 profile"); break;
        }
        return made_.emplace(space, std::move(profile)).first->second;
    }

private:
    const ProofSession& session_;
    const EngineProfile& process_;
    std::map<InkSpace, EngineProfile> made_;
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
    if (!options.quiet)
        for (const std::string& file : files) std::printf("wrote %s\n", file.c_str());
    return 0;
}

}  // namespace

int RunProof(const CliOptions& options) {
    if (options.help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) return PrintVersion(options);
    if (options.sampleSeparationsDirectory) return WriteSamples(options);

    // The output is checked before any input is read, and must not be one of the inputs.
    OutputTarget target("--out", options.outputPath);
    target.RefuseInputs(CommandLineInputs(options));

    // Everything the user gave is read and checked before the plug-in is started.
    std::vector<InkDefinition> inks = LoadInks(options);
    const ProfileChoice processChoice = ChooseProcessProfile(options);
    const ProfileChoice outputChoice = ChooseOutputProfile(options);
    ProofInput input = ReadInput(options, inks);
    const InkSelection selection = SelectInks(input.image.Channels(), inks, options.inksOff, options.onlyInks);
    const BandSource source{input.image.Width(), input.image.Height(), input.image.BitsPerSample(),
                            SelectedChannels(input.image, selection)};
    if (selection.spotInks.size() > kMaxSpotInks)
        throw RunError(input.name + ": " + std::to_string(selection.spotInks.size()) + " spot inks; at most " +
                       std::to_string(kMaxSpotInks) + " can be proofed at once");

    const std::string pluginPath = ResolvePluginPath(options.pluginPath);
    const ProofSession session(pluginPath);
    const EngineProfile process = session.ProfileFromIcc(processChoice.bytes, processChoice.culprit);
    const EngineProfile output = outputChoice.bytes.empty()
                                     ? session.ProfileFromCode(tavhost::kLcmsProfileSRGB, outputChoice.culprit)
                                     : session.ProfileFromIcc(outputChoice.bytes, outputChoice.culprit);
    AlternateProfiles alternates(session, process);
    std::vector<PluginObject> spots;
    for (const InkDefinition& ink : selection.spotInks) {
        spots.push_back(session.MakeSpotColor(ink, alternates.For(ink.space)));
    }
    const PluginObject sourceProfile = session.MakeSourceProfile(process, spots);
    const PluginObject outputProfile = session.MakeProcessProfile(output, outputChoice.culprit);
    const PluginObject transform = session.MakeTransform(sourceProfile, outputProfile, options.intent);

    const bool gray = outputChoice.space == ProfileSpace::Gray;
    OutputImage preview(source.width, source.height, gray ? 1 : 3);
    const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    ProgressBar progress(ProgressBar::WantedFor(uint64_t(source.width) * source.height, options.quiet), source.height);
    ApplyInBands(session.Api(), transform.Get(), source, gray ? tav::kSpaceGray : tav::kSpaceRGB, preview, threads,
                 progress);

    const IccBytes embedded = outputChoice.bytes.empty() ? SrgbProfile() : outputChoice.bytes;
    WritePng(target, preview, embedded, outputChoice.bytes.empty() ? "sRGB" : "ICC profile");
    // The texts are written, and checked, before the output is put in place: a run whose
    // legend is lost fails and leaves no output.
    if (!options.quiet) {
        FILE* text = TextStream();
        if (input.chart) std::fputs(ChartLegend(*input.chart).c_str(), text);
        std::fprintf(text, "wrote %s (%u x %u pixels)\n", options.outputPath.c_str(), preview.width, preview.height);
    }
    CheckTextWritten();
    target.Commit();
    return 0;
}

}  // namespace tavproof
