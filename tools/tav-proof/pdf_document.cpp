/*
 * Opens a PDF through qpdf, answers questions about its pages, inks and output intent, and writes
 * the copy that Ghostscript renders. A document starts from a file or from bytes: the header is
 * checked, the input goes to State::Load, and the loaded state moves into the PdfDocument. Work on
 * the shared QPDF object happens under the state's mutex, and since qpdf resolves objects lazily,
 * reading a page can still raise new warnings, which collect in the state. Preparing the copy
 * edits that same in-memory document, and the alias map lets later ink queries still report the
 * file's own names.
 */
#include "pdf_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/BufferInputSource.hh>
#include <qpdf/FileInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "input_file.h"
#include "pdf_document_state.h"
#include "pdf_inks.h"
#include "pdf_prepare.h"
#include "pdf_stream.h"
#include "tool_error.h"

namespace tavproof {
namespace {

// How far up the page tree an inherited attribute is looked for.
constexpr int kMaxTreeDepth = 64;

// Cuts at the first CR or LF so that an error or warning stays on one line: "bad xref\nat 12"
// becomes "bad xref".
std::string FirstLine(std::string text) {
    const size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    return text;
}

// Refuses what is not a PDF before qpdf sees it: qpdf would try to "recover" any bytes.
void CheckHeader(const std::string& name, std::string_view head) {
    // Leading blanks are skipped for the PostScript test, which runs before the %PDF- search so
    // that a PostScript file mentioning %PDF- early on is still named as PostScript.
    size_t start = 0;
    while (start < head.size() && (head[start] == ' ' || head[start] == '\t' || head[start] == '\r' || head[start] == '\n'))
        ++start;
    if (head.substr(start, 2) == "%!") throw RunError(name + ": a PostScript file, not a PDF");
    // Readers accept the header anywhere in the first kilobyte (after a mail or print-job prefix).
    if (head.substr(0, 1024).find("%PDF-") == std::string_view::npos) throw RunError(name + ": not a PDF file");
}

// Looks for the key on the page, then on its /Parent chain; the nearest non-null value wins, and
// null comes back when there is none. Indirect nodes are remembered so a cycle ends the walk,
// while direct dictionaries, which have no object number to remember, are bounded by the depth
// limit.
QPDFObjectHandle Inherited(QPDFObjectHandle page, const std::string& key) {
    std::set<QPDFObjGen> seen;
    for (int depth = 0; depth < kMaxTreeDepth && page.isDictionary(); ++depth) {
        if (page.isIndirect() && !seen.insert(page.getObjGen()).second) break;
        QPDFObjectHandle value = page.getKey(key);
        if (!value.isNull()) return value;
        page = page.getKey("/Parent");
    }
    return QPDFObjectHandle::newNull();
}

// Accepts four finite numbers naming two opposite corners in either order, so [612 792 0 0] gives
// left 0, bottom 0, right 612, top 792. Anything else, including a box without area, is empty and
// leaves the caller to choose a fallback.
std::optional<PdfRect> Rectangle(QPDFObjectHandle value) {
    if (!value.isArray() || value.getArrayNItems() != 4) return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle item = value.getArrayItem(i);
        if (!item.isNumber()) return std::nullopt;
        v[i] = item.getNumericValue();
        if (!std::isfinite(v[i])) return std::nullopt;
    }
    PdfRect rect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
    if (rect.Width() <= 0 || rect.Height() <= 0) return std::nullopt;
    return rect;
}

// The part of `box` inside `within`; `within` itself when they do not overlap.
PdfRect ClipTo(const PdfRect& box, const PdfRect& within) {
    PdfRect clipped{std::max(box.left, within.left), std::max(box.bottom, within.bottom),
                    std::min(box.right, within.right), std::min(box.top, within.top)};
    // Boxes that are disjoint or only share an edge leave a zero or negative side here.
    if (clipped.Width() <= 0 || clipped.Height() <= 0) return within;
    return clipped;
}

// Rounded to the nearest pixel as Ghostscript sizes its page (a page under half a pixel is 0
// pixels there too); capped at 2^31, far beyond any image the tool takes, so that a product
// of two sides cannot overflow.
uint64_t Pixels(double points, double dpi) {
    constexpr double kCap = double(uint64_t(1) << 31);
    // 612 points at 300 dpi give 2550 pixels; 595.28 points give 2480.33, which rounds to 2480.
    const double pixels = std::floor(points * dpi / 72.0 + 0.5);
    // Written as a negation so that NaN, which fails any comparison, also becomes 0.
    if (!(pixels >= 0)) return 0;
    // The cap is applied while the value is still a double, because converting one beyond the
    // range of uint64_t is undefined.
    return uint64_t(std::min(pixels, kCap));
}

// Reads up to 1024 bytes, looping over short and interrupted reads. pread leaves the file offset
// alone, so the stream later opened on the same descriptor still starts at byte 0. A read error
// yields just the bytes got so far, and the header check then decides.
std::string ReadHead(int fd) {
    std::string head(1024, '\0');
    size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    head.resize(got);
    return head;
}

}  // namespace

uint64_t PdfPageGeometry::PixelWidth(double dpi) const {
    return Pixels(rotation % 180 == 0 ? box.Width() : box.Height(), dpi);
}
uint64_t PdfPageGeometry::PixelHeight(double dpi) const {
    return Pixels(rotation % 180 == 0 ? box.Height() : box.Width(), dpi);
}

// "Spot/1%" becomes "Spot%2F1%25". Escaping the percent sign itself keeps a literal "%2F" in a
// name distinct from an escaped slash.
std::string EscapePlateInkName(const std::string& name) {
    std::string out;
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative, miss the >= 127 test and
        // print as more than two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%' || c == '/' || c == '\\' || c == ':' || byte >= 127) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

PdfDocument::PdfDocument(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The moves and the destructor are defaulted here because unique_ptr needs the complete State to
// delete it, and the public header only declares that type.
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

// Expects name to be set already, since the errors quote it. The page list is fetched inside the
// try because a broken page tree may show up only there.
void PdfDocument::State::Load(std::shared_ptr<InputSource> input) {
    qpdf = std::make_unique<QPDF>();
    qpdf->setSuppressWarnings(true);
    try {
        // An owner-only password opens with the empty user password, as in any viewer.
        qpdf->processInputSource(input, nullptr);
        pages = qpdf->getAllPages();
    } catch (const QPDFExc& error) {
        if (error.getErrorCode() == qpdf_e_password) throw RunError(name + ": encrypted; it needs a password to open");
        throw RunError(name + ": damaged PDF (" + FirstLine(error.getMessageDetail()) + ")");
    } catch (const std::exception& error) {
        throw RunError(name + ": damaged PDF (" + FirstLine(error.what()) + ")");
    }
    if (pages.empty()) throw RunError(name + ": the PDF has no pages");
    TakeWarnings();
}

// getWarnings hands over qpdf's list and clears it, so repeated calls append just what is new.
// Past 20 stored lines the rest of a batch is dropped.
void PdfDocument::State::TakeWarnings() {
    for (const QPDFExc& warning : qpdf->getWarnings()) {
        if (warnings.size() >= 20) break;
        warnings.push_back(FirstLine(warning.getMessageDetail()));
    }
}

// Does not lock: callers already hold the mutex, which is not recursive, so locking here would
// deadlock.
QPDFObjectHandle PdfDocument::State::Page(int page) const {
    if (page < 1 || size_t(page) > pages.size())
        throw RunError(name + ": has no page " + std::to_string(page) + " (it has " + std::to_string(pages.size()) +
                       (pages.size() == 1 ? " page)" : " pages)"));
    return pages[size_t(page) - 1];
}

PdfDocument PdfDocument::Open(const std::string& path) {
    auto state = std::make_unique<State>();
    state->name = path;
    // Opened without blocking; a FIFO, device or directory is refused with what it is.
    InputFile input(path, "a PDF file");
    CheckHeader(path, ReadHead(input.Fd()));
    // Ownership of the descriptor passes from InputFile to the FILE and then to the
    // FileInputSource, whose last argument makes it close the file. Between Release and a
    // successful fdopen nothing owns it, hence the manual close on failure.
    const int fd = input.Release();
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        // Saved first, as close may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw RunError(path + ": cannot open: " + std::strerror(error));
    }
    state->Load(std::make_shared<FileInputSource>(path.c_str(), file, true));
    return PdfDocument(std::move(state));
}

PdfDocument PdfDocument::OpenBytes(const std::string& name, std::string bytes) {
    auto state = std::make_unique<State>();
    state->name = name;
    CheckHeader(name, bytes);
    state->memory = std::make_shared<Buffer>(bytes.size());
    if (!bytes.empty()) std::memcpy(state->memory->getBuffer(), bytes.data(), bytes.size());
    // The false leaves the buffer owned by the state. State declares memory before qpdf, so it is
    // destroyed after the reader that uses it; keep that order.
    state->Load(std::make_shared<BufferInputSource>(name, state->memory.get(), false));
    return PdfDocument(std::move(state));
}

const std::string& PdfDocument::Name() const { return state_->name; }

int PdfDocument::PageCount() const {
    std::lock_guard lock(state_->mutex);
    // The cap keeps the conversion to int from overflowing.
    return int(std::min<size_t>(state_->pages.size(), 1u << 30));
}

PdfPageGeometry PdfDocument::PageGeometry(int pageNumber, PdfPageBox which) const {
    std::lock_guard lock(state_->mutex);
    QPDFObjectHandle page = state_->Page(pageNumber);
    try {
        // A page without a media box is US Letter, as readers and Ghostscript take it; one whose
        // box is there but no rectangle with a size (zero, short, not numbers) Ghostscript
        // cannot render at all, so it is refused here with a reason rather than by its error.
        QPDFObjectHandle mediaBox = Inherited(page, "/MediaBox");
        const std::optional<PdfRect> givenMedia = Rectangle(mediaBox);
        if (!mediaBox.isNull() && !givenMedia)
            throw RunError(state_->name + ": page " + std::to_string(pageNumber) +
                           ": its /MediaBox is no rectangle of four numbers with a width and a height");
        const PdfRect media = givenMedia.value_or(PdfRect{0, 0, 612, 792});
        // A missing, malformed or non-overlapping crop box ends up as the media box; unlike a bad
        // /MediaBox it is not refused.
        const PdfRect crop = ClipTo(Rectangle(Inherited(page, "/CropBox")).value_or(media), media);
        PdfRect box = media;
        switch (which) {
        case PdfPageBox::Media: box = media; break;
        case PdfPageBox::Crop: box = crop; break;
        // Trim and bleed are read from the page itself, as PDF does not let them be inherited.
        case PdfPageBox::Trim: box = ClipTo(Rectangle(page.getKey("/TrimBox")).value_or(crop), crop); break;
        case PdfPageBox::Bleed: box = ClipTo(Rectangle(page.getKey("/BleedBox")).value_or(crop), crop); break;
        }
        QPDFObjectHandle unit = page.getKey("/UserUnit");
        if (unit.isNumber()) {
            const double scale = unit.getNumericValue();
            if (std::isfinite(scale) && scale > 0 && scale <= 75000) {
                // Scaling comes after the clipping, so the boxes were compared in the same
                // unscaled units. A /UserUnit of 2 turns 612 by 792 into 1224 by 1584; a value
                // outside the accepted range leaves the box as it was.
                box.left *= scale, box.bottom *= scale, box.right *= scale, box.top *= scale;
            }
        }
        PdfPageGeometry geometry;
        geometry.box = box;
        QPDFObjectHandle rotate = Inherited(page, "/Rotate");
        if (rotate.isInteger()) {
            const long long degrees = rotate.getIntValue();
            // The remainder keeps the sign of the dividend, so 360 is added before the second one:
            // -90 gives 270, and 450 gives 90. An angle such as 45 is ignored and the rotation
            // stays 0.
            if (degrees % 90 == 0) geometry.rotation = int(((degrees % 360) + 360) % 360);
        }
        state_->TakeWarnings();
        return geometry;
    } catch (const ToolError&) {
        // Already a complete message, so it must not be wrapped as damage by the handler below.
        throw;
    } catch (const std::exception& error) {
        throw RunError(state_->name + ": damaged PDF (" + FirstLine(error.what()) + ")");
    }
}

std::optional<std::vector<uint8_t>> PdfDocument::CmykOutputIntentProfile() const {
    std::lock_guard lock(state_->mutex);
    try {
        QPDFObjectHandle intents = state_->qpdf->getRoot().getKey("/OutputIntents");
        if (!intents.isArray()) return std::nullopt;
        const int count = std::min(intents.getArrayNItems(), 64);
        for (int i = 0; i < count; ++i) {
            QPDFObjectHandle intent = intents.getArrayItem(i);
            if (!intent.isDictionary()) continue;
            QPDFObjectHandle kind = intent.getKey("/S");
            if (!kind.isName() || kind.getName() != "/GTS_PDFX") continue;
            QPDFObjectHandle profile = intent.getKey("/DestOutputProfile");
            if (!profile.isStream()) continue;
            // Limits the profile to 64 MiB. The length test that follows has to precede compare,
            // which throws when its start lies beyond the end of the data.
            const auto data = ReadPdfStream(profile, size_t(64) << 20);
            // The profile's own header decides, not /N: a CMYK output profile says 'CMYK' at byte 16.
            if (!data || data->size() < 128 || data->compare(16, 4, "CMYK") != 0) continue;
            return std::vector<uint8_t>(data->begin(), data->end());
        }
    } catch (const PdfStreamTooLarge&) {
        throw RunError(state_->name + ": the output intent's profile is larger than 64 MiB");
    } catch (const std::exception& error) {
        throw RunError(state_->name + ": damaged PDF (" + FirstLine(error.what()) + ")");
    }
    return std::nullopt;
}

std::vector<std::string> PdfDocument::Warnings() const {
    std::lock_guard lock(state_->mutex);
    state_->TakeWarnings();
    return state_->warnings;
}

std::vector<PdfInk> PdfDocument::PageInks(int page) const {
    std::lock_guard lock(state_->mutex);
    QPDFObjectHandle object = state_->Page(page);
    State& state = *state_;
    auto inks = CollectPageInks(
        state.name, object,
        [&state](const std::string& name) {
            if (!NeedsPlateAlias(name)) return name;
            const std::string alias = PlateAlias(name);
            // emplace keeps an existing entry, so meeting the same long name on another page
            // changes nothing.
            state.aliasToOriginal.emplace(alias, name);
            return alias;
        },
        [&state](const std::string& name) {
            // Once the copy is written the document holds the aliases; the file's names stand.
            const auto found = state.aliasToOriginal.find(name);
            return found == state.aliasToOriginal.end() ? name : found->second;
        });
    state.TakeWarnings();
    return inks;
}

PdfPreparedCopy PdfDocument::WritePreparedCopy(const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    State& state = *state_;
    try {
        // The repairs change the document in memory, so they run once; a later call writes the
        // already repaired document again and returns the same report.
        if (!state.prepared) {
            state.prepared = RepairForGhostscript(*state.qpdf);
            for (const auto& [alias, original] : state.prepared->aliases) state.aliasToOriginal.emplace(alias, original);
        }
    } catch (const std::exception& error) {
        throw RunError(state.name + ": damaged PDF (" + FirstLine(error.what()) + ")");
    }
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw RunError(path + ": " + std::strerror(errno));
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        throw RunError(path + ": " + std::strerror(errno));
    }
    try {
        // The false keeps the writer from closing the file, which is still needed for the flush,
        // sync and close checks below.
        QPDFWriter writer(*state.qpdf, path.c_str(), file, false);
        // Decrypted; streams copied as they are (no decoding, so no expansion), but for the
        // programs that were rewritten.
        writer.setPreserveEncryption(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.write();
    } catch (const std::exception& error) {
        // A partly written copy is removed rather than left for Ghostscript to read.
        std::fclose(file);
        ::unlink(path.c_str());
        throw RunError(state.name + ": cannot write the copy for Ghostscript (" + FirstLine(error.what()) + ")");
    }
    // fflush must come first: fsync covers only what has left the stdio buffer.
    const bool flushed = std::fflush(file) == 0 && ::fsync(fd) == 0;
    const int savedErrno = errno;
    // fclose stands first in the condition so that it runs even after a failed flush; its errno is
    // reported only if the flush succeeded.
    if (std::fclose(file) != 0 || !flushed) {
        ::unlink(path.c_str());
        throw RunError(path + ": " + std::strerror(flushed ? errno : savedErrno));
    }
    state.TakeWarnings();
    return *state.prepared;
}

}  // namespace tavproof
