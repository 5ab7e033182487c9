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

}  // namespace tavprooftest
