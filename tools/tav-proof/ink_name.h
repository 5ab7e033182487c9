// How a user names an ink, in every option that takes one and in ink files:
//   - a plain name as typed, blanks around it trimmed: Cyan, Magenta, Yellow, Black (and C, M,
//     Y, K) in any case are the process inks, anything else is a spot ink of exactly that name;
//   - a quoted name "..." taken byte for byte, with \" for a quote, \\ for a backslash and
//     \xNN for any byte; it is always a spot ink, even "Yellow" or "K";
//   - @N, the N-th spot ink in proof order (1-based), as the ink legend numbers them.
// Names that come from an input file are exact bytes, so a spot may be called " Warm Red",
// "Gold, metallic" or "K"; the quoted form and @N reach every one of them.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tool_error.h"

namespace tavproof {

// A name whose spelling is wrong; the message says what is wrong.
class InkNameError : public std::runtime_error {
public:
    // Printable, as every message of the tool (see PrintableMessage).
    explicit InkNameError(const std::string& message) : std::runtime_error(PrintableMessage(message)) {}
};

struct InkNameRef {
    enum class Kind { Process, Spot, SpotNumber };
    Kind kind = Kind::Spot;
    int process = -1;    // 0..3 (C, M, Y, K) for a process ink
    std::string name;    // a spot ink's exact name
    size_t number = 0;   // 1-based, for @N
    std::string text;    // as the user wrote it (trimmed), for messages

    bool IsProcess() const { return kind == Kind::Process; }
    bool IsSpotNumber() const { return kind == Kind::SpotNumber; }
};

// One whole text as a name; throws InkNameError.
InkNameRef ParseInkName(std::string_view text);

// A comma-separated list of names (a quoted name may hold commas); throws InkNameError.
std::vector<InkNameRef> ParseInkNameList(std::string_view text);

// A name at the start of `text`, up to the first of the characters `stops` outside quotes:
// the '=' of a definition, the ',' of a list, the '#' of a comment in an ink file. The rest
// starts at that character, or is empty when none follows; throws InkNameError. A plain
// name never holds a control character, ',' or '=', and never begins with '"' or '@' (those
// begin the other two forms).
struct LeadingName {
    InkNameRef ref;
    std::string_view rest;
};
LeadingName ParseLeadingInkName(std::string_view text, std::string_view stops);

// A spot ink's name spelled so that ParseInkName reads it back as that same spot: as it is
// when a plain name says the same, else quoted with escapes.
std::string SpellSpotName(std::string_view name);

// A spot ink's name for messages: in quotes, with the escapes the grammar reads back.
std::string QuotedSpotName(std::string_view name);

// Where a name points among a proof's channels: the process four first (in C, M, Y, K
// order), then the spot inks in proof order. Answers the channel's index, or nothing.
std::optional<size_t> FindInkChannel(const InkNameRef& ref, const std::vector<std::string>& channelNames);

// The same, but a name the channels lack is a usage error (a ToolError) that starts with
// `option` and the name as given, and for @N says how many spot inks there are.
size_t ResolveInkChannel(const InkNameRef& ref, const std::vector<std::string>& channelNames, std::string_view option,
                         std::string_view inputKind = "image");

}  // namespace tavproof
