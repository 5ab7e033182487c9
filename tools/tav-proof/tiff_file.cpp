#include "tiff_file.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "input_file.h"
#include "tool_error.h"

namespace tavproof {

namespace {

thread_local std::string lastTiffError;

// libtiff's texts may span lines; a report is one line, so every run of white space
// becomes one blank.
std::string OneLine(const char* text) {
    std::string line;
    for (const char* c = text; *c; ++c) {
        const bool blank = std::isspace(static_cast<unsigned char>(*c)) || std::iscntrl(static_cast<unsigned char>(*c));
        if (!blank) line += *c;
        else if (!line.empty() && line.back() != ' ') line += ' ';
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

void CaptureError(const char*, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    lastTiffError = OneLine(text);
}

void IgnoreWarning(const char*, const char*, va_list) {}

}  // namespace

void TiffFile::InstallHandlers() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        TIFFSetErrorHandler(CaptureError);
        TIFFSetWarningHandler(IgnoreWarning);
    });
}

std::string TiffFile::TakeLastError() { return std::exchange(lastTiffError, std::string()); }

TiffFile::TiffFile(const std::string& path) : path_(path) {
    InstallHandlers();
    TakeLastError();
    InputFile input(path, "a TIFF file");
    OpenDescriptor(input.Release());
}

TiffFile::TiffFile(const std::string& path, int fd) : path_(path) {
    InstallHandlers();
    TakeLastError();
    OpenDescriptor(fd);
}

std::unique_ptr<TiffFile> TiffFile::OpenAgain() const {
    // The same regular file, opened anew: its own offset and status, nothing to check again.
    const std::string self = "/proc/self/fd/" + std::to_string(TIFFFileno(tiff_));
    const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw RunError(path_ + ": cannot open again: " + std::strerror(errno));
    return std::unique_ptr<TiffFile>(new TiffFile(path_, fd));
}

void TiffFile::OpenDescriptor(int fd) {
    char magic[4] = {};
    const ssize_t got = ::pread(fd, magic, sizeof magic, 0);
    if (got < 0) {
        const int error = errno;
        ::close(fd);
        throw RunError(path_ + ": cannot read: " + std::strerror(error));
    }
    const bool tiffMagic = got == 4 && ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M'));
    if (!tiffMagic) {
        ::close(fd);
        throw RunError(path_ + ": not a TIFF file");
    }
    // "m": read, not mapped: a mapped file counts in full in the resident memory it touches.
    tiff_ = TIFFFdOpen(fd, path_.c_str(), "rm");
    if (!tiff_) {
        ::close(fd);  // TIFFFdOpen closes nothing when it fails
        Fail("not a readable TIFF file");
    }
}

TiffFile::~TiffFile() {
    if (tiff_) TIFFClose(tiff_);  // closes the descriptor too
}

void TiffFile::Fail(const std::string& what) const {
    const std::string detail = TakeLastError();
    throw RunError(path_ + ": " + what + (detail.empty() ? "" : " (" + detail + ")"));
}

}  // namespace tavproof
