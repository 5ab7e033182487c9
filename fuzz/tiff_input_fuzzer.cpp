// Fuzzes the tool's TIFF reading. The input's first byte chooses the reader (one separated
// CMYK file with spot channels, or grayscale separation files); the rest is the file. A file
// is either rejected with a ToolError or gives a source whose every band holds every sample
// it describes in memory the band owns: each one is read here, band after band and once more
// from the top, so AddressSanitizer sees any that does not.
//
// Nothing is skipped for its size: the readers check the pixel data a header claims against
// the bytes the file holds before they allocate for it, and then hold one band at a time.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "channel_image.h"
#include "cli_options.h"
#include "ink_source.h"
#include "tiff_input.h"
#include "tool_error.h"

namespace {

// Rows a band, few enough that most images take several.
constexpr uint32_t kBandRows = 7;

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

// Reads every sample of every channel of a band.
void TouchEverySample(const tavproof::InkSource& source, const tavproof::InkRows& band, uint32_t rows) {
    Require(band.channels.size() == source.Channels().size(), "a band without every channel");
    const uint32_t bytes = source.BitsPerSample() / 8;
    unsigned sum = 0;
    for (const tavproof::ImageChannel& channel : band.channels) {
        Require(channel.origin != nullptr, "a channel without samples");
        for (uint32_t row = 0; row < rows; ++row) {
            const uint8_t* sample = channel.origin + size_t(row) * channel.rowStride;
            for (uint32_t x = 0; x < source.Width(); ++x, sample += channel.pixelStride)
                for (uint32_t byte = 0; byte < bytes; ++byte) sum += sample[byte];
        }
    }
    volatile unsigned sink = sum;
    (void)sink;
}

void ReadEveryBand(tavproof::InkSource& source) {
    Require(source.Channels().size() >= tavproof::kProcessChannelCount, "a source without its process channels");
    Require(source.BitsPerSample() == 8 || source.BitsPerSample() == 16, "samples neither 8 nor 16 bits");
    tavproof::InkRows band;
    for (uint32_t top = 0; top < source.Height(); top += kBandRows) {
        const uint32_t rows = std::min(kBandRows, source.Height() - top);
        source.ReadRows(top, rows, band);
        TouchEverySample(source, band, rows);
    }
    const uint32_t rows = std::min(kBandRows, source.Height());
    source.ReadRows(0, rows, band);
    TouchEverySample(source, band, rows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool separations = (data[0] & 1) != 0;
    const MemoryFile file(data + 1, size - 1);
    try {
        if (separations) {
            // The same file as a process ink and as a spot ink: the readers must agree on its size.
            const std::vector<tavproof::SeparationArgument> files = {{"Cyan", file.Path()}, {"Spot", file.Path()}};
            ReadEveryBand(*tavproof::OpenSeparations(files));
        } else {
            ReadEveryBand(*tavproof::OpenSeparatedTiff(file.Path()));
        }
        if (std::getenv("TAV_FUZZ_TRACE")) std::fprintf(stderr, "read\n");
    } catch (const tavproof::ToolError& error) {
        // Rejected with a message naming the file: what the tool reports to the user.
        if (std::getenv("TAV_FUZZ_TRACE")) std::fprintf(stderr, "rejected: %s\n", error.what());
    }
    return 0;
}
