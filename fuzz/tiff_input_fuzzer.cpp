// Fuzzes the tool's TIFF reading. The input's first byte chooses the reader (one separated
// CMYK file with spot channels, or grayscale separation files); the rest is the file. A file
// is either rejected with a ToolError or gives an image whose every described sample lies in
// memory the image owns: each one is read here, so AddressSanitizer sees any that does not.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "channel_image.h"
#include "cli_options.h"
#include "tiff_input.h"
#include "tool_error.h"

namespace {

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
    try {
        if (separations) {
            // The same file as a process ink and as a spot ink: the readers must agree on its size.
            const std::vector<tavproof::SeparationArgument> files = {{"Cyan", file.Path()}, {"Spot", file.Path()}};
            TouchEverySample(tavproof::ReadSeparations(files));
        } else {
            TouchEverySample(tavproof::ReadSeparatedTiff(file.Path()));
        }
    } catch (const tavproof::ToolError&) {
        // Rejected with a message naming the file: what the tool reports to the user.
    }
    return 0;
}
