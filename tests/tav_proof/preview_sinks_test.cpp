// The preview's sinks on hand-made pages whose coverage, TAC and plates are known by
// construction, fed in bands of every size.
#include <gtest/gtest.h>

#include "derived_bands.h"
#include "hand_made_page.h"
#include "ink_report.h"
#include "ink_statistics.h"

namespace tavprooftest {
namespace {

using tavproof::InkStatistics;
using tavproof::InkStatisticsSink;

// Checks the ink statistics, TAC map, plate pictures and reports against pages computed from a
// function of channel, x and y, so every expected figure can be worked out by hand. A test builds
// a page, feeds it to one or more sinks in bands of a chosen number of rows, and reads the result
// or picture only after the feed has ended. The report tests go on to format such a result as text
// and JSON. Bands of 3 and 7 rows leave a short last band on pages of 8 or 10 rows, and 1000
// exceeds every page here, so figures must not depend on where bands are cut.
constexpr uint32_t kBandSizes[] = {1, 3, 7, 1000};

// 10 x 8: cyan full on the left half, black 50 % (128) everywhere, yellow a single 1 in one
// corner, magenta nowhere.
uint32_t HalfCovered(size_t c, uint32_t x, uint32_t y) {
    switch (c) {
        case 0: return x < 5 ? 255 : 0;
        // This is the page's last pixel. With bands of 7 rows it sits alone in a last band of one
        // row, so losing a short band would show up in the yellow figures.
        case 2: return x == 9 && y == 7 ? 1 : 0;
        case 3: return 128;
        default: return 0;
    }
}

TEST(InkStatisticsTest, HalfCoveredPageInEveryBandSize) {
    const HandMadePage page(10, 8, 4, 8, HalfCovered);
    for (const uint32_t bandRows : kBandSizes) {
        SCOPED_TRACE(bandRows);
        // A new sink for each band size, so that no counts carry over from the previous feed.
        InkStatisticsSink sink(Plates({0, 1, 2, 3}), 300);
        page.Feed(bandRows, {&sink});
        const InkStatistics& s = sink.Result();
        EXPECT_EQ(s.width, 10u);
        EXPECT_EQ(s.height, 8u);
        EXPECT_DOUBLE_EQ(s.TouchedPercent(0), 50);
        EXPECT_DOUBLE_EQ(s.MeanPercent(0), 50);
        EXPECT_DOUBLE_EQ(s.MaxPercent(0), 100);
        EXPECT_DOUBLE_EQ(s.TouchedPercent(1), 0);
        EXPECT_DOUBLE_EQ(s.MaxPercent(1), 0);
        EXPECT_DOUBLE_EQ(s.TouchedPercent(2), 100.0 / 80);  // one pixel of 80 touched, however little
        // The mean weighs the amount of ink: 1 of 255 in one pixel of 80 is about 0.005 %, while
        // the touched share of the same plate is 1.25 %.
        EXPECT_DOUBLE_EQ(s.MeanPercent(2), 100.0 / 255 / 80);
        EXPECT_DOUBLE_EQ(s.TouchedPercent(3), 100);
        EXPECT_DOUBLE_EQ(s.MeanPercent(3), 128 * 100.0 / 255);
        // TAC: 100 % + 50.2 % on the left half; its first maximum in row order is 0,0.
        EXPECT_DOUBLE_EQ(s.TacMaxPercent(), (255 + 128) * 100.0 / 255);
        // All 40 pixels of the left half tie at 383, so a later equal sum must not replace the
        // first one found.
        EXPECT_EQ(s.tacMaxX, 0u);
        EXPECT_EQ(s.tacMaxY, 0u);
        EXPECT_EQ(s.overLimit, 0u);
    }
}

// 10 x 10 with a 3 x 2 patch at 4,5 of C, M, Y 100 % and K 20 %: 320 % TAC exactly.
uint32_t Patch320(size_t c, uint32_t x, uint32_t y) {
    // The upper bounds are exclusive: x 4 to 6 and y 5 to 6, six pixels. Bands of 3 rows cut the
    // patch between rows 5 and 6.
    const bool inPatch = x >= 4 && x < 7 && y >= 5 && y < 7;
    if (!inPatch) return c == 0 && x == 0 ? 255 : 0;  // a cyan line, 100 %, elsewhere
    // 51 of 255 is 20 %, so the patch sums to 3 * 255 + 51 = 816, which is 3.2 * 255 with no
    // rounding.
    return c == 3 ? 51 : 255;
}

TEST(InkStatisticsTest, PatchAt320PercentAgainstLimitsAroundIt) {
    const HandMadePage page(10, 10, 4, 8, Patch320);
    // Only sums strictly above the limit count: 320 % gives 0 pixels, while 319.9 % (815.745) is
    // passed by 816. A limit of 0 counts every pixel with ink, the patch and the ten of the cyan
    // line, but not blank paper.
    const struct {
        double limit;
        uint64_t over;
    } cases[] = {{300, 6}, {319.9, 6}, {320, 0}, {0, 6 + 10}, {400, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        for (const uint32_t bandRows : kBandSizes) {
            InkStatisticsSink sink(Plates({0, 1, 2, 3}), c.limit);
            page.Feed(bandRows, {&sink});
            const InkStatistics& s = sink.Result();
            EXPECT_DOUBLE_EQ(s.TacMaxPercent(), 320);
            EXPECT_EQ(s.tacMaxX, 4u);
            EXPECT_EQ(s.tacMaxY, 5u);
            EXPECT_EQ(s.overLimit, c.over);
            EXPECT_DOUBLE_EQ(s.OverLimitPercent(), double(c.over));  // of 100 pixels
        }
    }
}

// The threshold is the largest whole sample sum that is not above the limit, so comparing integers
// gives the same answer as AboveTacLimit. For 33.3 % of 255, which is 84.915, that means 84 passes
// and 85 is over.
TEST(InkStatisticsTest, ThresholdAgreesWithTheLimitAtItsEdge) {
    for (const uint32_t full : {255u, 65535u})
        for (const double limit : {0.0, 0.1, 33.3, 100.0, 299.99, 300.0, 320.0, 6400.0}) {
            const uint64_t threshold = tavproof::TacThreshold(full, limit);
            EXPECT_FALSE(tavproof::AboveTacLimit(threshold, full, limit)) << full << " " << limit;
            EXPECT_TRUE(tavproof::AboveTacLimit(threshold + 1, full, limit)) << full << " " << limit;
        }
    EXPECT_EQ(tavproof::TacThreshold(255, 300), 765u);  // 300 % of 255 exactly is not above
}

TEST(InkStatisticsTest, OnlyThePlatesThatPrintCount) {
    const HandMadePage page(10, 10, 4, 8, Patch320);
    // The page still has four channels, but the patch now sums to 255 + 255 + 51 = 561, or 220 %.
    // Results are indexed by position in this list, not by channel, so black is 2 here.
    InkStatisticsSink sink(Plates({0, 2, 3}), 200);  // magenta off
    page.Feed(4, {&sink});
    EXPECT_DOUBLE_EQ(sink.Result().TacMaxPercent(), 220);
    EXPECT_EQ(sink.Result().overLimit, 6u);
    ASSERT_EQ(sink.Result().plates.size(), 3u);
    EXPECT_DOUBLE_EQ(sink.Result().MaxPercent(2), 20);  // the third plate given is black
}

TEST(InkStatisticsTest, SixteenBitSamplesAndSpots) {
    // A spot at 25 % (16384 of 65535 is a hair above) over cyan 100 % on the top row only.
    const HandMadePage page(4, 4, 5, 16, [](size_t c, uint32_t, uint32_t y) -> uint32_t {
        if (c == 0) return y == 0 ? 65535 : 0;
        return c == 4 ? 16384 : 0;
    });
    // The limit of 120 % is a sum of 78642. The top row reaches 65535 + 16384 = 81919, which no
    // longer fits in 16 bits, and the other rows stay at 16384.
    InkStatisticsSink sink(Plates({0, 1, 2, 3, 4}), 120);
    page.Feed(3, {&sink});
    const InkStatistics& s = sink.Result();
    EXPECT_EQ(s.fullInk, 65535u);
    EXPECT_DOUBLE_EQ(s.TouchedPercent(0), 25);
    EXPECT_DOUBLE_EQ(s.MeanPercent(4), 16384 * 100.0 / 65535);
    EXPECT_DOUBLE_EQ(s.TacMaxPercent(), (65535 + 16384) * 100.0 / 65535);
    EXPECT_EQ(s.overLimit, 4u);
}

TEST(TacMapTest, MarksExactlyThePixelsAboveTheLimitAndFadesTheRest) {
    const HandMadePage page(10, 10, 4, 8, Patch320);
    for (const uint32_t bandRows : kBandSizes) {
        PictureSink picture;
        tavproof::TacMapSink map(Plates({0, 1, 2, 3}), 300, picture);
        page.Feed(bandRows, {&map});
        // These are assertions that stop the test, because the loops below read three channels at
        // all 100 positions and need a complete picture.
        ASSERT_TRUE(picture.finished);
        ASSERT_EQ(picture.rows, 10u);
        ASSERT_EQ(picture.channels, 3u);
        for (uint32_t y = 0; y < 10; ++y)
            for (uint32_t x = 0; x < 10; ++x) {
                const uint8_t* p = picture.At(x, y);
                // Full cyan alone would also match the line at x = 0; black at 51 occurs only
                // inside the patch.
                if (Patch320(0, x, y) == 255 && Patch320(3, x, y) == 51) {
                    EXPECT_EQ(p[0], 255);
                    EXPECT_EQ(p[1], 0);
                    EXPECT_EQ(p[2], 255);
                } else {
                    // Equal channels mean gray, so a faded pixel can't be mistaken for the magenta
                    // mark.
                    EXPECT_EQ(p[0], p[1]) << x << "," << y;
                    EXPECT_EQ(p[1], p[2]) << x << "," << y;
                    EXPECT_GE(p[0], 170) << "not faded at " << x << "," << y;
                }
            }
    }
}

// Fading squeezes lightness into 170 to 255: black becomes 170, white stays 255. One gray channel
// must give the same result as three equal ones.
TEST(TacMapTest, FadingKeepsTheOrderOfLightnessAndWhiteStaysWhite) {
    const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0}, mid[3] = {128, 128, 128};
    EXPECT_EQ(tavproof::FadedGray(white, 3), 255);
    EXPECT_EQ(tavproof::FadedGray(black, 3), 170);
    EXPECT_GT(tavproof::FadedGray(mid, 3), 170);
    EXPECT_LT(tavproof::FadedGray(mid, 3), 255);
    EXPECT_EQ(tavproof::FadedGray(mid, 1), tavproof::FadedGray(mid, 3));
}

TEST(PlateTest, BlackIsInkAndEveryPlateCanBeDrawn) {
    const HandMadePage page(5, 3, 5, 8, [](size_t c, uint32_t x, uint32_t) -> uint32_t {
        const uint32_t levels[] = {0, 1, 128, 254, 255};
        // The page is 5 pixels wide to match the five levels; a wider one would read past the
        // array.
        return c == 4 ? levels[x] : c == 0 ? 255 : 0;
    });
    PictureSink spot, cyan, yellow;
    tavproof::PlateSink spotPlate(4, spot), cyanPlate(0, cyan), yellowPlate(2, yellow);
    // One pass serves all three sinks, and 3 rows in bands of 2 end with a short band.
    page.Feed(2, {&spotPlate, &cyanPlate, &yellowPlate});
    ASSERT_EQ(spot.rows, 3u);
    ASSERT_EQ(spot.channels, 1u);
    // Each value is 255 minus the sample, so full ink is drawn black and bare paper white: 128
    // becomes 127.
    const uint8_t expected[] = {255, 254, 127, 1, 0};
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(*spot.At(x, y), expected[x]) << x;
            EXPECT_EQ(*cyan.At(x, y), 0);
            EXPECT_EQ(*yellow.At(x, y), 255);
        }
    EXPECT_TRUE(spot.finished);

    // Gives the samples 0, 32767 and 65535. The middle one scales to 127.498 of 255, so it is
    // drawn as 255 - 127 = 128.
    const HandMadePage wide(3, 1, 4, 16, [](size_t, uint32_t x, uint32_t) -> uint32_t { return x * 32767 + x / 2; });
    PictureSink plate16;
    tavproof::PlateSink plate16Sink(1, plate16);
    wide.Feed(1, {&plate16Sink});
    EXPECT_EQ(*plate16.At(0, 0), 255);
    EXPECT_EQ(*plate16.At(1, 0), 128);
    EXPECT_EQ(*plate16.At(2, 0), 0);
}

TEST(InkReportTest, TableAndJsonCarryTheFigures) {
    // Patch320 returns 255 in the patch for any channel but black, so the spot is forced to 0 to
    // keep the maximum at 320 %.
    const HandMadePage page(10, 10, 5, 8, [](size_t c, uint32_t x, uint32_t y) { return c == 4 ? 0 : Patch320(c, x, y); });
    std::vector<tavproof::ProofPlate> plates = Plates({0, 1, 2, 3, 4});
    // The quotes and the line break in the name are there to exercise the JSON escaping.
    plates[4] = {4, "Gold \"metallic\"\n", false, "lab:80,5,60@0.9", "inks.txt:3"};
    InkStatisticsSink sink(plates, 300);
    page.Feed(10, {&sink});
    tavproof::PageReport report{"job.tif", 0, plates, sink.Result(), {}};
    const std::string text = tavproof::ReportText(report);
    EXPECT_NE(text.find("Ink coverage of job.tif (10 x 10 pixels"), std::string::npos) << text;
    EXPECT_NE(text.find("lab:80,5,60@0.9"), std::string::npos) << text;
    EXPECT_NE(text.find("inks.txt:3"), std::string::npos) << text;
    EXPECT_NE(text.find("max 320.0 % at 4,5; 6.00 % of the page above the limit of 300 % (6 pixels)"), std::string::npos)
        << text;

    const std::string json = tavproof::ReportJson(report);
    EXPECT_NE(json.find("\"name\": \"Gold \\\"metallic\\\"\\u000a\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"kind\": \"spot\", \"definition\": \"lab:80,5,60@0.9\", \"source\": \"inks.txt:3\""),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"tac\": {\"maxPercent\": 320.0000, \"maxAt\": {\"x\": 4, \"y\": 5}, \"limitPercent\": "
                        "300.0000, \"overLimitPercent\": 6.0000, \"overLimitPixels\": 6}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"page\": null"), std::string::npos);
    // With true the reports are wrapped in an array; with false a single report stands as a bare
    // object.
    const std::string pages = tavproof::ReportJsonDocument({report, report}, true);
    EXPECT_TRUE(pages.starts_with("[\n{")) << pages;
    EXPECT_TRUE(pages.ends_with("}\n]\n")) << pages;
    EXPECT_TRUE(tavproof::ReportJsonDocument({report}, false).starts_with("{"));
}

TEST(InkReportTest, JsonStringsKeepUtf8AndEscapeTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"Pantone 185 C", "\"Pantone 185 C\""},
        {"Gr\xc3\xbcn", "\"Gr\xc3\xbcn\""},            // UTF-8 kept
        {"Gr\xfcn", "\"Gr\\u00fcn\""},                  // a Latin-1 byte: its code point
        {"a\\b\"c\td", "\"a\\\\b\\\"c\\u0009d\""},
        {"\xe2\x82", "\"\\u00e2\\u0082\""},             // a cut sequence
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},  // a surrogate is no UTF-8
    };
    for (const auto& [text, json] : cases) EXPECT_EQ(tavproof::JsonString(text), json);
}

}  // namespace
}  // namespace tavprooftest
