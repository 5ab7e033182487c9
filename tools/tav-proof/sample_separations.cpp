/*
 * Draws six small ink pictures from formulas and writes each as a single-channel TIFF, then adds a
 * text file defining the two spot inks. Each picture is a function from pixel to coverage, which
 * one writer samples, scales to 8 bits and stores in either polarity. The first failure throws and
 * ends the run, leaving the files finished before it in place.
 */
#include "sample_separations.h"

#include <tiffio.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tiff_file.h"
#include "tool_error.h"

namespace tavproof {

namespace {

// The shapes below are placed in pixels of this size, so a change here moves the ramps' ends but
// not the discs and boxes.
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 200;

// Ink coverage 0..1 of one separation at a pixel.
using Coverage = std::function<double(double x, double y)>;

// Hard-edged, with the rim included: full ink up to distance r, none beyond.
double Disc(double x, double y, double cx, double cy, double r) { return std::hypot(x - cx, y - cy) <= r ? 1.0 : 0.0; }

// Writes one 8-bit separation; MINISWHITE stores ink as is, MINISBLACK stores it as a gray
// picture in which black is ink (both kinds occur in RIP output).
void WriteSeparation(const std::string& path, const Coverage& coverage, bool blackIsInk) {
    TiffFile::InstallHandlers();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) throw RunError(path + ": cannot write (" + TiffFile::TakeLastError() + ")");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, blackIsInk ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // 200 rows make 12 full strips and a last one of 8 rows.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint8_t> row(kWidth);
    bool written = true;
    for (uint32_t y = 0; y < kHeight && written; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            // Half coverage is 127.5 and rounds up to 128. Clamping first keeps a formula that
            // strays outside 0..1 from wrapping around in the byte.
            const uint8_t ink = uint8_t(std::lround(std::clamp(coverage(x, y), 0.0, 1.0) * 255));
            // With black as ink, full coverage 255 is stored as 0 and bare paper as 255.
            row[x] = blackIsInk ? uint8_t(255 - ink) : ink;
        }
        written = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
    }
    TIFFClose(tiff);
    // Checked only after the file is closed, so that the partial picture can be removed before the
    // error is thrown.
    if (!written) {
        std::filesystem::remove(path);
        throw RunError(path + ": cannot write (" + TiffFile::TakeLastError() + ")");
    }
}

}  // namespace

std::vector<std::string> WriteSampleSeparations(const std::string& directory) {
    std::error_code error;
    // A directory that already exists is no error here.
    std::filesystem::create_directories(directory, error);
    if (error) throw RunError(directory + ": cannot make the directory: " + error.message());
    const auto path = [&](const char* name) { return (std::filesystem::path(directory) / name).string(); };

    struct Separation {
        const char* file;
        Coverage coverage;
        bool blackIsInk;
    };
    // The shapes overlap so that inks print over each other. At (205, 100) Warm Red is 1.0, Deep
    // Blue 0.7 and magenta 100/199, about 0.5. Only Warm Red is stored with black as ink, so both
    // polarities occur in the set.
    const Separation separations[] = {
        {"cyan.tif", [](double x, double y) { return y < 100 ? x / (kWidth - 1) : 0.0; }, false},
        {"magenta.tif", [](double x, double y) { return x >= 160 ? y / (kHeight - 1) : 0.0; }, false},
        {"yellow.tif", [](double x, double y) { return Disc(x, y, 80, 130, 55) * 0.8; }, false},
        {"black.tif", [](double x, double y) { return (y >= 180 && y < 192) ? 1.0 : (x >= 20 && x < 60 && y < 40) * 0.5; },
         false},
        {"warm-red.tif", [](double x, double y) { return Disc(x, y, 150, 100, 60); }, true},
        {"deep-blue.tif", [](double x, double y) { return (x >= 200 && x < 300 && y >= 60 && y < 150) ? 0.7 : 0.0; },
         false},
    };
    std::vector<std::string> written;
    for (const Separation& separation : separations) {
        WriteSeparation(path(separation.file), separation.coverage, separation.blackIsInk);
        written.push_back(path(separation.file));
    }
    const std::string inks = path("inks.txt");
    std::ofstream file(inks);
    file << "# Spot inks of the sample separations: NAME=SPACE:V1,V2,...[@SOLIDITY]\n"
            "Warm Red=lab:48,68,48\n"
            "Deep Blue=lab:25,20,-60@0.3\n";
    // Closing flushes the text, so the test after it catches a failed open, write or flush alike.
    file.close();
    if (!file) throw RunError(inks + ": cannot write");
    written.push_back(inks);
    return written;
}

}  // namespace tavproof
