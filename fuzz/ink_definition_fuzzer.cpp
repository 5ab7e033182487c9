// Fuzzes the tool's ink definitions and ink names: any text is either rejected with an
// InkDefinitionError (InkNameError) or gives inks that keep every promise the tool relies
// on when it hands them to the plug-in, and names that the tool spells back unchanged.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "ink_definition.h"
#include "ink_name.h"

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "ink definition fuzzer: %s\n", what);
    std::abort();
}

// A spot ink's name, spelled for the user, reads back as the same spot ink.
void CheckSpelling(const std::string& name) {
    const tavproof::InkNameRef back = tavproof::ParseInkName(tavproof::SpellSpotName(name));
    Require(back.kind == tavproof::InkNameRef::Kind::Spot && back.name == name, "a spelled name reads back differently");
}

void CheckInk(const tavproof::InkDefinition& ink) {
    if (ink.spotNumber) {
        Require(ink.name.empty() && *ink.spotNumber >= 1, "a bad spot number was accepted");
    } else {
        Require(!ink.name.empty() && ink.name.size() <= tavproof::kMaxInkNameLength, "a name of bad length was accepted");
        CheckSpelling(ink.name);
    }
    Require(ink.solidity >= 0 && ink.solidity <= 1, "a solidity outside 0..1 was accepted");
    if (ink.solidityOnly) {
        Require(ink.components.empty(), "a solidity-only definition holds components");
        return;
    }
    Require(ink.components.size() == tavproof::ComponentCount(ink.space), "the component count does not fit the space");
    for (size_t i = 0; i < ink.components.size(); ++i) {
        const double value = ink.components[i];
        Require(std::isfinite(value), "a component that is not finite was accepted");
        const bool chroma = ink.space == tavproof::InkSpace::Lab && i > 0;
        Require(chroma ? (value >= -128 && value <= 127) : (value >= 0 && value <= 100),
                "a component outside its range was accepted");
    }
    const auto components = tavproof::PluginComponents(ink);
    Require(components.size() == ink.components.size(), "the plug-in form lost components");
    for (const float value : components) Require(std::isfinite(value), "the plug-in form is not finite");

    // The definition as the ink list prints it reads back as the same ink, values to 4 decimals.
    const tavproof::InkDefinition back = tavproof::ParseInkDefinition(tavproof::DefinitionText(ink));
    Require(back.name == ink.name && back.spotNumber == ink.spotNumber && back.space == ink.space,
            "the printed definition names another ink");
    for (size_t i = 0; i < ink.components.size(); ++i)
        Require(std::fabs(back.components[i] - ink.components[i]) <= 5.001e-5, "the printed definition moved a value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        CheckInk(tavproof::ParseInkDefinition(text));
    } catch (const tavproof::InkDefinitionError& error) {
        // Rejected with a message: what the tool reports to the user.
        if (std::getenv("TAV_FUZZ_TRACE")) std::fprintf(stderr, "rejected: %s\n", error.what());
    }
    try {
        const auto inks = tavproof::ParseInkList(text, "fuzz");
        for (const auto& ink : inks) CheckInk(ink);
        tavproof::CheckUniqueNames(inks);
    } catch (const tavproof::InkDefinitionError&) {
    }
    try {
        for (const tavproof::InkNameRef& name : tavproof::ParseInkNameList(text))
            if (name.kind == tavproof::InkNameRef::Kind::Spot) {
                Require(!name.name.empty() && name.name.size() <= tavproof::kMaxInkNameLength, "a listed name of bad length");
                CheckSpelling(name.name);
            }
    } catch (const tavproof::InkNameError&) {
    }
    return 0;
}
