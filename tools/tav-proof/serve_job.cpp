#include "serve_job.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "band_apply.h"
#include "chart_labels.h"
#include "ink_legend.h"
#include "ink_merge.h"
#include "png_band_writer.h"
#include "proof_pipeline.h"
#include "serve_pdf.h"
#include "serve_json.h"
#include "tav/codes.h"
#include "tav/records.h"
#include "tool_error.h"

namespace tavproof {

namespace {

constexpr size_t kMaxSpotInks = kEngineMaxChannels - kProcessChannelCount;
// Transforms kept for views seen lately.
constexpr size_t kCachedTransforms = 8;

// Stops a render band by band once a newer request made it useless.
class WantedCheck final : public BandSink {
public:
    explicit WantedCheck(const std::function<bool()>& stillWanted) : stillWanted_(stillWanted) {}
    void Consume(const InkBand&, const OutputBand&) override {
        if (stillWanted_ && !stillWanted_()) throw RenderSuperseded();
    }

private:
    const std::function<bool()>& stillWanted_;
};

}  // namespace

// The plug-in's objects behind one view's transform, deleted transform first.
struct ServeJob::BuiltTransform {
    std::vector<PluginObject> spots;
    PluginObject source;
    PluginObject output;
    PluginObject transform;
};

ServeJob::ServeJob(const CliOptions& options) : options_(options) {
    // The same reading and checking as a proof run, in the same order.
    commandLineInks_ = LoadInks(options_);
    threads_ = options_.threads ? options_.threads : std::max(1u, std::thread::hardware_concurrency());
    std::unique_ptr<ImageSource> firstImage;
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
        firstImage = std::make_unique<ImageSource>(ReadWholeImage(*input.source), inputName_);
    }
    gray_ = outputChoice_.space == ProfileSpace::Gray;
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
    CheckSpotCount(where, selection.spotInks.size());

    const std::vector<ImageChannel>& channels = image->Channels();
    const std::vector<InkLegendEntry> legend = MakeInkLegend(channelNames, selection, definitions, processSource_);
    ViewBounds& bounds = page->bounds;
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
        if (c < legend.size()) {
            ink.spelled = legend[c].name;
            ink.colour = legend[c].colour;
            ink.source = legend[c].source;
        }
        if (!ink.process) {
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
    bounds.maxTacLimit = 100.0 * double(channels.size());
    page->image = std::move(image);
    return page;
}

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
            pages_.splice(pages_.begin(), pages_, page);
            return pages_.front();
        }
    PdfPagePlates plates = pdf_->Separate(number, scale);
    pages_.push_front(MakePage(number, scale, std::move(plates.image), plates.fileInks));
    constexpr size_t kKeptPages = 3;
    if (pages_.size() > kKeptPages) pages_.pop_back();
    return pages_.front();
}

ServeJob::~ServeJob() {
    // The plug-in's objects go before the engine profiles and the session they came from.
    cache_.clear();
    alternates_.reset();
}

InkSelection ServeJob::SelectionFor(const ServePage& page, const ViewRequest& view) const {
    // What --ink-off for every ink switched off, and --ink with the changed solidities, select.
    InkSelection selection;
    for (size_t p = 0; p < kProcessChannelCount; ++p) selection.processOn[p] = view.inkOn[p];
    for (size_t c = kProcessChannelCount; c < view.inkOn.size(); ++c) {
        if (!view.inkOn[c]) continue;
        InkDefinition ink = *page.inks[c].definition;
        ink.solidity = view.solidity[c];
        selection.spotChannels.push_back(c);
        selection.spotInks.push_back(std::move(ink));
    }
    return selection;
}

std::shared_ptr<const ServeJob::BuiltTransform> ServeJob::TransformFor(const ServePage& page,
                                                                      const InkSelection& selection) const {
    // Pages have inks of their own: the key names the page.
    std::string key = page.key + "|";
    char text[64];
    for (size_t i = 0; i < selection.spotChannels.size(); ++i) {
        std::snprintf(text, sizeof text, "%zu:%.17g;", selection.spotChannels[i], selection.spotInks[i].solidity);
        key += text;
    }
    std::lock_guard lock(buildMutex_);
    for (auto entry = cache_.begin(); entry != cache_.end(); ++entry)
        if (entry->first == key) {
            cache_.splice(cache_.begin(), cache_, entry);
            return cache_.front().second;
        }
    if (selection.spotInks.size() > kMaxSpotInks)
        throw RunError(std::to_string(selection.spotInks.size()) + " spot inks; at most " + std::to_string(kMaxSpotInks) +
                       " can be proofed at once");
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

std::string ServeJob::RenderPng(const ServePage& page, const ViewRequest& view, int level,
                                const std::function<bool()>& stillWanted) const {
    const InkSelection selection = SelectionFor(page, view);
    const std::shared_ptr<const BuiltTransform> built = TransformFor(page, selection);
    const ImageSource& image = *page.image;
    std::string bytes;
    PngBandWriter png([&](const uint8_t* data, size_t size) { bytes.append(reinterpret_cast<const char*>(data), size); },
                      image.Width(), image.Height(), gray_ ? 1 : 3, embeddedProfile_,
                      outputChoice_.bytes.empty() ? "sRGB" : "ICC profile", threads_, level);
    WantedCheck wanted(stillWanted);
    ProgressBar silent(false, 0);
    // Reading the image in memory changes nothing in it, so several renders may share it.
    // The chart's words are drawn on its output as the command line draws them.
    std::optional<ChartLabelSink> labels;
    if (chart_) labels.emplace(*chart_, std::vector<BandSink*>{&png});
    RunProofPipeline(session_->Api(), built->transform.Get(), *page.image, selection, gray_ ? tav::kSpaceGray : tav::kSpaceRGB,
                     threads_, silent, {&wanted, labels ? static_cast<BandSink*>(&*labels) : &png});
    return bytes;
}

std::string ServeJob::ProbeJson(const ServePage& page, const ViewRequest& view, uint32_t x, uint32_t y) const {
    const ImageSource& image = *page.image;
    const std::vector<ImageChannel>& channels = image.Channels();
    const bool wide = image.BitsPerSample() == 16;
    const double full = wide ? 65535.0 : 255.0;
    const auto sampleAt = [&](const ImageChannel& channel) {
        return channel.origin + size_t(y) * channel.rowStride + size_t(x) * channel.pixelStride;
    };
    std::string plates;
    double tac = 0;
    for (size_t c = 0; c < channels.size(); ++c) {
        const uint8_t* sample = sampleAt(channels[c]);
        uint16_t value = sample[0];
        if (wide) std::memcpy(&value, sample, 2);
        const double percent = value * 100.0 / full;
        if (view.inkOn[c]) tac += percent;
        plates += std::string(plates.empty() ? "" : ",") + "{\"ink\":" + std::to_string(c) +
                  ",\"percent\":" + JsonNumber(percent, 4) + ",\"prints\":" + (view.inkOn[c] ? "true" : "false") + "}";
    }
    // The output values: the one pixel through the view's transform.
    const InkSelection selection = SelectionFor(page, view);
    const std::shared_ptr<const BuiltTransform> built = TransformFor(page, selection);
    static const uint8_t kNoInk[2] = {0, 0};
    const uint32_t bytes = image.BitsPerSample() / 8;
    InkBand inks{1, y, 1, image.BitsPerSample(), {}};
    for (size_t p = 0; p < kProcessChannelCount; ++p)
        inks.channels.push_back(view.inkOn[p] ? ImageChannel{channels[p].name, "", sampleAt(channels[p]), bytes, bytes}
                                              : ImageChannel{kProcessChannelNames[p], "", kNoInk, bytes, bytes});
    for (const size_t c : selection.spotChannels) inks.channels.push_back({channels[c].name, "", sampleAt(channels[c]), bytes, bytes});
    uint8_t out[3] = {};
    const uint32_t outChannels = gray_ ? 1 : 3;
    ApplyBand(session_->Api(), built->transform.Get(), inks, gray_ ? tav::kSpaceGray : tav::kSpaceRGB, out, outChannels,
              outChannels);
    std::string output;
    for (uint32_t c = 0; c < outChannels; ++c) output += std::string(c ? "," : "") + std::to_string(out[c]);
    return "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"plates\":[" + plates +
           "],\"tac\":" + JsonNumber(tac, 5) + ",\"output\":[" + output + "]}";
}

std::string ServeJob::DescriptionJson(const ServePage& page) const {
    std::string inks;
    for (size_t c = 0; c < page.inks.size(); ++c) {
        const JobInk& ink = page.inks[c];
        const ViewBounds& bounds = page.bounds;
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
