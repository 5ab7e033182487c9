// Opening the files the tool reads. Every input must be a regular file: a FIFO would block
// the open (or the read) for good, a device could be read without end, and a directory has
// no bytes to give. The one exception is standard input where an option allows "-".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli_options.h"
#include "output_target.h"

namespace tavproof {

class InputFile {
public:
    // Opens `path` without blocking and refuses what is not a regular file with a RunError
    // "PATH: is a FIFO, not <what>" (what: "a TIFF file", "an ink list", ...). With
    // `allowStandardInput`, "-" is standard input, whatever kind of file that is.
    InputFile(const std::string& path, const std::string& what, bool allowStandardInput = false);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& Path() const { return path_; }
    // "standard input" or the path, for messages.
    const std::string& Name() const { return name_; }
    bool IsStandardInput() const { return standardInput_; }
    int Fd() const { return fd_; }
    // The size of a regular file (0 for standard input, whose size is known only once read).
    uint64_t Size() const { return size_; }
    // Hands the descriptor over (to libtiff, which closes it); the file no longer closes it.
    int Release();

    // Reads everything; more than `maxBytes` is a RunError "NAME: <tooLarge>".
    std::string ReadAll(uint64_t maxBytes, const std::string& tooLarge);

private:
    std::string path_;
    std::string name_;
    bool standardInput_ = false;
    int fd_ = -1;
    uint64_t size_ = 0;
};

// Throws a RunError "PATH: is a directory, not <what>" when `path` exists and is not a
// regular file; for files that another library opens by name (the plug-in).
void RefuseNonRegularFile(const std::string& path, const std::string& what);

// Every file the command line names for reading, with its option: --image, each
// --separation, each --inks, the process and output profiles (the default process profile
// too), --plugin. An output target must be none of them.
std::vector<NamedPath> CommandLineInputs(const CliOptions& options);

}  // namespace tavproof
