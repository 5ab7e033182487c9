/*
 * Turns page patterns into paths and the text of a page option into sorted page numbers. A list is
 * first parsed without knowing the file, as ranges in the order given, and then resolved against
 * the page count, where overlaps merge in a set. Pages past the end are reported through an out
 * parameter rather than as a failure.
 */
#include "page_pattern.h"

#include <set>

#include "text_util.h"

namespace tavproof {

bool HasPageNumber(std::string_view pattern) {
    for (size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (pattern[i + 1] == 'd') return true;
        // Steps over an escaped percent, so in "%%d" the d is not paired with the second "%".
        if (pattern[i + 1] == '%') ++i;
    }
    return false;
}

std::string ExpandPagePattern(std::string_view pattern, int page) {
    std::string path;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 'd' || pattern[i + 1] == '%')) {
            path += pattern[i + 1] == 'd' ? std::to_string(page) : "%";
            ++i;
        } else {
            path += pattern[i];
        }
    }
    return path;
}

std::optional<PageList> ParsePageList(std::string_view text) {
    PageList list;
    if (Trim(text) == "all") {
        list.all = true;
        return list;
    }
    for (const std::string_view piece : Split(text, ',')) {
        const std::string_view item = Trim(piece);
        const size_t dash = item.find('-');
        const auto first = ParseInteger<int>(item.substr(0, dash));
        // A lone number is a range of one: "1-3,5" gives (1,3) and (5,5).
        const auto last = dash == std::string_view::npos ? first : ParseInteger<int>(item.substr(dash + 1));
        if (!first || !last || *first < 1 || *last < *first) return std::nullopt;
        list.ranges.emplace_back(*first, *last);
    }
    return list;
}

std::vector<int> ResolvePageList(const PageList& list, int pageCount, int& beyond) {
    beyond = 0;
    std::set<int> pages;
    if (list.all)
        for (int page = 1; page <= pageCount; ++page) pages.insert(page);
    for (const auto& [first, last] : list.ranges) {
        // The lowest missing page wins: with 4 pages, "6,3-9" sets 6 and then 5.
        if (last > pageCount && (beyond == 0 || std::max(first, pageCount + 1) < beyond))
            beyond = std::max(first, pageCount + 1);
        for (int page = first; page <= std::min(last, pageCount); ++page) pages.insert(page);
    }
    return {pages.begin(), pages.end()};
}

}  // namespace tavproof
