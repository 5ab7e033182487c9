// An open TIFF file for reading, with libtiff's errors and warnings captured instead of
// printed: the last error text is kept so that a failure can be reported in one line.
#pragma once

#include <memory>
#include <string>

typedef struct tiff TIFF;

namespace tavproof {

class TiffFile {
public:
    // Opens the file; throws a RunError naming the path when it cannot be read or is no TIFF.
    explicit TiffFile(const std::string& path);
    // A second handle on the same open file (not on whatever the path names by now), with
    // its own decoding state: planar strips are read one handle a plane.
    std::unique_ptr<TiffFile> OpenAgain() const;
    ~TiffFile();
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* Handle() const { return tiff_; }
    const std::string& Path() const { return path_; }
    // A RunError "<path>: <what>", with libtiff's last error text appended when there is one.
    [[noreturn]] void Fail(const std::string& what) const;

    // Routes libtiff's messages into the per-thread capture; done once per process.
    static void InstallHandlers();
    // The last libtiff error on this thread, cleared by reading it.
    static std::string TakeLastError();

private:
    // Takes the open descriptor `fd` of `path`, closed whatever happens.
    TiffFile(const std::string& path, int fd);
    void OpenDescriptor(int fd);

    std::string path_;
    TIFF* tiff_ = nullptr;
};

}  // namespace tavproof
