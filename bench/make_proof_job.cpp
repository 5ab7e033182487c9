// Writes the large job of the end-to-end figures: a CMYK TIFF with two spot channels
// ("Warm Red", "Deep Blue"), 8 bits, contiguous, uncompressed, in strips of 16 rows.
// Content "random" gives every sample a pseudo-random value (the hardest case for the
// transform's caches and for deflate); "smooth" gives ramps and blocks, as artwork has.
//   tav_bench_make_job FILE WIDTH HEIGHT random|smooth
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s FILE WIDTH HEIGHT random|smooth\n", argv[0]);
        return 2;
    }
    const uint32_t width = uint32_t(std::strtoul(argv[2], nullptr, 10));
    const uint32_t height = uint32_t(std::strtoul(argv[3], nullptr, 10));
    const bool random = std::strcmp(argv[4], "random") == 0;
    constexpr uint16_t kChannels = 6;
    constexpr uint32_t kRowsPerStrip = 16;
    TIFF* tiff = TIFFOpen(argv[1], "w8");  // BigTIFF: the file passes 4 GiB from 27,000 pixels a side
    if (!tiff) return 1;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, kChannels);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
    const uint16_t extra[2] = {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 2, extra);
    const std::string names = std::string("Cyan") + '\0' + "Magenta" + '\0' + "Yellow" + '\0' + "Black" + '\0' +
                              "Warm Red" + '\0' + "Deep Blue" + '\0';
    TIFFSetField(tiff, TIFFTAG_INKNAMES, int(names.size()), names.c_str());

    std::vector<uint8_t> strip(size_t(width) * kChannels * kRowsPerStrip);
    uint64_t state = 0x9e3779b97f4a7c15ull;
    for (uint32_t top = 0, index = 0; top < height; top += kRowsPerStrip, ++index) {
        const uint32_t rows = std::min(kRowsPerStrip, height - top);
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < width; ++x)
                for (uint32_t c = 0; c < kChannels; ++c) {
                    uint8_t& sample = strip[(size_t(y) * width + x) * kChannels + c];
                    if (random) {
                        state ^= state << 13;
                        state ^= state >> 7;
                        state ^= state << 17;
                        sample = uint8_t(state >> 56);
                    } else {
                        const uint32_t row = top + y;
                        sample = c < 4 ? uint8_t((x * (c + 1) / 40 + row / 50) & 0xff)
                                       : ((x / 500 + row / 500 + c) % 3 == 0 ? uint8_t(row * 255 / height) : 0);
                    }
                }
        if (TIFFWriteEncodedStrip(tiff, index, strip.data(), tmsize_t(size_t(width) * kChannels * rows)) < 0) {
            TIFFClose(tiff);
            return 1;
        }
    }
    TIFFClose(tiff);
    return 0;
}
