// Page numbers in output paths and --pages lists.
#include "page_pattern.h"

#include <gtest/gtest.h>

namespace tavproof {
namespace {

TEST(PagePatternTest, ExpandsPageNumbersAndLiteralPercents) {
    struct Case {
        const char* pattern;
        int page;
        const char* path;
        bool hasNumber;
    };
    // Pairs are taken from the left. In "%%%d" the first two characters give one percent sign and
    // the rest is the page number, so page 7 gives "%7.png". In "%%d" the pair uses up the second
    // percent sign, and a plain d remains.
    const Case cases[] = {
        {"proof-%d.png", 3, "proof-3.png", true},
        {"%d/%d.png", 12, "12/12.png", true},
        {"100%%-%d.png", 2, "100%-2.png", true},
        {"literal-%%d.png", 2, "literal-%d.png", false},
        {"%%%d.png", 7, "%7.png", true},
        {"proof.png", 4, "proof.png", false},
        {"100%.png", 4, "100%.png", false},  // a lone % stays as it is
        {"end%", 1, "end%", false},
        {"%x%d", 5, "%x5", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpandPagePattern(c.pattern, c.page), c.path) << c.pattern;
        EXPECT_EQ(HasPageNumber(c.pattern), c.hasNumber) << c.pattern;
    }
}

TEST(PagePatternTest, PageListsResolveInOrderOnceEach) {
    struct Case {
        const char* text;
        int pageCount;
        std::vector<int> pages;
        int beyond;
    };
    // Results are sorted and free of duplicates: "5,1-2,2" gives 1, 2, 5. Pages past the end are
    // dropped, and the first of them is reported: "2-9" with 4 pages gives 2, 3, 4 and 5 as the
    // first one beyond.
    const Case cases[] = {
        {"1-3,5", 6, {1, 2, 3, 5}, 0},
        {"5,1-2,2", 6, {1, 2, 5}, 0},
        {" 2 , 4 ", 4, {2, 4}, 0},
        {"all", 3, {1, 2, 3}, 0},
        {"2-9", 4, {2, 3, 4}, 5},
        {"7", 4, {}, 7},
        {"1,6-8,9", 4, {1}, 6},
    };
    for (const Case& c : cases) {
        const auto list = ParsePageList(c.text);
        ASSERT_TRUE(list) << c.text;
        // Starts at a value no case expects, so the 0 for "none beyond" must have been stored by
        // the call.
        int beyond = -1;
        EXPECT_EQ(ResolvePageList(*list, c.pageCount, beyond), c.pages) << c.text;
        EXPECT_EQ(beyond, c.beyond) << c.text;
    }
}

TEST(PagePatternTest, RefusesWhatIsNoPageList) {
    // Pages count from 1, ranges may not run backwards, and the long number does not fit in a
    // 32-bit int.
    for (const char* text : {"", "0", "3-1", "1-", "-2", "1,,2", "a", "1.5", "1-2-3", "ALL", "99999999999", "+-1"})
        EXPECT_FALSE(ParsePageList(text)) << text;
}

}  // namespace
}  // namespace tavproof
