/*
 * Turns per-channel sample arrays into a TIFF through libtiff. The tags are set before the first
 * pixel is written, since libtiff works out row, strip and tile sizes from them. The samples then
 * become byte planes, one interleaved plane for the contiguous layout or one per channel for the
 * planar one, and each plane goes out as scanlines or as padded tiles. A refused write stops the
 * rest, and the file is closed either way.
 */
#include "test_tiff.h"

#include <tiffio.h>

#include <cstring>

namespace tavprooftest {

namespace {

// `index` counts samples, not bytes, so 16-bit sample 5 starts at byte 10, in the machine's own
// byte order, which is what libtiff expects from its caller.
void Store(std::vector<uint8_t>& bytes, size_t index, uint16_t bits, uint16_t value) {
    if (bits == 8) {
        bytes[index] = uint8_t(value);
    } else {
        std::memcpy(bytes.data() + index * 2, &value, 2);
    }
}

// The bytes of one storage plane: all channels interleaved, or channel `only` alone.
std::vector<uint8_t> PlaneBytes(const TestTiff& tiff, int only) {
    const size_t channels = only >= 0 ? 1 : tiff.channels.size();
    std::vector<uint8_t> bytes(size_t(tiff.width) * tiff.height * channels * (tiff.bits / 8));
    for (size_t pixel = 0; pixel < size_t(tiff.width) * tiff.height; ++pixel)
        for (size_t c = 0; c < channels; ++c)
            Store(bytes, pixel * channels + c, tiff.bits, tiff.channels[only >= 0 ? size_t(only) : c][pixel]);
    return bytes;
}

bool WritePlane(TIFF* out, const TestTiff& tiff, const std::vector<uint8_t>& plane, uint16_t sample, size_t pixelBytes) {
    const size_t rowBytes = tiff.width * pixelBytes;
    if (!tiff.tiled) {
        for (uint32_t y = 0; y < tiff.height; ++y)
            if (TIFFWriteScanline(out, const_cast<uint8_t*>(plane.data() + y * rowBytes), y, sample) != 1) return false;
        return true;
    }
    constexpr uint32_t kTile = 16;
    std::vector<uint8_t> tile(kTile * kTile * pixelBytes);
    for (uint32_t ty = 0; ty < tiff.height; ty += kTile)
        for (uint32_t tx = 0; tx < tiff.width; tx += kTile) {
            // Edge tiles are only partly covered by the image, so clearing keeps the previous
            // tile's pixels out of the padding. For 37 x 21 pixels the tile at (32, 16) gets 5
            // rows of 5 pixels.
            std::fill(tile.begin(), tile.end(), 0);
            for (uint32_t y = ty; y < std::min(ty + kTile, tiff.height); ++y)
                std::memcpy(tile.data() + (y - ty) * kTile * pixelBytes, plane.data() + y * rowBytes + tx * pixelBytes,
                            (std::min(tx + kTile, tiff.width) - tx) * pixelBytes);
            if (TIFFWriteTile(out, tile.data(), tx, ty, 0, sample) < 0) return false;
        }
    return true;
}

}  // namespace

bool WriteTestTiff(const std::string& path, const TestTiff& tiff) {
    TIFF* out = TIFFOpen(path.c_str(), "w");
    if (!out) return false;
    const uint16_t samples = uint16_t(tiff.channels.size());
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, tiff.width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, tiff.height);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, tiff.bits);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, tiff.photometric);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, tiff.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    if (!tiff.extraSamples.empty())
        TIFFSetField(out, TIFFTAG_EXTRASAMPLES, uint16_t(tiff.extraSamples.size()), tiff.extraSamples.data());
    if (tiff.inkSet) TIFFSetField(out, TIFFTAG_INKSET, *tiff.inkSet);
    if (tiff.inkNames) {
        std::string joined;
        for (const std::string& name : *tiff.inkNames) joined += name + '\0';
        // Each name keeps its closing NUL, so the length has to be passed along: `c_str()` alone
        // would appear to end after the first name.
        TIFFSetField(out, TIFFTAG_INKNAMES, int(joined.size()), joined.c_str());
    }
    if (tiff.tiled) {
        // Must match `kTile` in WritePlane, which cuts the plane into blocks of that size.
        TIFFSetField(out, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(out, TIFFTAG_TILELENGTH, 16);
    } else {
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 7);
    }
    bool ok = true;
    const size_t sampleBytes = tiff.bits / 8;
    if (tiff.planar) {
        for (uint16_t s = 0; s < samples && ok; ++s) ok = WritePlane(out, tiff, PlaneBytes(tiff, s), s, sampleBytes);
    } else {
        ok = WritePlane(out, tiff, PlaneBytes(tiff, -1), 0, sampleBytes * samples);
    }
    TIFFClose(out);
    return ok;
}

}  // namespace tavprooftest
