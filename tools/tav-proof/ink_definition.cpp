#include "ink_definition.h"

#include <array>
#include <cstdio>
#include <set>

#include "tav/codes.h"
#include "text_util.h"

namespace tavproof {

namespace {

struct SpaceInfo {
    InkSpace space;
    const char* keyword;
    size_t components;
    uint32_t code;
};

constexpr std::array<SpaceInfo, 5> kSpaces = {{
    {InkSpace::Lab, "lab", 3, tav::kSpaceLab},
    {InkSpace::Cmyk, "cmyk", 4, tav::kSpaceCMYK},
    {InkSpace::Rgb, "rgb", 3, tav::kSpaceRGB},
    {InkSpace::Gray, "gray", 1, tav::kSpaceGray},
    {InkSpace::Xyz, "xyz", 3, tav::kSpaceXYZ},
}};

const SpaceInfo& Info(InkSpace space) {
    for (const SpaceInfo& info : kSpaces)
        if (info.space == space) return info;
    return kSpaces[0];
}

InkSpace ParseSpace(std::string_view keyword) {
    for (const SpaceInfo& info : kSpaces)
        if (EqualsIgnoringCase(keyword, info.keyword)) return info.space;
    throw InkDefinitionError("unknown colour space " + Quoted(keyword) + " (use lab, cmyk, rgb, gray or xyz)");
}

// Throws unless the component lies in the range its space allows.
void CheckRange(InkSpace space, size_t index, double value) {
    double low = 0, high = 100;
    const char* what = "a percentage";
    if (space == InkSpace::Lab && index > 0) {
        low = -128;
        high = 127;
        what = index == 1 ? "a*" : "b*";
    } else if (space == InkSpace::Lab) {
        what = "L*";
    }
    if (value < low || value > high) {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "component %zu is %g; %s must lie in %g..%g", index + 1, value, what,
                      low, high);
        throw InkDefinitionError(buffer);
    }
}

std::string CheckName(std::string_view rawName) {
    const std::string_view name = Trim(rawName);
    if (name.empty()) throw InkDefinitionError("the ink has no name (write NAME=SPACE:V1,V2,...)");
    if (name.size() > kMaxInkNameLength)
        throw InkDefinitionError("the ink name is longer than " + std::to_string(kMaxInkNameLength) + " bytes");
    if (name.find(',') != std::string_view::npos)
        throw InkDefinitionError("the ink name " + Quoted(name) + " contains a comma");
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            throw InkDefinitionError("the ink name " + Quoted(name) + " contains a control character");
    if (IsProcessInkName(name))
        throw InkDefinitionError("the ink name " + Quoted(name) + " is the name of a process ink");
    return std::string(name);
}

}  // namespace

InkDefinition ParseInkDefinition(std::string_view text) {
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        throw InkDefinitionError("missing '=' (write NAME=SPACE:V1,V2,...[@SOLIDITY])");
    InkDefinition ink;
    ink.name = CheckName(text.substr(0, equals));

    std::string_view colour = text.substr(equals + 1);
    const size_t colon = colour.find(':');
    if (colon == std::string_view::npos)
        throw InkDefinitionError("missing ':' after the colour space (write NAME=SPACE:V1,V2,...)");
    ink.space = ParseSpace(Trim(colour.substr(0, colon)));
    colour.remove_prefix(colon + 1);

    const size_t at = colour.find('@');
    if (at != std::string_view::npos) {
        const std::string_view solidityText = colour.substr(at + 1);
        const auto solidity = ParseFiniteNumber(solidityText);
        if (!solidity) throw InkDefinitionError("the solidity " + Quoted(Trim(solidityText)) + " is not a number");
        if (*solidity < 0 || *solidity > 1)
            throw InkDefinitionError("the solidity " + Quoted(Trim(solidityText)) + " must lie in 0..1");
        ink.solidity = *solidity;
        colour = colour.substr(0, at);
    }

    const std::vector<std::string_view> pieces = Split(colour, ',');
    const size_t expected = ComponentCount(ink.space);
    if (pieces.size() != expected || (pieces.size() == 1 && Trim(pieces[0]).empty()))
        throw InkDefinitionError(std::string(SpaceKeyword(ink.space)) + " takes " + std::to_string(expected) +
                                 (expected == 1 ? " component" : " components") + ", not " +
                                 std::to_string(Trim(colour).empty() ? 0 : pieces.size()));
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto value = ParseFiniteNumber(pieces[i]);
        if (!value)
            throw InkDefinitionError("component " + std::to_string(i + 1) + " " + Quoted(Trim(pieces[i])) +
                                     " is not a number");
        CheckRange(ink.space, i, *value);
        ink.components.push_back(*value);
    }
    return ink;
}

std::vector<InkDefinition> ParseInkList(std::string_view text, std::string_view sourceName) {
    std::vector<InkDefinition> inks;
    size_t lineNumber = 0;
    for (std::string_view line : Split(text, '\n')) {
        ++lineNumber;
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) continue;
        try {
            inks.push_back(ParseInkDefinition(line));
        } catch (const InkDefinitionError& error) {
            throw InkDefinitionError(std::string(sourceName) + ":" + std::to_string(lineNumber) + ": " + error.what());
        }
    }
    return inks;
}

std::vector<float> PluginComponents(const InkDefinition& ink) {
    std::vector<float> components;
    for (const double value : ink.components)
        components.push_back(float(ink.space == InkSpace::Lab ? value : value / 100.0));
    return components;
}

uint32_t SpaceCode(InkSpace space) { return Info(space).code; }
const char* SpaceKeyword(InkSpace space) { return Info(space).keyword; }
size_t ComponentCount(InkSpace space) { return Info(space).components; }

int ProcessInkIndex(std::string_view name) {
    static constexpr std::array<std::string_view, 4> kLong = {"cyan", "magenta", "yellow", "black"};
    static constexpr std::array<std::string_view, 4> kShort = {"c", "m", "y", "k"};
    const std::string lower = ToLower(name);
    for (int i = 0; i < 4; ++i)
        if (lower == kLong[i] || lower == kShort[i]) return i;
    return -1;
}

bool IsProcessInkName(std::string_view name) { return ProcessInkIndex(name) >= 0; }

void CheckUniqueNames(const std::vector<InkDefinition>& inks) {
    std::set<std::string_view> seen;
    for (const InkDefinition& ink : inks)
        if (!seen.insert(ink.name).second) throw InkDefinitionError("the ink " + Quoted(ink.name) + " is defined twice");
}

}  // namespace tavproof
