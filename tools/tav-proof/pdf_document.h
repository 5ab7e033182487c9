// A PDF job as the proof needs it, read with libqpdf: its pages and their boxes, the CMYK
// output intent, the inks each page paints with their definitions from the file, and a
// private prepared copy that Ghostscript renders (decrypted, with the definitions that
// Ghostscript would drop repaired, and over-long spot names renamed to short aliases).
//
// Every PDF is hostile: failures are ToolErrors (exit 1) whose message is one line
// "FILE: reason"; stream data, nesting and object cycles are bounded. The methods of one
// document serialise on a lock of their own (libqpdf is not thread-safe), so pages running
// side by side may share a document.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ink_definition.h"

namespace tavproof {

enum class PdfPageBox { Media, Crop, Trim, Bleed };

// A rectangle in PDF points (1/72 inch), user units applied; left < right, bottom < top.
struct PdfRect {
    double left = 0, bottom = 0, right = 0, top = 0;
    double Width() const { return right - left; }
    double Height() const { return top - bottom; }
};

struct PdfPageGeometry {
    // The chosen box with the PDF rules: crop defaults to media, trim and bleed to crop,
    // each clipped to the media box (and trim/bleed to the crop box).
    PdfRect box;
    // /Rotate normalised to 0, 90, 180 or 270 (clockwise).
    int rotation = 0;
    // The rendered size in pixels at `dpi`, rotation applied (width and height swap at 90/270),
    // each side rounded to the nearest pixel as Ghostscript does (0 for a side under half a
    // pixel), at most 2^31.
    uint64_t PixelWidth(double dpi) const;
    uint64_t PixelHeight(double dpi) const;
};

// One colorant a page's content selects (through a Separation or DeviceN space).
struct PdfInk {
    std::string name;       // the name's bytes as the file has them
    std::string plateName;  // the name Ghostscript sees in the prepared copy: `name`, or its alias
    bool process = false;   // Cyan, Magenta, Yellow or Black (exact case): a process plate
    std::string alternate;  // what the file gives as its alternate: "Lab", "DeviceCMYK", "ICCBased", ...
    // The colour at full tint from the file, in InkDefinition units (name = `name`, solidity 0,
    // source "the PDF");
    // empty when the file's definition cannot be evaluated (use Ghostscript's CMYK equivalent).
    std::optional<InkDefinition> definition;
    std::string noDefinitionReason;  // why `definition` is empty, one phrase
};

// What WritePreparedCopy did to the copy.
struct PdfPreparedCopy {
    std::vector<std::pair<std::string, std::string>> aliases;  // alias -> original name
    std::vector<std::string> repairs;                          // one line each, for the user
};

// Longest plate-file ink name (after %XX escaping) kept as it is in the prepared copy; longer
// names get an alias. Ghostscript names plates `base(NAME).tif`: with a base of at most 48
// bytes the file name stays within 255 bytes.
constexpr size_t kMaxPlateInkNameBytes = 200;

// The plate-file form of an ink name: %XX (upper-case hex) for %, /, \, : and bytes >= 127.
std::string EscapePlateInkName(const std::string& name);

class PdfDocument {
public:
    // Opens the file (a regular file only, opened without blocking); throws ToolError:
    // "PATH: not a PDF file", "PATH: a PostScript file, not a PDF", "PATH: damaged PDF (...)",
    // "PATH: encrypted; it needs a password to open", ... An owner-only password opens.
    static PdfDocument Open(const std::string& path);
    // The same from bytes in memory (tests, fuzzer); `name` stands for the file in messages.
    static PdfDocument OpenBytes(const std::string& name, std::string bytes);

    PdfDocument(PdfDocument&&) noexcept;
    PdfDocument& operator=(PdfDocument&&) noexcept;
    ~PdfDocument();

    const std::string& Name() const;
    int PageCount() const;
    // `page` is 1-based; throws ToolError for a page the file does not have.
    PdfPageGeometry PageGeometry(int page, PdfPageBox box) const;
    // The ICC profile of the first /GTS_PDFX output intent with a CMYK profile (N 4), if any.
    std::optional<std::vector<uint8_t>> CmykOutputIntentProfile() const;
    // What qpdf had to repair while reading (one line each; empty for a sound file).
    std::vector<std::string> Warnings() const;

    // The inks the page paints, in the order its content first selects them (the page's
    // content, then annotation appearances that print), each name once; /All and /None
    // are left out, and so is what only a soft mask or an uncoloured (d1) glyph selects,
    // since neither paints. Process colorants are listed with `process` set.
    std::vector<PdfInk> PageInks(int page) const;

    // Writes the copy for Ghostscript to `path` (created 0600, replaced if present):
    // decrypted, Lab spaces without /Range given the default, type 4 programs rewritten
    // without exponents, over-long names aliased. Throws ToolError.
    PdfPreparedCopy WritePreparedCopy(const std::string& path) const;

private:
    struct State;
    explicit PdfDocument(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tavproof
