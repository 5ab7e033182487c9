#include "ink_definition.h"

#include <array>
#include <cstdio>
#include <set>

#include "tav/codes.h"
#include "ink_name.h"
#include "text_util.h"

namespace tavproof {

namespace {

// The keyword is used for reading as well as for printing, so the text ColourText writes is
// understood again by ParseSpace.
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
    // An InkSpace without a row in kSpaces would be taken for Lab here, so a new space needs its
    // row first.
    return kSpaces[0];
}

InkSpace ParseSpace(std::string_view keyword) {
    for (const SpaceInfo& info : kSpaces)
        if (EqualsIgnoringCase(keyword, info.keyword)) return info.space;
    // The message spells out the keywords by hand, so it has to change together with kSpaces.
    throw InkDefinitionError("unknown colour space " + Quoted(keyword) + " (use lab, cmyk, rgb, gray or xyz)");
}

// A number of the definition, or an error saying what `what` ("component 2", "the solidity") is.
double ParseNumber(std::string_view text, const std::string& what) {
    const DecimalNumber number = ParseDecimal(text);
    // Tested apart from the other failures so that a number too large to hold is not reported as
    // no number at all.
    if (number.status == DecimalNumber::Status::OutOfRange)
        throw InkDefinitionError(what + " " + Quoted(Trim(text)) + " is out of range");
    if (number.status != DecimalNumber::Status::Ok)
        throw InkDefinitionError(what + " " + Quoted(Trim(text)) + " is not a number");
    return number.value;
}

// Throws unless the component lies in the range its space allows; the message shows the
// value as given, since a rounded one (100.0001 as 100) would seem to lie in range.
void CheckRange(InkSpace space, size_t index, double value, std::string_view given) {
    // The percentage range is the default, and Lab overrides it by position: index 0 keeps 0..100,
    // indexes 1 and 2 get -128..127. Both ends are allowed. So lab:48,130,48 fails with "component
    // 2 is 130; a* must lie in -128..127".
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
        char range[64];
        std::snprintf(range, sizeof range, "%g..%g", low, high);
        throw InkDefinitionError("component " + std::to_string(index + 1) + " is " + std::string(Trim(given)) + "; " +
                                 what + " must lie in " + range);
    }
}

// The name of a definition: a spot ink, or @N to be resolved against the input.
void TakeName(InkDefinition& ink, const InkNameRef& ref) {
    // A quoted "Black" comes from the name parser as a spot ink and so passes this test; a bare
    // Black or K does not.
    if (ref.IsProcess())
        throw InkDefinitionError("the ink name " + Quoted(ref.text) + " is the name of a process ink (write \"" +
                                 ref.text + "\" in quotes for a spot ink of that name)");
    if (ref.IsSpotNumber()) {
        // The name stays empty until MergeInkDefinitions looks the number up in the input's
        // channels.
        ink.spotNumber = ref.number;
    } else {
        ink.name = ref.name;
    }
}

double ParseSolidity(std::string_view text) {
    const double solidity = ParseNumber(text, "the solidity");
    if (solidity < 0 || solidity > 1) throw InkDefinitionError("the solidity " + Quoted(Trim(text)) + " must lie in 0..1");
    return solidity;
}

// What follows the name's '=': "SPACE:V1,V2,...[@SOLIDITY]" or "@SOLIDITY".
void ParseColour(InkDefinition& ink, std::string_view colour) {
    // With no colour given, the components stay empty and the space keeps its default, so readers
    // must test solidityOnly before they use either.
    if (Trim(colour).starts_with('@')) {
        ink.solidityOnly = true;
        ink.solidity = ParseSolidity(Trim(colour).substr(1));
        return;
    }
    const size_t colon = colour.find(':');
    if (colon == std::string_view::npos)
        throw InkDefinitionError("missing ':' after the colour space (write NAME=SPACE:V1,V2,... or NAME=@SOLIDITY)");
    ink.space = ParseSpace(Trim(colour.substr(0, colon)));
    colour.remove_prefix(colon + 1);

    const size_t at = colour.find('@');
    if (at != std::string_view::npos) {
        ink.solidity = ParseSolidity(colour.substr(at + 1));
        colour = colour.substr(0, at);
    }

    const std::vector<std::string_view> pieces = Split(colour, ',');
    const size_t expected = ComponentCount(ink.space);
    // A single empty piece would match the one component gray takes, so "gray:" needs the second
    // test; the message then counts 0 components instead of 1.
    if (pieces.size() != expected || (pieces.size() == 1 && Trim(pieces[0]).empty()))
        throw InkDefinitionError(std::string(SpaceKeyword(ink.space)) + " takes " + std::to_string(expected) +
                                 (expected == 1 ? " component" : " components") + ", not " +
                                 std::to_string(Trim(colour).empty() ? 0 : pieces.size()));
    for (size_t i = 0; i < pieces.size(); ++i) {
        const double value = ParseNumber(pieces[i], "component " + std::to_string(i + 1));
        CheckRange(ink.space, i, value, pieces[i]);
        ink.components.push_back(value);
    }
}

// A definition whose name ends at one of `stops`; in an ink file '#' also ends the line.
InkDefinition ParseDefinition(std::string_view text, std::string_view stops) {
    // Checked before the name is read, since without a '=' the name would run on into the colour:
    // "Gold lab:1,2,3" would be blamed for its comma.
    if (text.find('=') == std::string_view::npos)
        throw InkDefinitionError("missing '=' (write NAME=SPACE:V1,V2,...[@SOLIDITY])");
    if (Trim(text).starts_with('=')) throw InkDefinitionError("the ink has no name (write NAME=SPACE:V1,V2,...)");
    LeadingName leading;
    // ParseInkList catches InkDefinitionError to add the file and line, so a name error has to
    // become one.
    try {
        leading = ParseLeadingInkName(text, stops);
    } catch (const InkNameError& error) {
        throw InkDefinitionError(error.what());
    }
    InkDefinition ink;
    TakeName(ink, leading.ref);
    std::string_view rest = leading.rest;
    // The rest begins after the name, so a '#' inside a quoted name is already behind and cannot
    // be mistaken for a comment.
    if (stops.find('#') != std::string_view::npos) rest = rest.substr(0, rest.find('#'));
    // The first test finds a '=' anywhere, even inside the quotes of "a=b" or in a comment, as in
    // "Gold # x=1"; this one requires it right after the name.
    if (!rest.starts_with('=')) throw InkDefinitionError("missing '=' (write NAME=SPACE:V1,V2,...[@SOLIDITY])");
    ParseColour(ink, rest.substr(1));
    return ink;
}

// A component or solidity for the ink list: at most four decimals, no trailing zeros.
std::string FormatNumber(double value) {
    char buffer[64];
    // The fixed format always has a decimal point, which stops the removal of zeros: 100.0000
    // becomes "100." and then "100", never "1".
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    // A tiny negative value such as -0.00001 is printed as -0.0000 and would end up as "-0".
    if (text == "-0") text = "0";
    return text;
}

}  // namespace

// Here '#' is an ordinary character, so Gold #2=gray:50 defines "Gold #2"; in an ink file that
// name needs quotes. The source is left for the caller to set.
InkDefinition ParseInkDefinition(std::string_view text) { return ParseDefinition(text, "="); }

std::vector<InkDefinition> ParseInkList(std::string_view text, std::string_view sourceName) {
    // Editors on some systems start a UTF-8 file with a byte-order mark; it is no part of a name.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<InkDefinition> inks;
    size_t lineNumber = 0;
    for (const std::string_view line : Split(text, '\n')) {
        // Blank and comment lines count too, so that the number matches the line in the file.
        ++lineNumber;
        const std::string_view content = Trim(line);
        if (content.empty() || content.starts_with('#')) continue;
        const std::string where = std::string(sourceName) + ":" + std::to_string(lineNumber);
        try {
            inks.push_back(ParseDefinition(content, "=#"));
            inks.back().source = where;
        } catch (const InkDefinitionError& error) {
            // The first bad line ends the whole list; no partial list is returned.
            throw InkDefinitionError(where + ": " + error.what());
        }
    }
    return inks;
}

std::string InkDefinition::Label() const {
    // Merging fills in the name but leaves spotNumber set, hence the test of both.
    if (spotNumber && name.empty()) return "@" + std::to_string(*spotNumber);
    return SpellSpotName(name);
}

std::string ColourText(const InkDefinition& ink) {
    if (ink.solidityOnly) return "";
    std::string text = std::string(SpaceKeyword(ink.space)) + ":";
    for (size_t i = 0; i < ink.components.size(); ++i) text += (i ? "," : "") + FormatNumber(ink.components[i]);
    return text;
}

std::string DefinitionText(const InkDefinition& ink) {
    const std::string solidity = "@" + FormatNumber(ink.solidity);
    // A solidity of 0 is what a full definition has without '@', so it is left out there. A
    // solidity-only text always ends in its '@' part, on which MergeInkDefinitions relies.
    return ink.Label() + "=" + (ink.solidityOnly ? solidity : ColourText(ink) + (ink.solidity > 0 ? solidity : ""));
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
    // The whole name must match and blanks are not trimmed, so "Cyan " is no process ink. The
    // position in the two arrays is also the index of the process channel.
    const std::string lower = ToLower(name);
    for (int i = 0; i < 4; ++i)
        if (lower == kLong[i] || lower == kShort[i]) return i;
    return -1;
}

bool IsProcessInkName(std::string_view name) { return ProcessInkIndex(name) >= 0; }

void CheckUniqueNames(const std::vector<InkDefinition>& inks) {
    // The views point into `inks`, which outlives the set. Names are compared byte for byte, and
    // two unresolved @N inks would clash on their empty names, so numbers must be resolved first.
    std::set<std::string_view> seen;
    for (const InkDefinition& ink : inks)
        if (!seen.insert(ink.name).second) throw InkDefinitionError("the ink " + Quoted(ink.name) + " is defined twice");
}

}  // namespace tavproof
