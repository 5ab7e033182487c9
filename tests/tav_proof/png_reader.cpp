/*
 * Decodes a PNG file through libpng into plain pixels and the embedded ICC profile. ReadPng owns
 * the file, the picture and the row pointers, and Decode fills them. Errors inside libpng jump
 * back into Decode, which frees the libpng structs and returns false, and ReadPng then closes the
 * file and returns nothing.
 */
#include "png_reader.h"

#include <png.h>

#include <cstdio>

namespace tavprooftest {

namespace {

// libpng requires that an error handler does not return, so this one jumps to the setjmp in
// Decode.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// The vectors belong to the caller, because a longjmp that skips a destructor is undefined.
bool Decode(FILE* file, PngPicture* picture, std::vector<png_bytep>* rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    if (png_get_bit_depth(png, info) != 8 || (colourType != PNG_COLOR_TYPE_GRAY && colourType != PNG_COLOR_TYPE_RGB))
        png_longjmp(png, 1);
    picture->width = png_get_image_width(png, info);
    picture->height = png_get_image_height(png, info);
    picture->channels = colourType == PNG_COLOR_TYPE_GRAY ? 1 : 3;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileSize) == PNG_INFO_iCCP)
        picture->iccProfile.assign(profile, profile + profileSize);
    // The pixels get their final size before the row pointers are taken, since a later resize
    // could move them.
    picture->pixels.resize(size_t(picture->width) * picture->height * picture->channels);
    rows->resize(picture->height);
    for (uint32_t y = 0; y < picture->height; ++y)
        (*rows)[y] = picture->pixels.data() + size_t(y) * picture->width * picture->channels;
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

std::optional<PngPicture> ReadPng(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    PngPicture picture;
    std::vector<png_bytep> rows;
    const bool ok = Decode(file, &picture, &rows);
    std::fclose(file);
    if (!ok) return std::nullopt;
    return picture;
}

}  // namespace tavprooftest
