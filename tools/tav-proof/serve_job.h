// The job the viewer shows: read once from the command line's options, then rendered again
// for every view the page asks for. A view is what the command line would proof with the
// same options plus --ink-off for the inks switched off and --ink with the changed
// solidities, and its pixels are those of that command line's PNG.
#pragma once

#include <atomic>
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
#include "proof_session.h"
#include "proof_setup.h"
#include "serve_view.h"

namespace tavproof {

// One ink of the job as the page lists it.
struct JobInk {
    std::string name;      // exact bytes
    std::string spelled;   // in the grammar the options read
    bool process = false;
    std::optional<InkDefinition> definition;  // spot inks that have one
    std::string colour;    // the definition as --ink writes it; empty without one
    std::string source;    // where the definition came from
    std::string file;      // the channel's file, "chart" for the chart
};

// A render that a newer request made useless.
class RenderSuperseded : public std::exception {
public:
    const char* what() const noexcept override { return "superseded by a newer view"; }
};

class ServeJob {
public:
    // Reads and checks everything as the command line does (throws the same ToolErrors) and
    // starts the plug-in.
    explicit ServeJob(const CliOptions& options);
    ~ServeJob();
    ServeJob(const ServeJob&) = delete;
    ServeJob& operator=(const ServeJob&) = delete;

    uint32_t Width() const { return image_->Width(); }
    uint32_t Height() const { return image_->Height(); }
    const std::string& InputName() const { return image_->Name(); }
    const std::vector<JobInk>& Inks() const { return inks_; }
    const ViewBounds& Bounds() const { return bounds_; }
    // The chart's patch legend; empty for other inputs.
    std::string Legend() const;

    // The view as a PNG with the output profile: the command line's proof of the same
    // options, through the same pipeline and encoder. `level` is the deflate level: the
    // command line's for the download, a fast one for the page. `stillWanted` is asked
    // band by band; when it answers false the render stops with RenderSuperseded. Safe to
    // call from several threads at once.
    std::string RenderPng(const ViewRequest& view, int level, const std::function<bool()>& stillWanted = {}) const;
    // The densitometer at proof pixel (x, y) as JSON: every plate in %, the TAC of the plates
    // that print, the output values.
    std::string ProbeJson(const ViewRequest& view, uint32_t x, uint32_t y) const;
    // Everything the page needs to know about the job, as JSON.
    std::string DescriptionJson() const;

private:
    struct BuiltTransform;
    InkSelection SelectionFor(const ViewRequest& view) const;
    std::shared_ptr<const BuiltTransform> TransformFor(const InkSelection& selection) const;

    CliOptions options_;
    std::vector<InkDefinition> definitions_;
    ProfileChoice processChoice_;
    ProfileChoice outputChoice_;
    std::optional<ChartLayout> chart_;
    // The whole job in memory: every view reads it again.
    std::unique_ptr<ImageSource> image_;
    std::vector<JobInk> inks_;
    ViewBounds bounds_;
    unsigned threads_ = 1;
    bool gray_ = false;
    IccBytes embeddedProfile_;

    std::unique_ptr<ProofSession> session_;
    EngineProfile process_;
    EngineProfile output_;
    // Transforms are built one at a time (the plug-in's objects are made under this lock)
    // and kept for the last few views, so switching an ink back costs no build.
    mutable std::mutex buildMutex_;
    mutable std::unique_ptr<AlternateProfiles> alternates_;
    mutable std::list<std::pair<std::string, std::shared_ptr<const BuiltTransform>>> cache_;
};

}  // namespace tavproof
