/*
 * Combines the inks of the input with those of the command line in three steps whose order
 * matters. Numbers such as @2 are first turned into names, because the later steps find inks by
 * name. Full definitions then replace or extend the input's, and last the solidity-only ones
 * adjust the result, so they see the colours from both sides.
 */
#include "ink_merge.h"

#include <algorithm>

#include "ink_name.h"
#include "text_util.h"
#include "tool_error.h"

namespace tavproof {

namespace {

ToolError DefinitionError(const InkDefinition& culprit, const std::string& message) {
    const std::string text = culprit.source.empty() ? message : culprit.source + ": " + message;
    // A definition without a source counts as typed on the command line, so it is a usage error
    // like one from --ink.
    return culprit.source == "--ink" || culprit.source.empty() ? UsageError(text) : RunError(text);
}

std::vector<InkDefinition>::iterator Named(std::vector<InkDefinition>& inks, const std::string& name) {
    return std::find_if(inks.begin(), inks.end(), [&](const InkDefinition& ink) { return ink.name == name; });
}

}  // namespace

std::vector<InkDefinition> MergeInkDefinitions(const std::vector<InkDefinition>& inputInks,
                                               std::vector<InkDefinition> commandLineInks,
                                               const std::vector<std::string>& channelNames,
                                               std::string_view inputName) {
    for (InkDefinition& ink : commandLineInks) {
        if (!ink.spotNumber || !ink.name.empty()) continue;
        InkNameRef ref;
        ref.kind = InkNameRef::Kind::SpotNumber;
        ref.number = *ink.spotNumber;
        ref.text = "@" + std::to_string(ref.number);
        // ResolveInkChannel throws when the input has no such spot ink, so the index is valid
        // here.
        ink.name = channelNames[ResolveInkChannel(ref, channelNames, ink.source.empty() ? "--ink" : ink.source)];
    }

    // Full definitions first, so that a solidity may come before the colour it goes with.
    std::vector<InkDefinition> full;
    for (const InkDefinition& ink : commandLineInks) {
        if (ink.solidityOnly) continue;
        // Names are resolved by now, so @1 and the name of the first spot ink count as the same
        // ink.
        const auto earlier = Named(full, ink.name);
        if (earlier != full.end())
            throw DefinitionError(ink, "the ink " + QuotedSpotName(ink.name) + " is defined twice (first by " +
                                           earlier->source + ")");
        full.push_back(ink);
    }

    std::vector<InkDefinition> merged = inputInks;
    for (InkDefinition& ink : full) {
        // The definition is replaced whole and in place: the ink keeps its position, but the
        // input's solidity is lost, and a new one written without '@' sets it to 0.
        const auto replaced = Named(merged, ink.name);
        if (replaced != merged.end())
            *replaced = ink;
        else
            merged.push_back(ink);
    }

    std::vector<std::string> solidityGiven;
    for (const InkDefinition& ink : commandLineInks) {
        if (!ink.solidityOnly) continue;
        // Kept apart from the check on full definitions, since one full definition and one
        // solidity for the same ink may go together.
        if (std::find(solidityGiven.begin(), solidityGiven.end(), ink.name) != solidityGiven.end())
            throw DefinitionError(ink, "the solidity of " + QuotedSpotName(ink.name) + " is given twice");
        solidityGiven.push_back(ink.name);
        const auto target = Named(merged, ink.name);
        if (target == merged.end()) {
            const std::string text = DefinitionText(ink);
            const std::string lack = inputInks.empty()
                                         ? "the input gives its inks no colour"
                                         : std::string(inputName) + " gives " + QuotedSpotName(ink.name) + " none";
            throw DefinitionError(ink, text + " sets only the solidity, but " + lack + " (define it in full: " +
                                           SpellSpotName(ink.name) + "=SPACE:V1,V2,..." +
                                           text.substr(text.rfind('@')) + ")");
        }
        target->solidity = ink.solidity;
        // The original source stays in front, so the ink list shows where both the colour and the
        // solidity came from.
        target->source += ", solidity from " + (ink.source.empty() ? std::string("the command line") : ink.source);
    }
    return merged;
}

}  // namespace tavproof
