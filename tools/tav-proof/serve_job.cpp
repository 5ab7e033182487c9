/*
 * Turns a view of the job (which inks print, at what solidity, with which ink limit) into a PNG, a
 * pixel reading or a JSON description. The constructor loads inks and profiles, starts the plug-in
 * session and prepares the first page. After that a request takes its page from Page, and
 * RenderPng and ProbeJson go through SelectionFor, TransformFor and the proof pipeline with a
 * chain of sinks. Recent pages and built transforms sit in two short lists, each with its own
 * mutex. Both are handed out as shared pointers, so dropping an entry does not end a render that
 * still uses it.
 */
#include "serve_job.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "band_apply.h"
#include "chart_labels.h"
#include "derived_bands.h"
#include "ink_legend.h"
#include "ink_merge.h"
#include "png_band_writer.h"
#include "probe.h"
#include "probe_lab.h"
#include "proof_pipeline.h"
#include "serve_pdf.h"
#include "serve_json.h"
#include "tav/codes.h"
#include "tav/records.h"
#include "tool_error.h"

namespace tavproof {

namespace {

// The engine's channel limit counts the process inks too, so spot inks get what is left over.
constexpr size_t kMaxSpotInks = kEngineMaxChannels - kProcessChannelCount;
// Transforms kept for views seen lately.
constexpr size_t kCachedTransforms = 8;

// Stops a render band by band once a newer request made it useless.
class WantedCheck final : public BandSink {
public:
    // The function is held by reference, so it has to outlive the check. RenderPng's parameter
    // does, since the check is local to that call.
    explicit WantedCheck(const std::function<bool()>& stillWanted) : stillWanted_(stillWanted) {}
    void Consume(const InkBand&, const OutputBand&) override {
        // An empty function means that nothing can supersede the render.
        if (stillWanted_ && !stillWanted_()) throw RenderSuperseded();
    }

private:
    const std::function<bool()>& stillWanted_;
};

// One pixel of an image as a source of its own, for the densitometer: a proof of it is that
// pixel's proof, since every pixel is converted on its own.
class PixelSource final : public InkSource {
public:
    // Keeps the image's strides and moves each channel's origin, so that row 0, column 0 here is
    // (x, y) of the image. With a row stride of 400 and a pixel stride of 4, pixel (10, 2) starts
    // 2 * 400 + 10 * 4 = 840 bytes in. No sample is copied: the image must outlive this source,
    // and the pixel must lie inside it.
    PixelSource(const ImageSource& image, uint32_t x, uint32_t y) : name_(image.Name()), bits_(image.BitsPerSample()) {
        for (ImageChannel channel : image.Channels()) {
            channel.origin += size_t(y) * channel.rowStride + size_t(x) * channel.pixelStride;
            channels_.push_back(channel);
        }
    }
    const std::string& Name() const override { return name_; }
    uint32_t Width() const override { return 1; }
    uint32_t Height() const override { return 1; }
    uint32_t BitsPerSample() const override { return bits_; }
    const std::vector<ImageChannel>& Channels() const override { return channels_; }
    // The row arguments can be ignored, since there is one row and the channels already point at
    // it.
    void ReadRows(uint32_t, uint32_t, InkRows& band) override { band.channels = channels_; }

private:
    std::string name_;
    uint32_t bits_;
    std::vector<ImageChannel> channels_;
};

}  // namespace

// The plug-in's objects behind one view's transform, deleted transform first.
struct ServeJob::BuiltTransform {
    // Members are destroyed in reverse order: lab, transform, output, source, then spots. Each
    // goes before the objects it was built from, so this order of declaration must be kept.
    std::vector<PluginObject> spots;
    PluginObject source;
    PluginObject output;
    PluginObject transform;
    // The densitometer's L*a*b* from the same source profile, made at its first reading.
    mutable std::unique_ptr<ProbeLabTransform> lab;
};

// MakePage reads the command line's inks, the input name, the process source and the PDF object,
// so all of these are set before the first page is made at the end.
ServeJob::ServeJob(const CliOptions& options) : options_(options) {
    // The same reading and checking as a proof run, in the same order.
    commandLineInks_ = LoadInks(options_);
    // hardware_concurrency may answer 0 when the count is unknown, hence the floor of one thread.
    threads_ = options_.threads ? options_.threads : std::max(1u, std::thread::hardware_concurrency());
    std::unique_ptr<ImageSource> firstImage;
    // Stays empty: an input without pages is merged with the command line's inks alone, while a
    // PDF page brings the inks that Separate returns with it.
    std::vector<InkDefinition> inputInks;
    int firstPage = 1;
    if (options_.pdfPath) {
        pdf_ = std::make_unique<ServePdf>(options_);
        processChoice_ = pdf_->ProcessChoice();
        processSource_ = pdf_->ProcessSource();
        outputChoice_ = ChooseOutputProfile(options_);
        inputName_ = *options_.pdfPath;
        firstPage = pdf_->FirstPage();
    } else {
        processChoice_ = ChooseProcessProfile(options_);
        processSource_ = processChoice_.culprit;
        outputChoice_ = ChooseOutputProfile(options_);
        // The chart's inks are the command line's (or the built-in ones): they are its input.
        ProofInput input = OpenInput(options_, commandLineInks_);
        inputName_ = input.source->Name();
        chart_ = std::move(input.chart);
        // Read whole into memory, because the source is gone at the end of this block while every
        // view reads the image again.
        firstImage = std::make_unique<ImageSource>(ReadWholeImage(*input.source), inputName_);
    }
    gray_ = outputChoice_.space == ProfileSpace::Gray;
    // An output choice without bytes stands for built-in sRGB. The PNG then embeds the sRGB
    // profile, and the engine gets its own sRGB by code below, so both places have to test the
    // same condition.
    embeddedProfile_ = outputChoice_.bytes.empty() ? SrgbProfile() : outputChoice_.bytes;

    session_ = std::make_unique<ProofSession>(ResolvePluginPath(options_.pluginPath));
    process_ = session_->ProfileFromIcc(processChoice_.bytes, processChoice_.culprit);
    output_ = outputChoice_.bytes.empty() ? session_->ProfileFromCode(tavhost::kLcmsProfileSRGB, outputChoice_.culprit)
                                          : session_->ProfileFromIcc(outputChoice_.bytes, outputChoice_.culprit);
    alternates_ = std::make_unique<AlternateProfiles>(*session_, process_);
    // The first page is read now, so that a job that cannot be proofed fails before serving.
    if (pdf_) {
        (void)Page(firstPage, 1);
    } else {
        pages_.push_back(MakePage(1, 1, std::move(firstImage), inputInks));
    }
}

int ServeJob::PageCount() const { return pdf_ ? pdf_->PageCount() : 1; }

int ServeJob::FirstPage() const { return pdf_ ? pdf_->FirstPage() : 1; }

unsigned ServeJob::MaxScale(int page) const { return pdf_ ? pdf_->MaxScale(page) : 1; }

// Gathers what the views of one page are checked against and built from. The channel index ties it
// together: inks, bounds and a view's inkOn and solidity all run parallel to the image's channels,
// with the process inks in the first kProcessChannelCount places.
std::shared_ptr<ServePage> ServeJob::MakePage(int number, unsigned scale, std::unique_ptr<ImageSource> image,
                                              const std::vector<InkDefinition>& inputInks) const {
    auto page = std::make_shared<ServePage>();
    page->number = number;
    page->scale = scale;
    page->key = std::to_string(number) + "x" + std::to_string(scale);
    const std::string where = pdf_ ? inputName_ + ": page " + std::to_string(number) : image->Name();
    const std::vector<std::string> channelNames = ChannelNames(image->Channels());
    const std::vector<InkDefinition> definitions =
        MergeInkDefinitions(inputInks, commandLineInks_, channelNames, where);
    const InkSelection selection = SelectInks(image->Channels(), definitions, options_.inksOff, options_.onlyInks);
    // This covers the inks on by default. A view may switch on more of them, so TransformFor
    // counts again.
    CheckSpotCount(where, selection.spotInks.size());

    const std::vector<ImageChannel>& channels = image->Channels();
    const std::vector<InkLegendEntry> legend = MakeInkLegend(channelNames, selection, definitions, processSource_);
    ViewBounds& bounds = page->bounds;
    // Each channel starts as off, definable and at solidity 0. Process inks keep the last two
    // values; spot inks get theirs in the loop below.
    bounds.defaultOn.assign(channels.size(), false);
    bounds.definable.assign(channels.size(), true);
    bounds.defaultSolidity.assign(channels.size(), 0.0);
    for (size_t p = 0; p < kProcessChannelCount; ++p) bounds.defaultOn[p] = selection.processOn[p];
    for (const size_t channel : selection.spotChannels) bounds.defaultOn[channel] = true;
    for (size_t c = 0; c < channels.size(); ++c) {
        JobInk ink;
        ink.name = channels[c].name;
        ink.process = c < kProcessChannelCount;
        ink.file = channels[c].source;
        // Legend entries belong to channels by position. A channel past the legend's end keeps an
        // empty colour, which DescriptionJson writes as null.
        if (c < legend.size()) {
            ink.spelled = legend[c].name;
            ink.colour = legend[c].colour;
            ink.source = legend[c].source;
        }
        if (!ink.process) {
            // Names are compared byte for byte and the first match counts. A spot ink without a
            // definition stays in the list, so its plate can still be measured, but it is marked
            // as not definable and the page disables its checkbox.
            const auto found = std::find_if(definitions.begin(), definitions.end(),
                                            [&](const InkDefinition& definition) { return definition.name == ink.name; });
            if (found != definitions.end()) {
                ink.definition = *found;
                bounds.defaultSolidity[c] = found->solidity;
            } else {
                bounds.definable[c] = false;
            }
        }
        page->inks.push_back(std::move(ink));
    }
    // The ink limit runs up to every plate of the job at full ink, as for --tac-limit.
    bounds.maxTacLimit = 100.0 * double(channels.size());
    bounds.defaultTacLimit = options_.tacLimit.value_or(kDefaultTacLimit);
    // Four plates hold at most 400 %, so a limit of 420 fails here, before the page is shown.
    if (bounds.defaultTacLimit > bounds.maxTacLimit)
        throw UsageError("--tac-limit " + JsonNumber(bounds.defaultTacLimit) + ": more than this job's " +
                         std::to_string(channels.size()) + " plates can hold (at most " + JsonNumber(bounds.maxTacLimit) + ")");
    page->channelNames = channelNames;
    page->definitions = definitions;
    // Moved last, because the local pointer is null afterwards and the steps above read the image
    // through it.
    page->image = std::move(image);
    return page;
}

// Looks for the page and zoom in the list and separates them only when they are not there. The
// lock is held during the separation, so two requests for the same new page separate it once, and
// a request for any other page waits meanwhile.
std::shared_ptr<const ServePage> ServeJob::Page(int number, unsigned scale) const {
    if (number < 1 || number > PageCount())
        throw ViewError("page: " + std::to_string(number) + " is no page of the job (1.." + std::to_string(PageCount()) + ")");
    if (scale != 1 && (scale > MaxScale(number) || (scale & (scale - 1)) != 0))
        throw ViewError("scale: " + std::to_string(scale) + " is not a zoom this page can be separated at (1.." +
                        std::to_string(MaxScale(number)) + ")");
    // Separating takes a second or so; one page at a time, and the few last used are kept.
    std::lock_guard lock(pageMutex_);
    for (auto page = pages_.begin(); page != pages_.end(); ++page)
        if ((*page)->number == number && (*page)->scale == scale) {
            // splice moves the list node itself, so nothing is copied and pointers handed out
            // earlier still name the same page.
            pages_.splice(pages_.begin(), pages_, page);
            return pages_.front();
        }
    // The list changes only after both Separate and MakePage have succeeded, so a page that failed
    // is tried afresh at the next request.
    PdfPagePlates plates = pdf_->Separate(number, scale);
    pages_.push_front(MakePage(number, scale, std::move(plates.image), plates.fileInks));
    // One page at two zooms takes two of the three places.
    constexpr size_t kKeptPages = 3;
    if (pages_.size() > kKeptPages) pages_.pop_back();
    return pages_.front();
}

ServeJob::~ServeJob() {
    // The plug-in's objects go before the engine profiles and the session they came from.
    cache_.clear();
    alternates_.reset();
}

// Needs a view that fits the page's bounds: one inkOn and one solidity entry per channel, and no
// ink switched on that lacks a definition, since the definition is dereferenced here. spotChannels
// and spotInks grow together, so entry i of one belongs to entry i of the other.
InkSelection ServeJob::SelectionFor(const ServePage& page, const ViewRequest& view) const {
    // What --ink-off for every ink switched off, and --ink with the changed solidities, select.
    InkSelection selection;
    for (size_t p = 0; p < kProcessChannelCount; ++p) selection.processOn[p] = view.inkOn[p];
    for (size_t c = kProcessChannelCount; c < view.inkOn.size(); ++c) {
        if (!view.inkOn[c]) continue;
        // A copy, so the view's solidity does not reach the definition shared by other views of
        // the page.
        InkDefinition ink = *page.inks[c].definition;
        ink.solidity = view.solidity[c];
        selection.spotChannels.push_back(c);
        selection.spotInks.push_back(std::move(ink));
    }
    return selection;
}

// The legend is made anew from this view's selection; the one in MakePage described the default
// selection.
std::vector<ProofPlate> ServeJob::PlatesFor(const ServePage& page, const InkSelection& selection) const {
    return PrintingPlates(page.channelNames, selection,
                          MakeInkLegend(page.channelNames, selection, page.definitions, processSource_));
}

// Only the spot inks and their solidities enter the key beside the page. The process switches go
// to the pipeline with the selection, so switching a process ink off reuses the transform.
// Profiles and intent are fixed for the whole job.
std::shared_ptr<const ServeJob::BuiltTransform> ServeJob::TransformFor(const ServePage& page,
                                                                      const InkSelection& selection) const {
    // Pages have inks of their own: the key names the page.
    std::string key = page.key + "|";
    char text[64];
    for (size_t i = 0; i < selection.spotChannels.size(); ++i) {
        // Seventeen significant digits tell any two doubles apart, so close solidities do not
        // share an entry. Page 2 at zoom 1 with channel 4 at 0.5 gives the key 2x1|4:0.5; and
        // nothing else.
        std::snprintf(text, sizeof text, "%zu:%.17g;", selection.spotChannels[i], selection.spotInks[i].solidity);
        key += text;
    }
    std::lock_guard lock(buildMutex_);
    for (auto entry = cache_.begin(); entry != cache_.end(); ++entry)
        if (entry->first == key) {
            cache_.splice(cache_.begin(), cache_, entry);
            return cache_.front().second;
        }
    // Counted on a miss only: a selection found in the cache passed this when it was built.
    if (selection.spotInks.size() > kMaxSpotInks)
        throw RunError(std::to_string(selection.spotInks.size()) + " spot inks; at most " + std::to_string(kMaxSpotInks) +
                       " can be proofed at once");
    // Built from the bottom up: spot colours, the source profile made of them and the process
    // profile, the output profile, then the transform between the two. It is stored once all of
    // that has succeeded, so a failed build leaves the cache as it was.
    auto built = std::make_shared<BuiltTransform>();
    for (const InkDefinition& ink : selection.spotInks)
        built->spots.push_back(session_->MakeSpotColor(ink, alternates_->For(ink.space)));
    built->source = session_->MakeSourceProfile(process_, built->spots);
    built->output = session_->MakeProcessProfile(output_, outputChoice_.culprit);
    built->transform = session_->MakeTransform(built->source, built->output, options_.intent);
    cache_.emplace_front(key, built);
    if (cache_.size() > kCachedTransforms) cache_.pop_back();
    return built;
}

// Sets up a chain of sinks for the pipeline to push bands through: chart labels if there is a
// chart, the TAC map if the overlay is on, then the PNG writer, which appends to bytes. Each sink
// is declared after the one it writes to, so that it is also destroyed before it.
std::string ServeJob::RenderPng(const ServePage& page, const ViewRequest& view, int level,
                                const std::function<bool()>& stillWanted) const {
    const InkSelection selection = SelectionFor(page, view);
    const std::shared_ptr<const BuiltTransform> built = TransformFor(page, selection);
    const ImageSource& image = *page.image;
    std::string bytes;
    // The TAC map is an sRGB picture whatever the output profile, as --tac-map writes it.
    const bool map = view.tacOverlay;
    // One channel is written only for a gray output without the overlay. The map takes three
    // channels and sRGB even when the output is gray.
    PngBandWriter png([&](const uint8_t* data, size_t size) { bytes.append(reinterpret_cast<const char*>(data), size); },
                      image.Width(), image.Height(), map || !gray_ ? 3 : 1, map ? SrgbProfile() : embeddedProfile_,
                      map || outputChoice_.bytes.empty() ? "sRGB" : "ICC profile", threads_, level);
    WantedCheck wanted(stillWanted);
    ProgressBar silent(false, 0);
    // Reading the image in memory changes nothing in it, so several renders may share it.
    // With the ink-limit overlay the view is the TAC map, as --tac-map draws it.
    std::optional<TacMapSink> tacMap;
    if (view.tacOverlay) tacMap.emplace(PlatesFor(page, selection), view.tacLimit, png);
    BandSink& picture = tacMap ? static_cast<BandSink&>(*tacMap) : png;
    // The chart's words are drawn on its output as the command line draws them.
    std::optional<ChartLabelSink> labels;
    if (chart_) labels.emplace(*chart_, std::vector<BandSink*>{&picture});
    // The colour space follows the output profile even when the picture is the TAC map, because
    // the transform was built for that profile.
    RunProofPipeline(session_->Api(), built->transform.Get(), *page.image, selection, gray_ ? tav::kSpaceGray : tav::kSpaceRGB,
                     threads_, silent, {&wanted, labels ? static_cast<BandSink*>(&*labels) : &picture});
    return bytes;
}

// The pixel must lie inside the page's image: x and y become a sample address here without a range
// check.
std::string ServeJob::ProbeJson(const ServePage& page, const ViewRequest& view, uint32_t x, uint32_t y) const {
    const ImageSource& image = *page.image;
    const std::vector<ImageChannel>& channels = image.Channels();
    const bool wide = image.BitsPerSample() == 16;
    // The sample value of full ink. An 8-bit sample of 128 reads 128 * 100 / 255, written as 50.2
    // with four digits.
    const double full = wide ? 65535.0 : 255.0;
    // Every plate of the job, printing or not, so that an ink switched off still reads.
    std::string plates;
    for (size_t c = 0; c < channels.size(); ++c) {
        const uint8_t* sample = channels[c].origin + size_t(y) * channels[c].rowStride + size_t(x) * channels[c].pixelStride;
        uint16_t value = sample[0];
        // Copied bytewise because a sample's address need not be aligned for 16 bits. The bytes
        // are taken in the machine's own order.
        if (wide) std::memcpy(&value, sample, 2);
        plates += std::string(plates.empty() ? "" : ",") + "{\"ink\":" + std::to_string(c) +
                  ",\"percent\":" + JsonNumber(value * 100.0 / full, 4) + ",\"prints\":" + (view.inkOn[c] ? "true" : "false") + "}";
    }

    // The reading --probe X,Y gives: through the pipeline, with the chart's words when it is the
    // chart (a small image, rendered whole); elsewhere only the one pixel is run.
    const InkSelection selection = SelectionFor(page, view);
    const std::shared_ptr<const BuiltTransform> built = TransformFor(page, selection);
    const std::string text = std::to_string(x) + "," + std::to_string(y);
    ProbeRequest request;
    request.text = text;
    ProgressBar silent(false, 0);
    const uint32_t space = gray_ ? tav::kSpaceGray : tav::kSpaceRGB;
    std::vector<ProbeReading> readings;
    if (chart_) {
        ProbeSink probe({request}, {ProbePixel{x, y}}, PlatesFor(page, selection));
        ChartLabelSink labels(*chart_, std::vector<BandSink*>{&probe});
        RunProofPipeline(session_->Api(), built->transform.Get(), *page.image, selection, space, threads_, silent, {&labels});
        readings = std::move(probe.Readings());
    } else {
        // The pipeline is asked for pixel (0, 0), where PixelSource has put (x, y), while the
        // request's text keeps the page's coordinates. One thread is enough for one pixel.
        PixelSource pixel(image, x, y);
        ProbeSink probe({request}, {ProbePixel{0, 0}}, PlatesFor(page, selection));
        RunProofPipeline(session_->Api(), built->transform.Get(), pixel, selection, space, 1, silent, {&probe});
        readings = std::move(probe.Readings());
    }
    {
        std::lock_guard lock(buildMutex_);
        // Readings on several threads may share this transform, so the first makes the L*a*b*
        // transform under the lock and later ones find it there.
        if (!built->lab) built->lab = std::make_unique<ProbeLabTransform>(*session_, built->source, options_.intent);
    }
    built->lab->Add(readings);
    // One request went in, so the first reading is the one asked for.
    const ProbeReading& reading = readings.front();
    std::string output;
    // One value for gray, three for RGB; the page's script picks its label by that count.
    for (size_t c = 0; c < reading.output.size(); ++c) output += std::string(c ? "," : "") + std::to_string(reading.output[c]);
    std::string lab = "null";
    if (reading.lab)
        lab = "[" + JsonNumber((*reading.lab)[0], 5) + "," + JsonNumber((*reading.lab)[1], 5) + "," +
              JsonNumber((*reading.lab)[2], 5) + "]";
    return "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"plates\":[" + plates +
           "],\"tac\":" + JsonNumber(reading.tacPercent, 5) + ",\"lab\":" + lab + ",\"output\":[" + output + "]}";
}

std::string ServeJob::DescriptionJson(const ServePage& page) const {
    std::string inks;
    // The index written here is the number by which the script names an ink in its on and sol
    // parameters, so the order must stay that of the channels.
    for (size_t c = 0; c < page.inks.size(); ++c) {
        const JobInk& ink = page.inks[c];
        const ViewBounds& bounds = page.bounds;
        // Solidity gets 17 digits so that the browser reads back the very same double.
        inks += std::string(c ? "," : "") + "{\"index\":" + std::to_string(c) + ",\"name\":" + JsonString(ink.name) +
                ",\"spelled\":" + JsonString(ink.spelled) + ",\"process\":" + (ink.process ? "true" : "false") +
                ",\"definition\":" + (ink.colour.empty() ? "null" : JsonString(ink.colour)) +
                ",\"solidity\":" + JsonNumber(bounds.defaultSolidity[c], 17) + ",\"source\":" + JsonString(ink.source) +
                ",\"file\":" + JsonString(ink.file) + ",\"on\":" + (bounds.defaultOn[c] ? "true" : "false") +
                ",\"definable\":" + (bounds.definable[c] ? "true" : "false") + "}";
    }
    return "{\"input\":" + JsonString(InputName()) + ",\"pages\":" + std::to_string(PageCount()) +
           ",\"page\":" + std::to_string(page.number) + ",\"scale\":" + std::to_string(page.scale) +
           ",\"maxScale\":" + std::to_string(MaxScale(page.number)) +
           ",\"width\":" + std::to_string(page.image->Width()) + ",\"height\":" + std::to_string(page.image->Height()) +
           ",\"output\":" + JsonString(outputChoice_.culprit) + ",\"tacLimit\":" + JsonNumber(page.bounds.defaultTacLimit) +
           ",\"maxTacLimit\":" + JsonNumber(page.bounds.maxTacLimit) + ",\"inks\":[" + inks + "]}";
}

}  // namespace tavproof
