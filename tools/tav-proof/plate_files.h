// The plates Ghostscript writes for one page, matched to the inks the page paints and read
// as the proof's ink image. Plates are named base(NAME).tif with %XX escapes; a spot whose
// name is a process ink's in another case ("yellow") gets its index among the spots appended
// ("yellow1"). Names from the file are exact bytes: a spot may be called "K" or "Cyan ".
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel_image.h"
#include "ghostscript_run.h"
#include "ink_source.h"
#include "pdf_document.h"

namespace tavproof {

// The base of every plate file in a page's plate directory.
constexpr const char* kPlateBase = "plate";

// The ink name of a plate file name "base(NAME).tif" with its %XX escapes decoded, or
// nothing when the file is no plate of that base (the composite "base.tif" is none).
std::optional<std::string> DecodePlateFileName(std::string_view fileName, std::string_view base);

// True for names Ghostscript takes for a process ink whatever their case.
bool IsProcessNameInAnyCase(std::string_view name);

// The file Ghostscript writes for the spot at `spotIndex` (0-based, in its plate order).
std::string SpotPlateFileName(const std::string& plateName, size_t spotIndex);

// One spot plate of the page, in the order Ghostscript made the plates (the proof order).
struct SpotPlate {
    std::string name;       // the ink's name in the user's file, byte for byte
    std::string path;       // the plate file
    std::array<double, 4> ghostscriptCmyk{};  // Ghostscript's CMYK equivalent, 0..1
    const PdfInk* ink = nullptr;  // the file's ink, when the file reader found it
};

struct PagePlates {
    std::array<std::string, 4> process;  // Cyan, Magenta, Yellow, Black plate files
    std::vector<SpotPlate> spots;
};

// Matches the plates in `directory` to the inks the page paints. Throws a RunError naming
// `culprit` and the page when a painted ink got no plate (never a proof with an ink missing).
PagePlates MatchPlates(const std::string& directory, const std::vector<PdfInk>& inks,
                       const std::vector<SeparationColor>& ghostscriptSpots, const std::string& culprit, int page);

// The plates as the proof's ink source, read band by band: process channels first, then
// the spots in plate order, each channel named by its ink's exact name. A plate that cannot
// be read is a RunError naming `culprit`, the page and the reason.
std::unique_ptr<InkSource> OpenPlates(const PagePlates& plates, const std::string& culprit, int page);

}  // namespace tavproof
