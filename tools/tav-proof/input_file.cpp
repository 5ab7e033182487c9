/*
 * Opens what the tool reads and turns away unsuitable kinds of file before any byte is used. The
 * constructor either leaves an open descriptor or throws; afterwards the caller reads everything
 * with ReadAll() or takes the descriptor with Release(), not both. A process-wide flag lets
 * standard input be claimed once. CommandLineInputs() gathers the named paths so that an output
 * target can be compared with them.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "icc_profiles.h"
#include "tool_error.h"

namespace tavproof {

namespace {

std::atomic<bool> standardInputTaken{false};

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

[[noreturn]] void RefuseKind(const std::string& path, mode_t mode, const std::string& what, bool allowStandardInput) {
    std::string message = path + ": is " + KindOf(mode) + ", not " + what;
    // The hint appears only where "-" would be accepted, and not for a directory, which "-"
    // refuses as well.
    if (allowStandardInput && !S_ISDIR(mode)) message += " (give standard input as -)";
    throw RunError(message);
}

}  // namespace

InputFile::InputFile(const std::string& path, const std::string& what, bool allowStandardInput)
    : path_(path), name_(path) {
    struct stat status {};
    if (allowStandardInput && path == "-") {
        // exchange() answers the earlier value, so the first claim sees false and any later one
        // sees true. The flag is not reset when the object goes, because the bytes already read
        // cannot be read again.
        if (standardInputTaken.exchange(true)) throw UsageError("standard input: given twice; it can be read only once");
        standardInput_ = true;
        name_ = "standard input";
        if (::fstat(STDIN_FILENO, &status) != 0)
            throw RunError(name_ + ": cannot read: " + std::string(std::strerror(errno)));
        if (S_ISDIR(status.st_mode)) RefuseKind(name_, status.st_mode, what, false);
        fd_ = STDIN_FILENO;
        return;
    }
    // Looked at before it is opened, so that no device or FIFO is even opened.
    if (::stat(path.c_str(), &status) != 0) throw RunError(path + ": cannot open: " + std::strerror(errno));
    if (!S_ISREG(status.st_mode)) RefuseKind(path, status.st_mode, what, allowStandardInput);
    // O_NONBLOCK keeps the open from hanging if a FIFO took the name after the stat(); it is
    // cleared again below once the descriptor proves to be a regular file.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw RunError(path + ": cannot open: " + std::strerror(errno));
    // And once more what was opened, in case the name changed in between.
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        // The destructor does not run when a constructor throws, so the descriptor has to be
        // closed here by hand.
        const mode_t mode = status.st_mode;
        ::close(fd_);
        fd_ = -1;
        RefuseKind(path, mode, what, allowStandardInput);
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    size_ = uint64_t(status.st_size);
}

InputFile::~InputFile() {
    // Standard input belongs to the process, so it stays open.
    if (fd_ >= 0 && !standardInput_) ::close(fd_);
}

// Ownership moves to the caller: with fd_ at -1 the destructor closes nothing, and ReadAll() has
// no descriptor left to read.
int InputFile::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

std::string InputFile::ReadAll(uint64_t maxBytes, const std::string& tooLarge) {
    // A size known beforehand is refused before anything is read. Standard input has none, so only
    // the check in the loop limits it.
    if (!standardInput_ && size_ > maxBytes) throw RunError(name_ + ": " + tooLarge);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw RunError(name_ + ": cannot read: " + std::strerror(errno));
        }
        if (got == 0) return bytes;
        // Checked before appending, so `bytes` never grows past the limit, even if the file grew
        // after it was opened. With maxBytes 100000, reads of 65536 and 34464 bytes pass, while
        // one byte more throws.
        if (bytes.size() + size_t(got) > maxBytes) throw RunError(name_ + ": " + tooLarge);
        bytes.append(buffer, size_t(got));
    }
}

void RefuseNonRegularFile(const std::string& path, const std::string& what) {
    struct stat status {};
    // A path that stat() cannot reach passes without an error; whoever opens it has to report
    // that.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) RefuseKind(path, status.st_mode, what, false);
}

std::vector<NamedPath> CommandLineInputs(const CliOptions& options) {
    std::vector<NamedPath> inputs;
    if (options.imagePath) inputs.push_back({"--image", *options.imagePath});
    if (options.pdfPath) inputs.push_back({"--pdf", *options.pdfPath});
    for (const SeparationArgument& separation : options.separations)
        inputs.push_back({"--separation", separation.path});
    for (const std::string& path : options.inkFiles) inputs.push_back({"--inks", path});
    inputs.push_back({"--process-profile", options.processProfilePath.value_or(kDefaultProcessProfile)});
    if (options.outputProfilePath) inputs.push_back({"--output-profile", *options.outputProfilePath});
    if (options.pluginPath) inputs.push_back({"--plugin", *options.pluginPath});
    return inputs;
}

}  // namespace tavproof
