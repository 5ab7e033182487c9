/*
 * Turns one PDF page into ink plates held in memory, by way of Ghostscript. The constructor
 * settles what all pages share, the page box, the press profile and the program, and writes the
 * profile and a prepared copy of the PDF into the job directory. Separate then reads a page's size
 * and inks from the opened document, runs Ghostscript on the copy and matches the plates it wrote
 * to those inks. MaxScale tells how far a page can be zoomed.
 */
#include "serve_pdf.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>

#include "channel_image.h"
#include "pdf_proof.h"
#include "plate_files.h"
#include "tool_error.h"

namespace tavproof {

namespace {

// Ghostscript makes at most this many spot plates.
constexpr size_t kMaxPdfSpotInks = 60;
// The viewer's zoom re-renders a page at most at this resolution and this size.
constexpr unsigned kMaxResolution = 2400;
// 2^26 is 67,108,864 pixels, for example 8192 x 8192.
constexpr uint64_t kMaxZoomPixels = uint64_t(1) << 26;
// Ascending, because MaxScale stops at the first scale that is too large.
constexpr unsigned kScales[] = {1, 2, 4};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open or write leaves the stream in a failed state, so this one test after the flush
    // reports either.
    if (!file.flush()) throw RunError(path + ": cannot write");
}

}  // namespace

// options.pdfPath must hold a value: it is dereferenced here and again in Separate.
ServePdf::ServePdf(const CliOptions& options)
    : options_(options), document_(PdfDocument::Open(*options.pdfPath)) {
    const std::string& culprit = *options_.pdfPath;
    box_ = ParsePageBox(options_.pageBox).value_or(PdfPageBox::Crop);
    pageCount_ = document_.PageCount();
    firstPage_ = ChosenPages(options_, culprit, pageCount_).front();
    // Empty either because the command line names a profile, which wins without the document being
    // asked, or because the document has no such intent.
    const std::optional<std::vector<uint8_t>> outputIntent =
        options_.processProfilePath ? std::nullopt : document_.CmykOutputIntentProfile();
    processChoice_ = outputIntent ? CheckedProcessProfile(culprit + ": the output intent's profile", *outputIntent,
                                                          options_.intent)
                                  : ChooseProcessProfile(options_);
    // Has to follow the same order of choice as processChoice_, so that the name matches the
    // profile in use.
    processSource_ = outputIntent ? "the PDF's output intent" : options_.processProfilePath.value_or(kDefaultProcessProfile);
    ghostscript_ = FindGhostscript(options_.ghostscriptPath);
    for (const std::string& warning : document_.Warnings()) PrintWarning(culprit, warning);
    // Ghostscript sees only files of the job directory, never a name the user typed.
    profilePath_ = directory_.Path() + "/process.icc";
    WriteBytes(profilePath_, processChoice_.bytes);
    copyPath_ = directory_.Path() + "/job.pdf";
    const PdfPreparedCopy copy = document_.WritePreparedCopy(copyPath_);
    for (const std::string& repair : copy.repairs) PrintWarning(culprit, repair);
}

unsigned ServePdf::MaxScale(int page) const {
    const PdfPageGeometry geometry = document_.PageGeometry(page, box_);
    unsigned best = 1;
    // At a resolution of 1000, scale 2 gives 2000 and passes, scale 4 gives 4000 and ends the
    // loop, so the answer is at most 2. Scale 1 is the answer even when the plain resolution
    // already exceeds a bound.
    for (const unsigned scale : kScales) {
        const unsigned dpi = options_.resolution * scale;
        if (dpi > kMaxResolution) break;
        if (geometry.PixelWidth(dpi) * geometry.PixelHeight(dpi) > kMaxZoomPixels) break;
        best = scale;
    }
    return best;
}

PdfPagePlates ServePdf::Separate(int page, unsigned scale) const {
    const std::string& culprit = *options_.pdfPath;
    const std::string where = culprit + ": page " + std::to_string(page);
    const unsigned resolution = options_.resolution * scale;
    // The checks a proof of the page makes before Ghostscript runs.
    const PdfPageGeometry geometry = document_.PageGeometry(page, box_);
    const std::vector<PdfInk> inks = document_.PageInks(page);
    // Process inks are left out of the count; their channels are added as kProcessChannelCount in
    // the size check below.
    const size_t spots = size_t(std::count_if(inks.begin(), inks.end(), [](const PdfInk& ink) { return !ink.process; }));
    if (spots > kMaxPdfSpotInks)
        throw RunError(where + ": paints " + std::to_string(spots) + " spot inks; at most " +
                       std::to_string(kMaxPdfSpotInks) + " can be separated and proofed");
    CheckImageSize(where, geometry.PixelWidth(resolution), geometry.PixelHeight(resolution),
                   kProcessChannelCount + spots, 1);

    const std::string plates = directory_.MakeSubdirectory("page-" + std::to_string(page) + "-x" + std::to_string(scale));
    GhostscriptJob job;
    job.program = ghostscript_;
    job.pdfPath = copyPath_;
    job.page = page;
    job.resolution = resolution;
    job.box = box_;
    job.processProfile = profilePath_;
    job.intent = options_.intent;
    job.plateDirectory = plates;
    job.temporaryDirectory = directory_.Path();
    job.timeout = std::chrono::seconds(options_.timeoutSeconds);
    PdfPagePlates result;
    result.where = where;
    try {
        const GhostscriptOutcome outcome = RunGhostscript(job, culprit);
        if (outcome.repaired) PrintWarning(where, *outcome.repaired);
        const PagePlates matched = MatchPlates(plates, inks, outcome.spots, culprit, page);
        const std::unique_ptr<InkSource> source = OpenPlates(matched, culprit, page);
        // The whole image is read here because the plate files are removed before the result is
        // returned.
        result.image = std::make_unique<ImageSource>(ReadWholeImage(*source), culprit);
        result.fileInks = FileDefinitions(matched, where);
    } catch (...) {
        // Plates go on failure as well, so that failed pages do not pile up in the job directory
        // while the viewer runs; the error then travels on unchanged.
        directory_.RemoveSubdirectory(plates);
        throw;
    }
    directory_.RemoveSubdirectory(plates);
    return result;
}

}  // namespace tavproof
