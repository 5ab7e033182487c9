#include "job_directory.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tool_error.h"

namespace tavproof {

namespace {

void RemoveTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace

JobDirectory::JobDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string parent = base && *base ? base : "/tmp";
    std::string pattern = (std::filesystem::path(parent) / "tav-proof-XXXXXX").string();
    // mkdtemp makes the directory 0700: no other user can read the decrypted copy or plant
    // files in it.
    if (!::mkdtemp(pattern.data()))
        throw RunError(parent + ": cannot make a private directory for the PDF job: " + std::strerror(errno));
    parent_ = parent;
    path_ = std::filesystem::absolute(pattern).lexically_normal().string();
    if (path_.find('%') != std::string::npos) {
        RemoveTree(path_);
        // Ghostscript takes a '%' in an output file name as a format directive.
        throw RunError(parent + ": the temporary directory's path holds a %; set TMPDIR to another directory");
    }
    const std::string path = path_;
    removeOnInterrupt_ = std::make_unique<CleanupOnInterrupt>([path] { RemoveTree(path); });
}

JobDirectory::~JobDirectory() {
    removeOnInterrupt_.reset();
    RemoveTree(path_);
}

std::string JobDirectory::MakeSubdirectory(const std::string& name) const {
    const std::string path = (std::filesystem::path(path_) / name).string();
    if (::mkdir(path.c_str(), 0700) != 0)
        throw RunError(path_ + ": cannot make " + name + ": " + std::strerror(errno));
    return path;
}

bool JobDirectory::IsFull() const {
    struct statvfs space {};
    // Less than a block or two of room is as good as none for a plate.
    return ::statvfs(path_.c_str(), &space) == 0 && uint64_t(space.f_bavail) * space.f_frsize < 64 * 1024;
}

ToolError JobDirectory::FullError() const {
    return RunError(parent_ + ": no space left for the PDF job's plates (" + std::strerror(ENOSPC) +
                    "); free some or set TMPDIR to another directory");
}

void JobDirectory::RemoveSubdirectory(const std::string& path) const { RemoveTree(path); }

}  // namespace tavproof
