// Runs the built tav-proof with arguments and captures its exit code, stdout and stderr.
#pragma once

#include <string>
#include <vector>

namespace tavprooftest {

struct ToolRun {
    int exitCode = -1;  // -1 when the tool did not exit normally (a crash)
    std::string out;
    std::string err;
};

ToolRun RunTool(const std::string& program, const std::vector<std::string>& arguments);

// The same with stderr on a pseudo-terminal, as when a user watches the run; what the tool
// writes there lands in `err`.
ToolRun RunToolOnTerminal(const std::string& program, const std::vector<std::string>& arguments);

// Where the tool's standard streams come from and go to, when the defaults (stdin from
// nothing, stdout and stderr captured through pipes) do not show what a test needs.
struct RunSetup {
    std::string input;           // fed to stdin through a pipe (small: written before the run is read)
    int outFd = -1;              // this descriptor as stdout instead of a pipe; `out` stays empty
    bool outOnTerminal = false;  // stdout on a pseudo-terminal, read into `out`
    bool errOnTerminal = false;
};
ToolRun RunToolWith(const std::string& program, const std::vector<std::string>& arguments, const RunSetup& setup);

}  // namespace tavprooftest
