// Fuzzes the tool's ink definitions: any text is either rejected with an InkDefinitionError
// or gives inks that keep every promise the tool relies on when it hands them to the plug-in.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "ink_definition.h"

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "ink definition fuzzer: %s\n", what);
    std::abort();
}

void CheckInk(const tavproof::InkDefinition& ink) {
    Require(!ink.name.empty() && ink.name.size() <= tavproof::kMaxInkNameLength, "a name of bad length was accepted");
    Require(ink.name.find(',') == std::string::npos, "a name with a comma was accepted");
    Require(!tavproof::IsProcessInkName(ink.name), "a process ink's name was accepted");
    for (const char c : ink.name) Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "a control character was accepted");
    Require(ink.components.size() == tavproof::ComponentCount(ink.space), "the component count does not fit the space");
    Require(ink.solidity >= 0 && ink.solidity <= 1, "a solidity outside 0..1 was accepted");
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
    return 0;
}
