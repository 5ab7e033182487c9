// Fuzzes the tool's TIFF reading. The input's first byte chooses the reader (one separated
// CMYK file with spot channels, or grayscale separation files); the rest is the file. A file
// is either rejected with a ToolError or gives an image whose every described sample lies in
// memory the image owns: each one is read here, so AddressSanitizer sees any that does not.
//
// The tool accepts images of up to 16 GiB, and sizes its buffers from the header before any
// pixel data is read, so a few header bytes can ask for gigabytes. Files whose header asks
// for more than kMaxDeclaredBytes are skipped: they would only measure the machine's memory.
#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "channel_image.h"
#include "cli_options.h"
#include "tiff_file.h"
#include "tiff_input.h"
#include "tool_error.h"

namespace {

constexpr uint64_t kMaxDeclaredBytes = uint64_t(64) << 20;

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "TIFF input fuzzer: %s\n", what);
    std::abort();
}

// The input as a file that lives in memory, reachable by a path.
class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size) : fd_(memfd_create("tiff-input", MFD_CLOEXEC)) {
        Require(fd_ >= 0, "memfd_create failed");
        for (size_t done = 0; done < size;) {
            const ssize_t wrote = write(fd_, data + done, size - done);
            Require(wrote > 0, "writing the memory file failed");
            done += size_t(wrote);
        }
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

// The most memory the header of the file's first image makes the readers ask for at once:
// the raster (widened to 16 bits and six channels for the separation reader), and one tile
// or strip row. Unreadable headers ask for nothing; the readers reject them themselves.
uint64_t DeclaredBytes(const std::string& path) {
    tavproof::TiffFile::InstallHandlers();  // libtiff's complaints go where the tool's go
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) return 0;
    uint32_t width = 0, height = 0;
    uint16_t samples = 1, bits = 8;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    const uint64_t raster = uint64_t(width) * height * std::max<uint64_t>(samples, 6) * std::max<uint64_t>(bits / 8, 2);
    const uint64_t piece = TIFFIsTiled(tiff) ? uint64_t(TIFFTileSize64(tiff)) : uint64_t(TIFFScanlineSize64(tiff));
    TIFFClose(tiff);
    tavproof::TiffFile::TakeLastError();
    return std::max(raster, piece);
}

// Reads every sample that the image describes.
void TouchEverySample(const tavproof::ChannelImage& image) {
    Require(image.Channels().size() >= tavproof::kProcessChannelCount, "an image without its process channels");
    Require(image.BitsPerSample() == 8 || image.BitsPerSample() == 16, "samples neither 8 nor 16 bits");
    unsigned sum = 0;
    for (const tavproof::ImageChannel& channel : image.Channels()) {
        Require(channel.origin != nullptr, "a channel without samples");
        for (uint32_t row = 0; row < image.Height(); ++row) {
            const uint8_t* sample = channel.origin + size_t(row) * channel.rowStride;
            for (uint32_t x = 0; x < image.Width(); ++x, sample += channel.pixelStride)
                for (uint32_t byte = 0; byte < image.BytesPerSample(); ++byte) sum += sample[byte];
        }
    }
    volatile unsigned sink = sum;
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool separations = (data[0] & 1) != 0;
    const MemoryFile file(data + 1, size - 1);
    if (DeclaredBytes(file.Path()) > kMaxDeclaredBytes) return 0;
    try {
        if (separations) {
            // The same file as a process ink and as a spot ink: the readers must agree on its size.
            const std::vector<tavproof::SeparationArgument> files = {{"Cyan", file.Path()}, {"Spot", file.Path()}};
            TouchEverySample(tavproof::ReadSeparations(files));
        } else {
            TouchEverySample(tavproof::ReadSeparatedTiff(file.Path()));
        }
        if (std::getenv("TAV_FUZZ_TRACE")) std::fprintf(stderr, "read\n");
    } catch (const tavproof::ToolError& error) {
        // Rejected with a message naming the file: what the tool reports to the user.
        if (std::getenv("TAV_FUZZ_TRACE")) std::fprintf(stderr, "rejected: %s\n", error.what());
    }
    return 0;
}
