/*
 * Writes output so that a regular file is either replaced whole or left alone. The constructor
 * settles the kind of target and checks the directory; Open() makes the descriptor on first use,
 * Write() fills it, Finish() flushes and closes it, and Commit() renames the temporary into place.
 * Each later step calls the earlier ones it needs, so Commit() alone still yields an empty file.
 * The temporary is removed by the destructor or, on an interruption, by a registered action. A
 * process-wide flag moves the tool's texts to stderr once standard output carries the data.
 */
#include "output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <utility>

#include "interrupt_cleanup.h"
#include "tool_error.h"

namespace tavproof {

namespace {

std::atomic<bool> textToStderr{false};

// Longest file name most file systems take; the temporary name must fit in it too.
constexpr size_t kMaxNameBytes = 255;
// mkostemp() needs the six X at the very end of the name and overwrites them with its own
// characters.
constexpr const char* kTemporarySuffix = ".XXXXXX";

// Follows symbolic links until a name that is none (or does not exist). Answers 0 or ELOOP.
int FollowLinks(const std::string& path, std::string& resolved) {
    std::filesystem::path current = path;
    // The limit ends a cycle such as a -> b -> a, which would otherwise be followed forever.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        // A failing lstat() also ends the walk: the name may simply not exist yet, and the
        // constructor's stat() reports other errors.
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            resolved = current.string();
            return 0;
        }
        // readlink() writes no terminating null, so the string is cut to the length it answers.
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) return errno;
        target.resize(size_t(length));
        const std::filesystem::path next(target);
        // A relative target counts from the link's own directory: /out/a.tif pointing to ../b.tif
        // becomes /out/../b.tif.
        current = next.is_absolute() || !current.has_parent_path() ? next : current.parent_path() / next;
    }
    return ELOOP;
}

// The permissions a newly created file gets; mkstemp makes 0600. Read once, while the
// program has no thread that creates files.
mode_t CreationMode() {
    // The mask can be read only by setting it, so it is zero for a moment and then put back. A
    // mask of 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The name's first bytes, cut before a UTF-8 sequence rather than inside one.
std::string CutName(const std::string& name, size_t bytes) {
    if (name.size() <= bytes) return name;
    // name[end] is the first byte dropped; while it is a continuation byte, the cut moves left.
    // Cutting "aé" (61 c3 a9) to 2 bytes finds a9, steps back to c3 and keeps "a".
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xc0) == 0x80) --end;
    return name.substr(0, end);
}

}  // namespace

int WriteFully(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Without this, a write that takes nothing would make the loop run forever.
        if (written == 0) return EIO;
        bytes += written;
        size -= size_t(written);
    }
    return 0;
}

FILE* TextStream() { return textToStderr ? stderr : stdout; }

void CheckTextWritten() {
    FILE* stream = TextStream();
    // The stream's error mark may stem from an earlier print whose errno is gone; clearing errno
    // keeps a stale, unrelated reason out of the message, and EIO stands in when there is none.
    errno = 0;
    if (std::fflush(stream) != 0 || std::ferror(stream)) {
        const int error = errno ? errno : EIO;
        throw RunError(std::string(stream == stdout ? "standard output" : "standard error") +
                       ": cannot write: " + std::strerror(error));
    }
}

OutputTarget::OutputTarget(std::string option, std::string path)
    : option_(std::move(option)), path_(std::move(path)), creationMode_(CreationMode()) {
    if (path_ == "-") {
        kind_ = Kind::StandardOutput;
        resolved_ = "-";
        if (::isatty(STDOUT_FILENO) == 1)
            throw UsageError(option_ + " -: standard output is a terminal; send it to a file or a pipe");
        struct stat status {};
        if (::fstat(STDOUT_FILENO, &status) != 0) throw RunError("standard output: cannot write: " + std::string(std::strerror(errno)));
        // Standard output may be redirected to a file, so its identity is recorded for
        // RefuseInputs() and SameFileAs() like that of a named target.
        exists_ = true;
        device_ = status.st_dev;
        inode_ = status.st_ino;
        textToStderr = true;
        return;
    }
    if (const int error = FollowLinks(path_, resolved_)) FailWrite(error);
    struct stat status {};
    if (::stat(resolved_.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) FailWrite(EISDIR);
        exists_ = true;
        device_ = status.st_dev;
        inode_ = status.st_ino;
        // A name that does not exist keeps the default kind, Replace.
        kind_ = S_ISREG(status.st_mode) ? Kind::Replace : Kind::Direct;
    } else if (errno != ENOENT) {
        FailWrite(errno);
    }
    // A direct target needs no temporary, so its directory need not be writable.
    if (kind_ == Kind::Direct) return;
    // A missing name with a trailing slash can only mean a directory.
    if (resolved_.ends_with('/')) FailWrite(EISDIR);
    const std::filesystem::path target(resolved_);
    const std::string directory = target.has_parent_path() ? target.parent_path().string() : ".";
    struct stat parent {};
    if (::stat(directory.c_str(), &parent) != 0) FailWrite(errno);
    if (!S_ISDIR(parent.st_mode)) FailWrite(ENOTDIR);
    // Creating the temporary and renaming it both change the directory, which takes write and
    // search permission.
    if (::access(directory.c_str(), W_OK | X_OK) != 0) FailWrite(errno);
    directoryDevice_ = parent.st_dev;
    directoryInode_ = parent.st_ino;
    fileName_ = target.filename().string();
    // One byte goes to the leading dot and 7 to the suffix, leaving 247 of the 255 for the name.
    const std::string name = CutName(target.filename().string(), kMaxNameBytes - 1 - std::strlen(kTemporarySuffix));
    temporary_ = (std::filesystem::path(directory) / ("." + name + kTemporarySuffix)).string();
}

bool OutputTarget::SameFileAs(const OutputTarget& other) const {
    // Once either file exists, only device and inode decide, and an existing file never equals one
    // still to be made. Directory and name are compared only when both are new.
    if (exists_ || other.exists_) return exists_ && other.exists_ && device_ == other.device_ && inode_ == other.inode_;
    return directoryDevice_ == other.directoryDevice_ && directoryInode_ == other.directoryInode_ && fileName_ == other.fileName_;
}

OutputTarget::~OutputTarget() {
    if (fd_ >= 0 && kind_ != Kind::StandardOutput) ::close(fd_);
    // After a commit the temporary name has been renamed away, so there is nothing of this target
    // to unlink.
    if (temporaryMade_ && !committed_) ::unlink(temporary_.c_str());
}

void OutputTarget::RefuseInputs(const std::vector<NamedPath>& inputs) const {
    if (!exists_) return;
    for (const NamedPath& input : inputs) {
        struct stat status {};
        // An input that cannot be examined is passed over, not treated as a match.
        if (input.path == "-" || ::stat(input.path.c_str(), &status) != 0) continue;
        if (status.st_dev == device_ && status.st_ino == inode_)
            throw UsageError(path_ + ": is the input given with " + input.option + " " + input.path +
                             "; write the output to another file");
    }
}

int OutputTarget::Open() {
    if (fd_ >= 0) return fd_;
    // Finish() sets fd_ back to -1 for files, so without this check a late write would try to open
    // the target a second time.
    if (finished_) throw RunError(path_ + ": cannot write: the output was already finished");
    switch (kind_) {
        case Kind::StandardOutput:
            fd_ = STDOUT_FILENO;
            break;
        case Kind::Direct: {
            // A FIFO blocks here until something reads it, as a shell redirection would.
            const int fd = ::open(resolved_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) FailWrite(errno);
            struct stat status {};
            // The constructor saw a device or FIFO here. A regular file that has since taken the
            // name would be overwritten in place, without the protection of a temporary.
            if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
                ::close(fd);
                throw RunError(path_ + ": cannot write: the file changed while the tool ran");
            }
            fd_ = fd;
            break;
        }
        case Kind::Replace: {
            // Created and registered for removal in one step, so no interruption can leave it behind.
            const InterruptionsDeferred deferred;
            // The name in temporary_ is completed in place, so the clean-up, the destructor and
            // the rename all use the real file name.
            const int fd = ::mkostemp(temporary_.data(), O_CLOEXEC);
            if (fd < 0) FailWrite(errno);
            fd_ = fd;
            temporaryMade_ = true;
            // The action holds its own copy of the path, because it runs on the signal thread and
            // must not touch this object.
            cleanup_ = std::make_unique<CleanupOnInterrupt>([temporary = temporary_] { ::unlink(temporary.c_str()); });
            break;
        }
    }
    return fd_;
}

void OutputTarget::Write(const void* data, size_t size) {
    if (const int error = WriteFully(Open(), data, size)) FailWrite(error);
}

void OutputTarget::FailWrite(int error) const { throw RunError(path_ + ": cannot write: " + std::strerror(error)); }

void OutputTarget::Finish() {
    if (finished_ || committed_) return;
    // Opens the target even if nothing was written, so that an empty output still produces its
    // file.
    Open();
    if (kind_ == Kind::StandardOutput) {
        finished_ = true;
        return;
    }
    // The data is flushed before Commit() renames it, so the final name should not come to stand
    // for unwritten content after a crash. EINVAL means the file does not support syncing and is
    // let through. fchmod() widens the temporary's 0600 to the usual mode.
    if (kind_ == Kind::Replace && ((::fsync(fd_) != 0 && errno != EINVAL) || ::fchmod(fd_, creationMode_) != 0))
        FailWrite(errno);
    // fd_ is cleared before close(), so the destructor cannot close the same number again if this
    // throws.
    const int fd = std::exchange(fd_, -1);
    finished_ = true;
    if (::close(fd) != 0) FailWrite(errno);
}

void OutputTarget::Commit() {
    if (committed_) return;
    Finish();
    // For the other kinds the bytes have already gone to their destination, and nothing is left to
    // rename.
    if (kind_ != Kind::Replace) {
        committed_ = true;
        return;
    }
    {
        // The rename, the mark and the unregistering count as one step for the signal thread.
        // cleanup_.reset() takes the same mutex again, which its recursive kind permits.
        const InterruptionsDeferred deferred;
        // A node that appeared meanwhile (another program made a FIFO there) is not replaced.
        struct stat status {};
        if (::lstat(resolved_.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
            throw RunError(path_ + ": cannot write: the file changed while the tool ran");
        if (std::rename(temporary_.c_str(), resolved_.c_str()) != 0) FailWrite(errno);
        committed_ = true;
        cleanup_.reset();
    }
    // The rename itself reaches the disk with the directory.
    const std::filesystem::path target(resolved_);
    const std::string directory = target.has_parent_path() ? target.parent_path().string() : ".";
    // The new file is already in place by now, so a failure to open or sync the directory does not
    // fail the commit.
    const int directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        ::fsync(directoryFd);
        ::close(directoryFd);
    }
}

}  // namespace tavproof
