// An open TIFF file for reading, with libtiff's errors and warnings captured instead of
// printed: the last error text is kept so that a failure can be reported in one line.
#pragma once

#include <string>

typedef struct tiff TIFF;

namespace tavproof {

class TiffFile {
public:
    // Opens the file; throws a RunError naming the path when it cannot be read or is no TIFF.
    explicit TiffFile(const std::string& path);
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
    std::string path_;
    TIFF* tiff_ = nullptr;
};

}  // namespace tavproof
