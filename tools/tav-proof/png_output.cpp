#include "png_output.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tool_error.h"

namespace tavproof {

namespace {

// Where libpng's bytes and its error callback's message go. The bytes are gathered into
// blocks so that the many small writes libpng makes (chunk headers, CRCs) are few system calls.
struct PngWriteSink {
    int fd = -1;
    uint8_t* buffer = nullptr;
    size_t capacity = 0;
    size_t used = 0;
    int writeError = 0;  // the error number of a failed write
    char message[256] = {};
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngWriteSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

bool FlushSink(PngWriteSink* sink) {
    if (sink->used == 0) return true;
    sink->writeError = WriteFully(sink->fd, sink->buffer, sink->used);
    sink->used = 0;
    return sink->writeError == 0;
}

void OnPngWrite(png_structp png, png_bytep data, size_t length) {
    auto* sink = static_cast<PngWriteSink*>(png_get_io_ptr(png));
    while (length > 0) {
        if (sink->used == sink->capacity && !FlushSink(sink)) png_error(png, "write failed");
        const size_t piece = std::min(length, sink->capacity - sink->used);
        std::memcpy(sink->buffer + sink->used, data, piece);
        sink->used += piece;
        data += piece;
        length -= piece;
    }
}

void OnPngFlush(png_structp) {}

// Encodes into the sink. Only plain data lives in this frame across setjmp; the row
// pointers and the sink belong to the caller. Answers false with the sink filled.
bool EncodePng(const OutputImage& image, const IccBytes& profile, const char* profileName, png_bytep const* rows,
               PngWriteSink* sink) {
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
    png_set_write_fn(png, sink, OnPngWrite, OnPngFlush);
    png_set_IHDR(png, info, image.width, image.height, 8, image.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!profile.empty())
        png_set_iCCP(png, info, profileName, PNG_COMPRESSION_TYPE_BASE, profile.data(), png_uint_32(profile.size()));
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return FlushSink(sink);
}

}  // namespace

void WritePng(OutputTarget& target, const OutputImage& image, const IccBytes& profile,
              const std::string& profileName) {
    std::vector<png_bytep> rows(image.height);
    for (uint32_t y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(image.pixels.data() + y * image.RowBytes());
    std::vector<uint8_t> buffer(size_t(1) << 16);
    PngWriteSink sink;
    sink.fd = target.Open();
    sink.buffer = buffer.data();
    sink.capacity = buffer.size();
    if (!EncodePng(image, profile, profileName.c_str(), rows.data(), &sink)) {
        if (sink.writeError) target.FailWrite(sink.writeError);
        throw RunError(target.Path() + ": cannot encode the PNG: " + sink.message);
    }
}

}  // namespace tavproof
