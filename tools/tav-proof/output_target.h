// Where a file the tool writes goes, checked before any input is read. Three kinds of target:
//  - a regular file, or a name that does not exist yet: the bytes go to a temporary file
//    beside it, which replaces it in one rename once complete (a failed or interrupted run
//    leaves the earlier file as it was; two runs on one name leave one whole file);
//  - an existing file that is not a regular one (a character device, a FIFO): written
//    directly, since renaming over a device node would replace the node itself;
//  - "-": standard output, and from then on every text the tool prints goes to stderr.
// A symbolic link is followed, so the file it names is replaced and the link stays a link.
// The target only decides where bytes go; encoders write through the descriptor it hands out.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tavproof {

class CleanupOnInterrupt;

// A file named on the command line, with the option that named it, for messages.
struct NamedPath {
    std::string option;  // "--image", "--inks", ...
    std::string path;
};

class OutputTarget {
public:
    enum class Kind { Replace, Direct, StandardOutput };

    // Checks `path` (the parent is a writable directory, the target no directory); throws a
    // RunError "PATH: cannot write: REASON", or a usage error for a terminal as standard output.
    OutputTarget(std::string option, std::string path);
    // Removes the temporary file of a target that was not committed.
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    // Throws a usage error when the target is one of these files (same device and inode
    // once links are followed). Inputs that do not exist are left for their reader to report.
    void RefuseInputs(const std::vector<NamedPath>& inputs) const;

    Kind TargetKind() const { return kind_; }
    // The path as given, for messages.
    const std::string& Path() const { return path_; }
    // The file that is written once links are followed ("-" for standard output).
    const std::string& ResolvedPath() const { return resolved_; }
    // True when both write one file, however their paths spell it: the same device and inode
    // for a file that exists (hard links too), the same directory and name for one to be made.
    bool SameFileAs(const OutputTarget& other) const;

    // Opens the target (creating the temporary for a regular one) and answers the descriptor
    // to write the whole output to; the target keeps it. Throws a RunError.
    int Open();
    // Writes all bytes to the open descriptor; throws a RunError naming the path.
    void Write(const void* data, size_t size);
    // "PATH: cannot write: REASON" for an error number.
    [[noreturn]] void FailWrite(int error) const;
    // The whole output is written: flushes it to disk and closes its descriptor (a directly
    // written target reports what its close says), so that a job of many outputs, put in place
    // together at its end, holds no descriptor for each. Writing after it is an error. Throws
    // a RunError.
    void Finish();
    // Makes the output final: finishes it and renames the temporary into place. Throws a RunError.
    void Commit();

private:
    std::string option_;
    std::string path_;
    std::string resolved_;
    Kind kind_ = Kind::Replace;
    bool exists_ = false;  // the target existed when it was checked
    dev_t device_ = 0;
    ino_t inode_ = 0;
    // Where a file to be made goes: its directory's device and inode, and its name.
    dev_t directoryDevice_ = 0;
    ino_t directoryInode_ = 0;
    std::string fileName_;
    mode_t creationMode_ = 0644;
    int fd_ = -1;
    std::string temporary_;
    bool temporaryMade_ = false;
    std::unique_ptr<CleanupOnInterrupt> cleanup_;
    bool finished_ = false;
    bool committed_ = false;
};

// Writes all of `data` to `fd`, retrying short writes and EINTR; answers 0 or the error number.
int WriteFully(int fd, const void* data, size_t size);

// Where the tool's texts (legend, "wrote" line) go: stdout, or stderr once an output target
// writes to standard output.
FILE* TextStream();
// Flushes the text stream; throws a RunError when what was printed could not be written.
void CheckTextWritten();

}  // namespace tavproof
