// The one kind of failure the tool reports: a message naming the culprit, and the exit code
// it ends the run with (2 for a command line that cannot be used, 1 for everything else).
#pragma once

#include <stdexcept>
#include <string>

namespace tavproof {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

class ToolError : public std::runtime_error {
public:
    ToolError(const std::string& message, int exitCode) : std::runtime_error(message), exitCode_(exitCode) {}
    int ExitCode() const { return exitCode_; }

private:
    int exitCode_;
};

// A command line that cannot be used as given.
inline ToolError UsageError(const std::string& message) { return ToolError(message, kExitUsage); }
// Anything that goes wrong once the command line made sense: files, profiles, the plug-in.
inline ToolError RunError(const std::string& message) { return ToolError(message, kExitFailure); }

}  // namespace tavproof
