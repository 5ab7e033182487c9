// An ink as the user defines it: 'NAME=SPACE:V1,V2,...[@SOLIDITY]', components in the user's
// units (L*a*b* as numbers, every other space in percent), and its form for the plug-in; or
// 'NAME=@SOLIDITY', the solidity alone for an ink whose colour the input gives. NAME is
// written as ink_name.h says.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tool_error.h"

namespace tavproof {

enum class InkSpace { Lab, Cmyk, Rgb, Gray, Xyz };

struct InkDefinition {
    std::string name;                   // exact bytes; empty while `spotNumber` is unresolved
    std::optional<size_t> spotNumber;   // named as @N: the N-th spot ink of the input
    InkSpace space = InkSpace::Lab;
    std::vector<double> components;     // user units
    double solidity = 0.0;              // 0 transparent .. 1 opaque
    bool solidityOnly = false;          // NAME=@S: no colour of its own, it keeps the input's
    std::string source;                 // where it came from: "--ink", "FILE:LINE", "built-in", ...

    // The name as the user wrote it: @N while unresolved, else the name in the grammar.
    std::string Label() const;
};

// A definition whose syntax or values are wrong; the message says what is wrong.
class InkDefinitionError : public std::runtime_error {
public:
    // Printable, as every message of the tool (see PrintableMessage).
    explicit InkDefinitionError(const std::string& message) : std::runtime_error(PrintableMessage(message)) {}
};

// Longest ink name the plug-in keeps whole.
constexpr size_t kMaxInkNameLength = 511;

// Parses one definition; throws InkDefinitionError.
InkDefinition ParseInkDefinition(std::string_view text);

// Parses a list of definitions, one a line, '#' outside a quoted name starting a comment,
// blank lines skipped, a UTF-8 byte-order mark at the start ignored. Each definition's source
// is "<sourceName>:<line>", and so are errors: "<sourceName>:<line>: <what>".
std::vector<InkDefinition> ParseInkList(std::string_view text, std::string_view sourceName);

// The components as the plug-in takes them: Lab as is, every other space percent / 100.
std::vector<float> PluginComponents(const InkDefinition& ink);

// The colour-space code of the ink's alternate space ("Lab ", "CMYK", ...).
uint32_t SpaceCode(InkSpace space);
const char* SpaceKeyword(InkSpace space);
size_t ComponentCount(InkSpace space);

// True for the names of the process inks (Cyan, Magenta, Yellow, Black and C, M, Y, K, any case).
bool IsProcessInkName(std::string_view name);
// Index 0..3 of a process ink name, or -1.
int ProcessInkIndex(std::string_view name);

// The definition in the form a user writes it ("NAME=SPACE:V1,...@S" or "NAME=@S").
std::string DefinitionText(const InkDefinition& ink);
// The colour alone: "lab:48,68,48", no solidity; empty for a solidity-only definition.
std::string ColourText(const InkDefinition& ink);

// Throws InkDefinitionError when two inks share a name.
void CheckUniqueNames(const std::vector<InkDefinition>& inks);

}  // namespace tavproof
