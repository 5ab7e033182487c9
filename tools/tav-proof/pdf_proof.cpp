#include "pdf_proof.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <thread>

#include "channel_image.h"
#include "ghostscript_run.h"
#include "icc_profiles.h"
#include "ink_legend.h"
#include "ink_merge.h"
#include "ink_name.h"
#include "ink_selection.h"
#include "input_file.h"
#include "job_directory.h"
#include "output_target.h"
#include "page_pattern.h"
#include "plate_files.h"
#include "preview_outputs.h"
#include "proof_run.h"
#include "text_util.h"
#include "tool_error.h"

namespace tavproof {

namespace {

// Ghostscript makes at most this many spot plates; the engine proofs as many.
constexpr size_t kMaxPdfSpotInks = 60;

// Warnings quote qpdf and Ghostscript, which quote the file: printable, as errors are.
void WriteFile(const JobDirectory& job, const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file.flush()) {
        if (job.IsFull()) throw job.FullError();
        throw RunError(path + ": cannot write");
    }
}

// Runs a step that writes into the job directory; a failure while its disk is full is told
// as that, since Ghostscript cuts plates short there and may still report success.
template <class Step>
auto OnJobDisk(const JobDirectory& job, const Step& step) {
    try {
        return step();
    } catch (const ToolError&) {
        if (job.IsFull()) throw job.FullError();
        throw;
    }
}

// One page as it goes through the job.
struct PageJob {
    int page = 0;
    std::vector<PdfInk> inks;
    std::string plateDirectory;
    std::optional<GhostscriptOutcome> outcome;
    std::exception_ptr failure;
};

// Runs Ghostscript for every page, up to `processes` at once. The first failure cancels the
// runs still going; the failure of the lowest page is rethrown.
void RenderPages(std::span<PageJob> pages, const GhostscriptJob& common, unsigned processes,
                 const std::string& culprit) {
    std::atomic<bool> cancelled{false};
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t index = next++; index < pages.size() && !cancelled; index = next++) {
            PageJob& page = pages[index];
            GhostscriptJob job = common;
            job.page = page.page;
            job.plateDirectory = page.plateDirectory;
            job.cancelled = &cancelled;
            try {
                page.outcome = RunGhostscript(job, culprit);
            } catch (const GhostscriptCancelled&) {
            } catch (...) {
                page.failure = std::current_exception();
                cancelled = true;
            }
        }
    };
    std::vector<std::thread> workers;
    const size_t count = std::min<size_t>(processes, pages.size());
    for (size_t i = 1; i < count; ++i) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    for (const PageJob& page : pages)
        if (page.failure) std::rethrow_exception(page.failure);
}

}  // namespace

// The definition the file gives each spot plate: its own, evaluated from the file, or
// Ghostscript's CMYK equivalent where the file's cannot be evaluated (said on stderr). The
// command line's definitions are laid over these by MergeInkDefinitions.
std::vector<InkDefinition> FileDefinitions(const PagePlates& plates, const std::string& where) {
    std::vector<InkDefinition> inks;
    for (const SpotPlate& plate : plates.spots) {
        InkDefinition ink;
        if (plate.ink && plate.ink->definition) {
            ink = *plate.ink->definition;
            ink.source = "the PDF";
        } else {
            ink.space = InkSpace::Cmyk;
            for (const double value : plate.ghostscriptCmyk) ink.components.push_back(value * 100.0);
            ink.source = "Ghostscript's CMYK equivalent";
            const std::string reason = plate.ink && !plate.ink->noDefinitionReason.empty()
                                           ? plate.ink->noDefinitionReason
                                           : std::string("the file's definition was not found");
            ink.name = plate.name;
            PrintWarning(where, "the ink " + QuotedSpotName(plate.name) + ": " + reason + "; using Ghostscript's CMYK equivalent " +
                                ColourText(ink));
        }
        ink.name = plate.name;
        ink.solidity = 0;
        inks.push_back(std::move(ink));
    }
    return inks;
}

std::vector<int> ChosenPages(const CliOptions& options, const std::string& culprit, int pageCount) {
    const std::string has = culprit + " has " + std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages");
    if (options.pageList) {
        const auto list = ParsePageList(*options.pageList);
        if (!list) throw UsageError("--pages " + Quoted(*options.pageList) + ": not a page list");
        int beyond = 0;
        std::vector<int> pages = ResolvePageList(*list, pageCount, beyond);
        if (beyond)
            throw UsageError("--pages " + Quoted(*options.pageList) + ": no page " + std::to_string(beyond) + "; " + has);
        if (pages.empty()) throw UsageError("--pages " + Quoted(*options.pageList) + ": " + has);
        return pages;
    }
    const int page = options.page.value_or(1);
    if (page > pageCount) throw UsageError("--page " + std::to_string(page) + ": " + has);
    return {page};
}

int RunPdfProof(const CliOptions& options, const std::vector<InkDefinition>& commandLineInks) {
    const std::string& culprit = *options.pdfPath;
    const PdfPageBox box = ParsePageBox(options.pageBox).value_or(PdfPageBox::Crop);
    const PdfDocument document = PdfDocument::Open(culprit);
    const std::vector<int> pageNumbers = ChosenPages(options, culprit, document.PageCount());
    // Every page's output is checked before anything else is read; all are put in place at
    // the end, so a failed run leaves none.
    std::vector<std::unique_ptr<OutputTarget>> targets;
    std::vector<std::unique_ptr<PreviewTargets>> previewTargets;
    std::vector<std::unique_ptr<OutputTarget>> reportJsons;  // one a page with %d, else one for all
    std::vector<const OutputTarget*> outputs;
    const bool jsonPerPage = options.reportJsonPath && HasPageNumber(*options.reportJsonPath);
    for (const int page : pageNumbers) {
        targets.push_back(std::make_unique<OutputTarget>("--out", ExpandPagePattern(options.outputPath, page)));
        targets.back()->RefuseInputs(CommandLineInputs(options));
        previewTargets.push_back(
            std::make_unique<PreviewTargets>(options, page, pageNumbers.size() > 1, CommandLineInputs(options)));
        if (jsonPerPage || (options.reportJsonPath && reportJsons.empty())) {
            reportJsons.push_back(std::make_unique<OutputTarget>(
                "--report-json", jsonPerPage ? ExpandPagePattern(*options.reportJsonPath, page) : *options.reportJsonPath));
            reportJsons.back()->RefuseInputs(CommandLineInputs(options));
            outputs.push_back(reportJsons.back().get());
        }
        outputs.push_back(targets.back().get());
        for (const OutputTarget* picture : previewTargets.back()->All()) outputs.push_back(picture);
    }
    RefuseSharedOutputs(outputs);

    // Each page is checked before Ghostscript runs: its size, and no more inks than plates.
    std::vector<PageJob> pages;
    for (const int page : pageNumbers) {
        const std::string where = culprit + ": page " + std::to_string(page);
        const PdfPageGeometry geometry = document.PageGeometry(page, box);
        PageJob job;
        job.page = page;
        job.inks = document.PageInks(page);
        const size_t spots =
            size_t(std::count_if(job.inks.begin(), job.inks.end(), [](const PdfInk& ink) { return !ink.process; }));
        if (spots > kMaxPdfSpotInks)
            throw RunError(where + ": paints " + std::to_string(spots) + " spot inks; at most " +
                           std::to_string(kMaxPdfSpotInks) + " can be separated and proofed");
        CheckImageSize(where, geometry.PixelWidth(options.resolution), geometry.PixelHeight(options.resolution),
                       kProcessChannelCount + spots, 1);
        pages.push_back(std::move(job));
    }

    // The press: --process-profile, else the file's CMYK output intent, else the default.
    const std::optional<std::vector<uint8_t>> outputIntent =
        options.processProfilePath ? std::nullopt : document.CmykOutputIntentProfile();
    const ProfileChoice processChoice =
        outputIntent ? CheckedProcessProfile(culprit + ": the output intent's profile", *outputIntent, options.intent)
                     : ChooseProcessProfile(options);
    const std::string processSource =
        outputIntent ? "the PDF's output intent" : options.processProfilePath.value_or(kDefaultProcessProfile);
    const ProfileChoice outputChoice = ChooseOutputProfile(options);
    const std::string ghostscript = FindGhostscript(options.ghostscriptPath);
    for (const std::string& warning : document.Warnings()) PrintWarning(culprit, warning);

    const JobDirectory job;
    // Ghostscript sees only files of the job directory, never a name the user typed.
    const std::string profilePath = job.Path() + "/process.icc";
    WriteFile(job, profilePath, processChoice.bytes);
    const std::string copyPath = job.Path() + "/job.pdf";
    const PdfPreparedCopy copy = OnJobDisk(job, [&] { return document.WritePreparedCopy(copyPath); });
    for (const std::string& repair : copy.repairs) PrintWarning(culprit, repair);
    for (PageJob& page : pages) page.plateDirectory = job.MakeSubdirectory("page-" + std::to_string(page.page));

    GhostscriptJob common;
    common.program = ghostscript;
    common.pdfPath = copyPath;
    common.resolution = options.resolution;
    common.box = box;
    common.processProfile = profilePath;
    common.intent = options.intent;
    common.temporaryDirectory = job.Path();
    common.timeout = std::chrono::seconds(options.timeoutSeconds);
    const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    std::vector<PageReport> reports;
    std::string previewText;
    // Pages go in batches of --threads: Ghostscript separates a batch side by side, then each
    // of its pages is proofed on all the threads and its plates removed, so that the two never
    // run at once and the job directory holds one batch of plates at most.
    for (size_t first = 0; first < pages.size(); first += threads) {
        const std::span<PageJob> batch(pages.data() + first, std::min<size_t>(threads, pages.size() - first));
        OnJobDisk(job, [&] { RenderPages(batch, common, threads, culprit); });
        if (job.IsFull()) throw job.FullError();
        for (size_t index = first; index < first + batch.size(); ++index) OnJobDisk(job, [&] {
            const PageJob& page = pages[index];
            const std::string where = culprit + ": page " + std::to_string(page.page);
            if (page.outcome->repaired) PrintWarning(where, *page.outcome->repaired);
            const PagePlates plates =
                MatchPlates(page.plateDirectory, page.inks, page.outcome->spots, culprit, page.page);
            const std::unique_ptr<InkSource> source = OpenPlates(plates, culprit, page.page);
            const std::vector<std::string> channelNames = ChannelNames(source->Channels());
            const std::vector<InkDefinition> definitions =
                MergeInkDefinitions(FileDefinitions(plates, where), commandLineInks, channelNames, where);
            const InkSelection selection =
                SelectInks(source->Channels(), definitions, options.inksOff, options.onlyInks);
            CheckSpotCount(where, selection.spotInks.size());
            const std::vector<InkLegendEntry> legend =
                MakeInkLegend(channelNames, selection, definitions, processSource);
            PreviewOutputs preview(options,
                                   {culprit, unsigned(page.page), source->Width(), source->Height(),
                                    double(options.resolution), &channelNames, &selection, legend, nullptr},
                                   *previewTargets[index]);
            ProofSource(options, processChoice, outputChoice, *source, selection, *targets[index], preview);
            // Put in place with the others at the end; closed now, so that pages hold no descriptors.
            targets[index]->Finish();
            previewTargets[index]->FinishAll();
            reports.push_back(preview.Report());
            job.RemoveSubdirectory(page.plateDirectory);
            if (!options.quiet) {
                FILE* text = TextStream();
                std::fprintf(text, "page %d:\n", page.page);
                std::fputs(FormatInkLegend(legend).c_str(), text);
                std::fprintf(text, "wrote %s (%u x %u pixels)\n", targets[index]->Path().c_str(), source->Width(),
                             source->Height());
                for (const std::string& file : preview.ExtraFiles()) std::fprintf(text, "wrote %s\n", file.c_str());
            }
            // The reports and probes follow the legends, page after page.
            previewText += preview.Text();
        });
    }
    if (jsonPerPage) {
        for (size_t index = 0; index < reports.size(); ++index) WriteJsonReport(*reportJsons[index], {reports[index]});
    } else if (!reportJsons.empty()) {
        WriteJsonReport(*reportJsons.front(), reports);
    }
    FILE* text = TextStream();
    if (!options.quiet)
        for (const auto& json : reportJsons) std::fprintf(text, "wrote %s\n", json->Path().c_str());
    std::fputs(previewText.c_str(), text);
    // The texts are checked before the outputs are put in place.
    CheckTextWritten();
    for (const auto& target : targets) target->Commit();
    for (const auto& pictures : previewTargets) pictures->CommitAll();
    for (const auto& json : reportJsons) json->Commit();
    return 0;
}

}  // namespace tavproof
