// The job the viewer shows: read once from the command line's options, then rendered again
// for every view the page asks for. A view is what the command line would proof with the
// same options plus --ink-off for the inks switched off and --ink with the changed
// solidities (and, for a PDF, --page and a --resolution times the zoom), and its PNG is
// that command line's PNG.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli_options.h"
#include "ink_selection.h"
#include "ink_source.h"
#include "proof_plates.h"
#include "proof_session.h"
#include "proof_setup.h"
#include "serve_view.h"

namespace tavproof {

class ServePdf;

// One ink of a page as the page lists it.
struct JobInk {
    std::string name;      // exact bytes
    std::string spelled;   // in the grammar the options read
    bool process = false;
    std::optional<InkDefinition> definition;  // spot inks that have one
    std::string colour;    // the definition as --ink writes it; empty without one
    std::string source;    // where the definition came from
    std::string file;      // the channel's file, "chart" for the chart
};

// One page of the job in memory (the only one for inputs without pages), at one zoom.
struct ServePage {
    int number = 1;
    unsigned scale = 1;
    std::unique_ptr<ImageSource> image;
    std::vector<std::string> channelNames;
    std::vector<InkDefinition> definitions;  // the page's, merged with the command line's
    std::vector<JobInk> inks;
    ViewBounds bounds;
    std::string key;  // names the page and zoom in the transform cache
};

// A render that a newer request made useless.
class RenderSuperseded : public std::exception {
public:
    const char* what() const noexcept override { return "superseded by a newer view"; }
};

class ServeJob {
public:
    // Reads and checks everything as the command line does (throws the same ToolErrors) and
    // starts the plug-in; a PDF's first page is separated.
    explicit ServeJob(const CliOptions& options);
    ~ServeJob();
    ServeJob(const ServeJob&) = delete;
    ServeJob& operator=(const ServeJob&) = delete;

    const std::string& InputName() const { return inputName_; }
    int PageCount() const;
    int FirstPage() const;
    // 1 for inputs without pages; for a PDF page the largest zoom it can be separated at.
    unsigned MaxScale(int page) const;
    // The page at a zoom, separated on first use and kept while recently used. Throws a
    // ViewError for a page or zoom the job has not, a ToolError when separating fails.
    std::shared_ptr<const ServePage> Page(int number, unsigned scale) const;

    // The view as a PNG with the output profile: the command line's proof of the same
    // options, through the same pipeline and encoder. `level` is the deflate level: the
    // command line's for the download, a fast one for the page. `stillWanted` is asked
    // band by band; when it answers false the render stops with RenderSuperseded. Safe to
    // call from several threads at once.
    std::string RenderPng(const ServePage& page, const ViewRequest& view, int level,
                          const std::function<bool()>& stillWanted = {}) const;
    // The densitometer at pixel (x, y) of the page as JSON: every plate in %, the TAC of the
    // plates that print, L*a*b* before the output profile and the output values, as
    // --probe reads them.
    std::string ProbeJson(const ServePage& page, const ViewRequest& view, uint32_t x, uint32_t y) const;
    // What the page needs to know about the job and one of its pages, as JSON.
    std::string DescriptionJson(const ServePage& page) const;

private:
    struct BuiltTransform;
    std::shared_ptr<ServePage> MakePage(int number, unsigned scale, std::unique_ptr<ImageSource> image,
                                        const std::vector<InkDefinition>& inputInks) const;
    InkSelection SelectionFor(const ServePage& page, const ViewRequest& view) const;
    std::vector<ProofPlate> PlatesFor(const ServePage& page, const InkSelection& selection) const;
    std::shared_ptr<const BuiltTransform> TransformFor(const ServePage& page, const InkSelection& selection) const;

    CliOptions options_;
    std::vector<InkDefinition> commandLineInks_;
    ProfileChoice processChoice_;
    std::string processSource_;
    ProfileChoice outputChoice_;
    std::string inputName_;
    std::optional<ChartLayout> chart_;  // the built-in chart, whose words are drawn
    std::unique_ptr<ServePdf> pdf_;
    unsigned threads_ = 1;
    bool gray_ = false;
    IccBytes embeddedProfile_;

    std::unique_ptr<ProofSession> session_;
    EngineProfile process_;
    EngineProfile output_;
    // Pages kept in memory, most recently used first; separated one at a time.
    mutable std::mutex pageMutex_;
    mutable std::list<std::shared_ptr<ServePage>> pages_;
    // Transforms are built one at a time (the plug-in's objects are made under this lock)
    // and kept for the last few views, so switching an ink back costs no build.
    mutable std::mutex buildMutex_;
    mutable std::unique_ptr<AlternateProfiles> alternates_;
    mutable std::list<std::pair<std::string, std::shared_ptr<const BuiltTransform>>> cache_;
};

}  // namespace tavproof
