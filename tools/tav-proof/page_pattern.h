// Page numbers in file names and page lists: "%d" in a file option's path stands for the
// page number and "%%" for a literal "%"; "--pages 1-3,5" or "all".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavproof {

// True when the path holds a "%d" (a "%%d" is a literal "%d", not a page number).
bool HasPageNumber(std::string_view pattern);

// The path with every "%d" replaced by the page number and every "%%" by "%"; any other
// "%" is kept as it is, so "100%.png" needs no escaping.
std::string ExpandPagePattern(std::string_view pattern, int page);

// A parsed --pages list: "all", or ranges and numbers in the order given, each page once.
struct PageList {
    bool all = false;
    std::vector<std::pair<int, int>> ranges;  // inclusive, first <= last, 1-based
};

// Parses "1-3,5" or "all"; nothing when the text is not such a list.
std::optional<PageList> ParsePageList(std::string_view text);

// The pages of the list for a file of `pageCount` pages, ascending, each once; the first
// page beyond the file in `beyond` (0 when all exist).
std::vector<int> ResolvePageList(const PageList& list, int pageCount, int& beyond);

}  // namespace tavproof
