#include "png_output.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tool_error.h"

namespace tavproof {

namespace {

// Where libpng's error callback leaves its message before it jumps back.
struct PngErrorSink {
    char message[256] = {};
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngErrorSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Encodes into an open file. Only plain data lives in this frame across setjmp; the row
// pointers and the error sink belong to the caller. Answers false with the sink filled.
bool EncodePng(FILE* file, const OutputImage& image, const IccBytes& profile, const char* profileName,
               png_bytep const* rows, PngErrorSink* sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, OnPngError, OnPngWarning);
    if (!png) {
        std::snprintf(sink->message, sizeof sink->message, "libpng cannot start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (!sink->message[0]) std::snprintf(sink->message, sizeof sink->message, "libpng failed");
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, image.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!profile.empty())
        png_set_iCCP(png, info, profileName, PNG_COMPRESSION_TYPE_BASE, profile.data(), png_uint_32(profile.size()));
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The permissions a newly created file would get (mkstemp makes 0600).
mode_t CreationMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void WritePng(const std::string& path, const OutputImage& image, const IccBytes& profile,
              const std::string& profileName) {
    const std::filesystem::path target(path);
    const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw RunError(path + ": cannot write: " + std::strerror(errno));
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        throw RunError(path + ": cannot write: " + std::strerror(error));
    }

    std::vector<png_bytep> rows(image.height);
    for (uint32_t y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(image.pixels.data() + y * image.RowBytes());
    PngErrorSink sink;
    std::string failure;
    if (!EncodePng(file, image, profile, profileName.c_str(), rows.data(), &sink))
        failure = std::string("cannot encode the PNG: ") + sink.message;
    else if (std::fflush(file) != 0 || ::fsync(fd) != 0 || ::fchmod(fd, CreationMode()) != 0)
        failure = std::string("cannot write: ") + std::strerror(errno);
    if (std::fclose(file) != 0 && failure.empty()) failure = std::string("cannot write: ") + std::strerror(errno);
    if (failure.empty() && std::rename(temporary.c_str(), path.c_str()) != 0)
        failure = std::string("cannot write: ") + std::strerror(errno);
    if (!failure.empty()) {
        ::unlink(temporary.c_str());
        throw RunError(path + ": " + failure);
    }
}

}  // namespace tavproof
