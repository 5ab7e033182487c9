// The chart's words drawn on output bands: dark where a text is, untouched elsewhere, and
// the same picture whatever the bands' heights.
#include "chart_labels.h"

#include <gtest/gtest.h>

#include "hand_made_page.h"

namespace tavproof {
namespace {

using tavprooftest::PictureSink;

// A white output band by band through the labels, collected as one picture.
PictureSink Draw(const ChartLayout& layout, uint32_t channels, uint32_t bandRows) {
    const std::vector<uint8_t> white(size_t(layout.width) * layout.height * channels, 255);
    PictureSink picture;
    ChartLabelSink labels(layout, {&picture});
    for (uint32_t top = 0; top < layout.height; top += bandRows) {
        // The last band takes the rows that are left: 60 rows in bands of 7 make eight full bands
        // and one of 4. A bandRows larger than the picture gives a single band. It must not be 0,
        // or top would never advance.
        const InkBand inks{layout.width, top, std::min(bandRows, layout.height - top), 8, {}};
        labels.Consume(inks, {layout.width, top, inks.rows, channels, white.data() + size_t(top) * layout.width * channels,
                              size_t(layout.width) * channels});
    }
    labels.Finish();
    EXPECT_TRUE(picture.finished);
    return picture;
}

// The title's box covers columns 10 to 129 and rows 5 to 26, the label's box columns 20 to 189 and
// rows 34 to 50. They share no row, so their dark pixels can be counted apart. The tests repeat
// these numbers and must change with them.
ChartLayout TwoWords() {
    ChartLayout layout;
    layout.width = 200;
    layout.height = 60;
    layout.texts.push_back({10, 5, 120, 22, "Overprint", ChartText::Style::Title, ChartText::Align::Left});
    layout.texts.push_back({20, 34, 170, 17, "Warm Red", ChartText::Style::Label, ChartText::Align::Right});
    return layout;
}

// Reads only the first channel, which is enough because the words are gray. Paler pixels, of 100
// and above, are not counted. The rectangle must lie inside the picture.
size_t DarkPixels(const PictureSink& picture, uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
    size_t dark = 0;
    for (uint32_t y = top; y < top + height; ++y)
        for (uint32_t x = left; x < left + width; ++x) dark += picture.At(x, y)[0] < 100;
    return dark;
}

TEST(ChartLabelsTest, WordsAreDarkInsideTheirBoxesAndNothingChangesOutside) {
    const ChartLayout layout = TwoWords();
    const PictureSink picture = Draw(layout, 3, 1000);
    ASSERT_EQ(picture.rows, layout.height);
    EXPECT_GT(DarkPixels(picture, 10, 5, 120, 22), 60u);
    EXPECT_GT(DarkPixels(picture, 20, 34, 170, 17), 30u);
    // Right-aligned: the name's letters lie in the right half of its box.
    EXPECT_EQ(DarkPixels(picture, 20, 34, 85, 17), 0u);
    for (uint32_t y = 0; y < layout.height; ++y)
        for (uint32_t x = 0; x < layout.width; ++x) {
            // The bounds are each box's left and top plus its size, with the end excluded: 10 +
            // 120 = 130, 5 + 22 = 27, 20 + 170 = 190 and 34 + 17 = 51.
            const bool inBox = (x >= 10 && x < 130 && y >= 5 && y < 27) || (x >= 20 && x < 190 && y >= 34 && y < 51);
            const uint8_t* p = picture.At(x, y);
            if (!inBox) {
                ASSERT_EQ(p[0] + p[1] + p[2], 3 * 255) << x << "," << y;
            }
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "words are gray, at " << x << "," << y;
        }
}

TEST(ChartLabelsTest, BandsOfAnyHeightGiveTheSamePicture) {
    const ChartLayout layout = TwoWords();
    const PictureSink whole = Draw(layout, 3, 1000);
    // Heights 7 and 16 put band edges inside both boxes, for example at rows 7 and 48, so letters
    // are cut and must join without a seam. Height 1 cuts at every row.
    for (const uint32_t rows : {1u, 7u, 16u}) EXPECT_EQ(Draw(layout, 3, rows).pixels, whole.pixels) << rows;
    // A gray output gets the same words on its one channel.
    const PictureSink gray = Draw(layout, 1, 9);
    // Sample i of the gray picture is pixel i, whose first channel in the three-channel picture is
    // at i * 3.
    for (size_t i = 0; i < gray.pixels.size(); ++i) ASSERT_EQ(gray.pixels[i], whole.pixels[i * 3]);
}

TEST(ChartLabelsTest, NamesThatAreNoUtf8AndTooLongForTheirBoxStillDraw) {
    ChartLayout layout;
    layout.width = 100;
    layout.height = 20;
    // The byte 0xfc cannot occur in valid UTF-8, and 600 letters are far wider than a box of 100
    // pixels. One text thus tests both cases at once.
    layout.texts.push_back({0, 0, 100, 20, "Gr\xfcn " + std::string(600, 'W'), ChartText::Style::Label,
                            ChartText::Align::Left});
    const PictureSink picture = Draw(layout, 3, 20);
    EXPECT_GT(DarkPixels(picture, 0, 0, 100, 20), 30u);
}

}  // namespace
}  // namespace tavproof
