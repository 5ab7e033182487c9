// An ink as the user defines it: 'NAME=SPACE:V1,V2,...[@SOLIDITY]', components in the user's
// units (L*a*b* as numbers, every other space in percent), and its form for the plug-in.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavproof {

enum class InkSpace { Lab, Cmyk, Rgb, Gray, Xyz };

struct InkDefinition {
    std::string name;
    InkSpace space = InkSpace::Lab;
    std::vector<double> components;  // user units
    double solidity = 0.0;           // 0 transparent .. 1 opaque
};

// A definition whose syntax or values are wrong; the message says what is wrong.
class InkDefinitionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Longest ink name the plug-in keeps whole.
constexpr size_t kMaxInkNameLength = 511;

// Parses one definition; throws InkDefinitionError.
InkDefinition ParseInkDefinition(std::string_view text);

// Parses a list of definitions, one a line, '#' starting a comment, blank lines skipped.
// Errors name the line: "<sourceName>:<line>: <what>".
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

// Throws InkDefinitionError when two inks share a name.
void CheckUniqueNames(const std::vector<InkDefinition>& inks);

}  // namespace tavproof
