// The one kind of failure the tool reports: a message naming the culprit, and the exit code
// it ends the run with (2 for a command line that cannot be used, 1 for everything else).
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

namespace tavproof {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The message as one printable line: names in it come from files byte for byte, and a NUL
// would cut it short, a newline forge a line of its own and an escape sequence reach the
// user's terminal; every control byte and DEL is written \xNN instead.
inline std::string PrintableMessage(const std::string& message) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string printable;
    printable.reserve(message.size());
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            printable += "\\x";
            printable += kHex[byte >> 4];
            printable += kHex[byte & 15];
        } else {
            printable += c;
        }
    }
    return printable;
}

class ToolError : public std::runtime_error {
public:
    ToolError(const std::string& message, int exitCode) : std::runtime_error(PrintableMessage(message)), exitCode_(exitCode) {}
    int ExitCode() const { return exitCode_; }

private:
    int exitCode_;
};

// A command line that cannot be used as given.
inline ToolError UsageError(const std::string& message) { return ToolError(message, kExitUsage); }
// Anything that goes wrong once the command line made sense: files, profiles, the plug-in.
inline ToolError RunError(const std::string& message) { return ToolError(message, kExitFailure); }

// A warning about `culprit` on stderr, one printable line; the run goes on.
inline void PrintWarning(const std::string& culprit, const std::string& text) {
    std::fprintf(stderr, "tav-proof: %s: warning: %s\n", PrintableMessage(culprit).c_str(), PrintableMessage(text).c_str());
}

}  // namespace tavproof
