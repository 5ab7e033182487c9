/*
 * Pairs Ghostscript's plate files with the page's inks and presents them as one ink source.
 * MatchPlates builds the expected file names, checks that the files exist and records for each
 * spot the ink it belongs to; OpenPlates then reads the files through the separations reader.
 * Channel order ties the two steps together: process plates first, then spots in Ghostscript's
 * order.
 */
#include "plate_files.h"

#include <sys/stat.h>

#include <filesystem>

#include "ink_name.h"
#include "text_util.h"
#include "tiff_input.h"
#include "tool_error.h"

namespace tavproof {

namespace {

// Takes upper-case digits only, so a lower-case escape such as %2f makes the whole file name
// undecodable.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// lstat does not follow links, so a symbolic link is refused even when it leads to a regular file.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::optional<std::string> DecodePlateFileName(std::string_view fileName, std::string_view base) {
    const std::string prefix = std::string(base) + "(";
    if (!fileName.starts_with(prefix) || !fileName.ends_with(").tif")) return std::nullopt;
    // The 5 is the length of ").tif"; an empty name between the parentheses decodes to an empty
    // string.
    const std::string_view escaped = fileName.substr(prefix.size(), fileName.size() - prefix.size() - 5);
    std::string name;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '%') {
            name += escaped[i];
            continue;
        }
        // An escape cut short by the end of the name, or with a bad digit, rejects the name
        // instead of being kept as text.
        if (i + 2 >= escaped.size() || HexDigit(escaped[i + 1]) < 0 || HexDigit(escaped[i + 2]) < 0)
            return std::nullopt;
        // For example, %20 gives 2 * 16 + 0 = 32, a space.
        name += char(HexDigit(escaped[i + 1]) * 16 + HexDigit(escaped[i + 2]));
        i += 2;
    }
    return name;
}

bool IsProcessNameInAnyCase(std::string_view name) {
    for (const char* process : kProcessChannelNames)
        if (EqualsIgnoringCase(name, process)) return true;
    return false;
}

// The index counts all spots, not just the clashing ones: "yellow" as the third spot gives
// plate(yellow2).tif. The name is tested before escaping, and the index follows the escaped text.
std::string SpotPlateFileName(const std::string& plateName, size_t spotIndex) {
    std::string escaped = EscapePlateInkName(plateName);
    if (IsProcessNameInAnyCase(plateName)) escaped += std::to_string(spotIndex);
    return std::string(kPlateBase) + "(" + escaped + ").tif";
}

PagePlates MatchPlates(const std::string& directory, const std::vector<PdfInk>& inks,
                       const std::vector<SeparationColor>& ghostscriptSpots, const std::string& culprit, int page) {
    const std::string where = culprit + ": page " + std::to_string(page) + ": ";
    const std::filesystem::path folder(directory);
    PagePlates plates;
    for (size_t i = 0; i < kProcessChannelCount; ++i) {
        plates.process[i] = (folder / (std::string(kPlateBase) + "(" + kProcessChannelNames[i] + ").tif")).string();
        if (!IsRegularFile(plates.process[i]))
            throw RunError(where + "Ghostscript wrote no " + kProcessChannelNames[i] + " plate");
    }
    for (size_t index = 0; index < ghostscriptSpots.size(); ++index) {
        const SeparationColor& spot = ghostscriptSpots[index];
        // Stays null when the page reader found no such ink; the plate is then kept under
        // Ghostscript's own name. The pointer leads into the caller's `inks`, which must outlive
        // the result unchanged.
        const PdfInk* ink = nullptr;
        for (const PdfInk& candidate : inks)
            if (!candidate.process && candidate.plateName == spot.name) ink = &candidate;
        SpotPlate plate{ink ? ink->name : spot.name, (folder / SpotPlateFileName(spot.name, index)).string(), spot.cmyk,
                        ink};
        if (!IsRegularFile(plate.path))
            throw RunError(where + "Ghostscript wrote no plate for the ink " + QuotedSpotName(plate.name) +
                           "; the proof would miss it");
        plates.spots.push_back(std::move(plate));
    }
    // Every spot the page paints must have come out as a plate: Ghostscript drops some
    // definitions without a word.
    for (const PdfInk& ink : inks) {
        if (ink.process) continue;
        bool found = false;
        // Compares addresses, not names: the plate must have been matched to this very element of
        // `inks`.
        for (const SpotPlate& plate : plates.spots) found = found || plate.ink == &ink;
        if (!found)
            throw RunError(where + "Ghostscript made no plate for the ink " + QuotedSpotName(ink.name) +
                           " that the page paints; the proof would miss it");
    }
    return plates;
}

namespace {

// The separations reader over the plates, its channels renamed and its errors told as the
// PDF's: a plate's own path lies in the private job directory, which means nothing to a user.
class PlateSource final : public InkSource {
public:
    PlateSource(const PagePlates& plates, const std::string& culprit, int page)
        : where_(culprit + ": page " + std::to_string(page) + ": "),
          directory_(std::filesystem::path(plates.process[0]).parent_path().string() + "/") {
        // Placeholder names keep the reader from taking a spot called "yellow" or "K" for a
        // process ink; the channels get the inks' own names below.
        std::vector<SeparationArgument> files;
        for (size_t i = 0; i < kProcessChannelCount; ++i) files.push_back({kProcessChannelNames[i], plates.process[i]});
        for (size_t i = 0; i < plates.spots.size(); ++i)
            files.push_back({"\x01spot " + std::to_string(i), plates.spots[i].path});
        // Relabelled already needs where_ and directory_ here, so both are set in the initialiser
        // list.
        Relabelled([&] { plates_ = OpenSeparations(files); });
        name_ = culprit;
        channels_ = plates_->Channels();
        // Relies on channels coming back in the order of `files`. With four process plates,
        // channel 5 takes the name of spots[1].
        for (size_t i = 0; i < channels_.size(); ++i) {
            channels_[i].name = i < kProcessChannelCount ? kProcessChannelNames[i] : plates.spots[i - kProcessChannelCount].name;
            channels_[i].source = culprit;
        }
    }

    const std::string& Name() const override { return name_; }
    uint32_t Width() const override { return plates_->Width(); }
    uint32_t Height() const override { return plates_->Height(); }
    uint32_t BitsPerSample() const override { return plates_->BitsPerSample(); }
    const std::vector<ImageChannel>& Channels() const override { return channels_; }
    void ReadRows(uint32_t firstRow, uint32_t rows, InkRows& band) override {
        Relabelled([&] { plates_->ReadRows(firstRow, rows, band); });
    }

private:
    // Runs a step of the inner reader and rethrows its ToolError with the culprit and page in
    // front; other exceptions pass unchanged. A reason starting "<job directory>/plate(Cyan).tif"
    // is cut to start at "plate(Cyan).tif".
    template <class Step>
    void Relabelled(const Step& step) {
        try {
            step();
        } catch (const ToolError& error) {
            std::string reason = error.what();
            if (reason.starts_with(directory_)) reason = reason.substr(directory_.size());
            throw RunError(where_ + "a plate Ghostscript wrote cannot be read (" + reason + ")");
        }
    }

    std::string where_;
    // Ends in a slash, so that cutting it off leaves a bare file name.
    std::string directory_;
    std::string name_;
    std::unique_ptr<InkSource> plates_;
    std::vector<ImageChannel> channels_;
};

}  // namespace

// Opens the plates at once, so an unreadable one can fail here, before any band is read. The
// source copies the names it needs and keeps no reference to `plates`.
std::unique_ptr<InkSource> OpenPlates(const PagePlates& plates, const std::string& culprit, int page) {
    return std::make_unique<PlateSource>(plates, culprit, page);
}

}  // namespace tavproof
