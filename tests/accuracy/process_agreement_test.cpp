// A source of process inks only, previewed through the plug-in, shows the colours of the
// press profile's CMYK-to-sRGB conversion evaluated exactly (lcms2's own 8-bit transform is
// up to 20 code values off them on this grid).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "accuracy/accuracy_fixture.h"

namespace tavaccuracy {
namespace {

// Every CMYK combination of eleven levels from 0 to 255.
std::vector<uint8_t> CmykGrid() {
    std::vector<uint8_t> levels;
    for (int i = 0; i <= 10; ++i) levels.push_back(uint8_t(std::lround(i * 25.5)));
    std::vector<uint8_t> grid;
    for (uint8_t c : levels)
        for (uint8_t m : levels)
            for (uint8_t y : levels)
                for (uint8_t k : levels) grid.insert(grid.end(), {c, m, y, k});
    return grid;
}

// The grid as an image of 121 x 121 pixels with padded rows, so the rows are read by their stride.
InterleavedImage GridImage(const std::vector<uint8_t>& grid) {
    const uint32_t width = 121, rows = uint32_t(grid.size() / 4 / width);
    InterleavedImage image(4, 8, width, rows, 12);
    for (uint32_t y = 0; y < rows; ++y) std::copy_n(&grid[size_t(y) * width * 4], width * 4, image.Row(y));
    return image;
}

TEST_F(AccuracyTest, ProcessOnlyPreviewIsWithinOneCodeOfTheExactColoursOnEveryGridPoint) {
    const std::vector<uint8_t> grid = CmykGrid();
    InterleavedImage cmyk = GridImage(grid);
    const uint32_t srgb = host_.CodeProfile(tavhost::kLcmsProfileSRGB);
    for (int32_t intent : {tav::kIntentPerceptual, tav::kIntentRelative, tav::kIntentSaturation,
                           tav::kIntentAbsolute}) {
        const std::vector<uint8_t> expected = ExactPressToSRGB8(grid, intent);
        void* preview = host_.PressPreview({}, srgb, intent);
        ASSERT_NE(preview, nullptr) << "intent " << intent;

        InterleavedImage rgb(3, 8, cmyk.Width(), cmyk.Rows(), 5);
        const Descriptor source = cmyk.Whole(tav::kSpaceCMYK);
        const Descriptor destination = rgb.Whole(tav::kSpaceRGB);
        ASSERT_EQ(host_.Api().TransformApply(preview, &source.head, &destination.head, 0, 0, 0, 0), 0u);

        int worst = 0;
        size_t worstAt = 0;
        for (uint32_t y = 0; y < rgb.Rows(); ++y)
            for (uint32_t x = 0; x < rgb.Width(); ++x)
                for (uint32_t c = 0; c < 3; ++c) {
                    const size_t i = (size_t(y) * rgb.Width() + x) * 3 + c;
                    const int difference = std::abs(int(rgb.Get(x, y, c)) - int(expected[i]));
                    if (difference > worst) worst = difference, worstAt = i;
                }
        EXPECT_LE(worst, 1) << "intent " << intent << ": CMYK " << int(grid[worstAt / 3 * 4]) << ","
                            << int(grid[worstAt / 3 * 4 + 1]) << "," << int(grid[worstAt / 3 * 4 + 2]) << ","
                            << int(grid[worstAt / 3 * 4 + 3]) << " channel " << worstAt % 3;
    }
}

}  // namespace
}  // namespace tavaccuracy
