// Rendering one PDF page into per-ink plates with Ghostscript, run as a separate program.
// Ghostscript is never linked: it runs as a child process with an argument vector, a clean
// environment, standard input from /dev/null, its own process group (so a timeout or an
// interruption kills everything it started) and TMPDIR set to the job's private directory.
// The PDF is never handed over as a file name (names are commands to Ghostscript): the
// PDF interpreter is told to read the file through a PostScript string.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_document.h"

namespace tavproof {

// "media", "crop", "trim", "bleed".
std::optional<PdfPageBox> ParsePageBox(std::string_view keyword);
const char* PageBoxKeyword(PdfPageBox box);

struct GhostscriptJob {
    std::string program;         // absolute path of the gs executable
    std::string pdfPath;         // absolute path of the PDF Ghostscript reads
    int page = 1;                // 1-based
    unsigned resolution = 150;   // dots per inch
    PdfPageBox box = PdfPageBox::Crop;
    std::string processProfile;  // absolute path of the press's CMYK profile
    int intent = 1;              // ICC rendering intent 0..3
    std::string plateDirectory;  // absolute, without '%'; the plates are written here
    std::string temporaryDirectory;  // TMPDIR of the child: the job's private directory
    std::chrono::milliseconds timeout{std::chrono::seconds(300)};
    // Set by another thread when the job is no longer wanted (another page failed): the
    // process is killed within a tenth of a second and the run throws GhostscriptCancelled.
    const std::atomic<bool>* cancelled = nullptr;
};

// Thrown by a run that was cancelled; it carries no message for the user.
struct GhostscriptCancelled {};

// The CMYK equivalent Ghostscript prints for a spot ink (components 0..1).
struct SeparationColor {
    std::string name;  // byte for byte as in the file (after the prepared copy's aliases)
    std::array<double, 4> cmyk{};
};

// What one run told, once it is judged a success.
struct GhostscriptOutcome {
    std::vector<SeparationColor> spots;  // in the order Ghostscript made their plates
    std::optional<std::string> repaired;  // "Ghostscript repaired the file: ..." when it did
};

// The argument vector for a job (without the program itself).
std::vector<std::string> GhostscriptArguments(const GhostscriptJob& job);

// Escapes a path as the body of a PostScript string literal: backslash, parentheses and
// every byte outside printable ASCII as \ddd octal.
std::string PostScriptString(std::string_view text);

// Runs the job. Throws a RunError naming `culprit` (the user's PDF) with one line: the
// program missing or failing, a timeout, a signal, an error printed though the exit code is 0.
GhostscriptOutcome RunGhostscript(const GhostscriptJob& job, const std::string& culprit);

// Judging captured output (also used by the tests): the one line that says why a run failed,
// empty when the output holds no error.
std::string GhostscriptErrorLine(std::string_view out, std::string_view err);
// The "%%SeparationColor: ..." records of stderr, in order. A name may hold quotes and
// newlines, so each record is read from the end of its line.
std::vector<SeparationColor> ParseSeparationColors(std::string_view err);
// The repair summary as one warning line, when Ghostscript printed one.
std::optional<std::string> RepairWarning(std::string_view out, std::string_view err);

// `gs` looked up on PATH, or the given path; throws a RunError when it cannot be run.
std::string FindGhostscript(const std::optional<std::string>& given);

}  // namespace tavproof
