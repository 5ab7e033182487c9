/*
 * Turns query parameters into a view checked against the job's bounds, and a view back into a
 * query. Parsing starts from the defaults and lets each parameter that is present replace its
 * part, so an absent parameter and an empty one can mean different things. A refusal is a
 * ViewError, and text the page sent is quoted in it only after Shown() has shortened it and
 * replaced unprintable bytes.
 */
#include "serve_view.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <set>

#include "text_util.h"

namespace tavproof {

namespace {

// Longest value a view parameter may have: 64 channels with a solidity each fit well within it.
constexpr size_t kMaxValueBytes = 2048;

std::string Shown(const std::string& value) {
    // The cut may split a multi-byte character; that does not matter, since each of its bytes
    // becomes '?' below.
    std::string shown = value.size() > 40 ? value.substr(0, 40) + "..." : value;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    return Quoted(shown);
}

const std::string* Single(const QueryParameters& parameters, const std::string& name) {
    // The multimap keeps repeated names, so the whole range is looked up: two values are refused
    // instead of one being picked silently.
    const auto [first, last] = parameters.equal_range(name);
    if (first == last) return nullptr;
    if (std::next(first) != last) throw ViewError(name + ": given twice");
    if (first->second.size() > kMaxValueBytes) throw ViewError(name + ": too long");
    return &first->second;
}

size_t ParseChannel(const std::string& name, std::string_view text, size_t channels) {
    const auto index = ParseInteger<size_t>(text);
    // A sign, an empty piece or trailing text parses to nothing. With 6 channels, 5 passes and 6
    // is refused.
    if (!index || *index >= channels)
        throw ViewError(name + ": " + Shown(std::string(text)) + " is no ink of the job (0.." +
                        std::to_string(channels - 1) + ")");
    return *index;
}

}  // namespace

// Both ends of the range are allowed. There is no default: an absent parameter throws.
int64_t ParseBoundedInteger(const QueryParameters& parameters, const std::string& name, int64_t low, int64_t high) {
    const std::string* text = Single(parameters, name);
    if (!text) throw ViewError(name + ": missing");
    const auto value = ParseInteger<int64_t>(*text);
    if (!value || *value < low || *value > high)
        throw ViewError(name + ": " + Shown(*text) + " must be a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high));
    return *value;
}

ViewRequest ParseView(const QueryParameters& parameters, const ViewBounds& bounds, const std::vector<std::string>& ignored) {
    // The vectors of `bounds` are indexed by the same channel, so they must all have this length.
    const size_t channels = bounds.defaultOn.size();
    static const std::set<std::string> kKnown = {"on", "sol", "tac", "limit"};
    // Names come first, so that a misspelt one is an error and not silently the default view.
    for (const auto& [name, value] : parameters)
        if (!kKnown.contains(name) && std::find(ignored.begin(), ignored.end(), name) == ignored.end())
            throw ViewError(Shown(name) + ": unknown parameter");

    ViewRequest view;
    view.inkOn = bounds.defaultOn;
    view.solidity = bounds.defaultSolidity;
    view.tacLimit = bounds.defaultTacLimit;

    if (const std::string* on = Single(parameters, "on")) {
        // The list replaces the defaults whole: on=0,5 prints just these two, and an empty value
        // prints no ink.
        view.inkOn.assign(channels, false);
        if (!on->empty())
            for (const std::string_view piece : Split(*on, ',')) {
                const size_t channel = ParseChannel("on", piece, channels);
                if (view.inkOn[channel]) throw ViewError("on: ink " + std::to_string(channel) + " given twice");
                if (!bounds.definable[channel])
                    throw ViewError("on: ink " + std::to_string(channel) +
                                    " has no definition (give it with --ink when starting the viewer)");
                view.inkOn[channel] = true;
            }
    }
    if (const std::string* sol = Single(parameters, "sol")) {
        // A solidity sent may equal the default, so the value cannot show a repeat; this does.
        std::vector<bool> seen(channels, false);
        if (!sol->empty())
            for (const std::string_view piece : Split(*sol, ',')) {
                const size_t colon = piece.find(':');
                if (colon == std::string_view::npos) throw ViewError("sol: write INK:SOLIDITY, not " + Shown(std::string(piece)));
                const size_t channel = ParseChannel("sol", piece.substr(0, colon), channels);
                if (channel < 4) throw ViewError("sol: ink " + std::to_string(channel) + " is a process ink");
                if (seen[channel]) throw ViewError("sol: ink " + std::to_string(channel) + " given twice");
                seen[channel] = true;
                const auto value = ParseFiniteNumber(piece.substr(colon + 1));
                // ParseFiniteNumber gives nothing for nan or inf, so the comparisons see ordinary
                // numbers only.
                if (!value || *value < 0 || *value > 1)
                    throw ViewError("sol: " + Shown(std::string(piece.substr(colon + 1))) + " must be a number from 0 to 1");
                view.solidity[channel] = *value;
            }
    }
    if (const std::string* tac = Single(parameters, "tac")) {
        if (*tac != "0" && *tac != "1") throw ViewError("tac: " + Shown(*tac) + " must be 0 or 1");
        view.tacOverlay = *tac == "1";
    }
    if (const std::string* limit = Single(parameters, "limit")) {
        const auto value = ParseFiniteNumber(*limit);
        if (!value || *value < 0 || *value > bounds.maxTacLimit)
            throw ViewError("limit: " + Shown(*limit) + " must be a number from 0 to " +
                            std::to_string(int(bounds.maxTacLimit)));
        view.tacLimit = *value;
    }
    return view;
}

std::string ViewQuery(const ViewRequest& view, const ViewBounds& bounds) {
    std::string on, sol;
    for (size_t c = 0; c < view.inkOn.size(); ++c) {
        if (view.inkOn[c]) on += (on.empty() ? "" : ",") + std::to_string(c);
        if (c >= 4 && view.solidity[c] != bounds.defaultSolidity[c]) {
            char text[64];
            // 17 significant digits bring a double back exactly: 0.1 is written
            // 0.10000000000000001 and parses to the same value.
            std::snprintf(text, sizeof text, "%zu:%.17g", c, view.solidity[c]);
            sol += (sol.empty() ? "" : ",") + std::string(text);
        }
    }
    // Written even when no ink prints; without it ParseView would turn the default inks on.
    std::string query = "on=" + on;
    if (!sol.empty()) query += "&sol=" + sol;
    if (view.tacOverlay) query += "&tac=1";
    if (view.tacLimit != bounds.defaultTacLimit) {
        char text[64];
        std::snprintf(text, sizeof text, "&limit=%.17g", view.tacLimit);
        query += text;
    }
    return query;
}

}  // namespace tavproof
