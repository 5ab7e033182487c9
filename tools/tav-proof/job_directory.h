// The private directory of one PDF job (mode 0700 under $TMPDIR, default /tmp): the
// prepared copy of the PDF, the output intent's profile and every page's plates live there.
// It is removed with everything in it when the object is destroyed, and when the tool is
// interrupted (SIGINT, SIGTERM, SIGHUP) while it exists.
#pragma once

#include <memory>
#include <string>

#include "interrupt_cleanup.h"
#include "tool_error.h"

namespace tavproof {

class JobDirectory {
public:
    // Throws a RunError when the directory cannot be made.
    JobDirectory();
    ~JobDirectory();
    JobDirectory(const JobDirectory&) = delete;
    JobDirectory& operator=(const JobDirectory&) = delete;

    const std::string& Path() const { return path_; }
    // True when the file system holding the directory has (almost) no space left: the sign
    // that Ghostscript's plates were cut short, which it does not always report.
    bool IsFull() const;
    // The error for that case, naming the directory the job was made in.
    ToolError FullError() const;
    // A new subdirectory (mode 0700); throws a RunError.
    std::string MakeSubdirectory(const std::string& name) const;
    // Removes a subdirectory with its files now (a page's plates once read).
    void RemoveSubdirectory(const std::string& path) const;

private:
    std::string parent_;
    std::string path_;
    std::unique_ptr<CleanupOnInterrupt> removeOnInterrupt_;
};

}  // namespace tavproof
