// --probe: what it accepts, which pixel it names, and what it reads from the bands.
#include "probe.h"

#include <gtest/gtest.h>

#include "hand_made_page.h"
#include "tool_error.h"

namespace tavproof {
namespace {

// Follows a probe from its command-line text to the printed reading. ParseProbe splits the text
// into x and y, each with its own unit; ResolveProbe turns them into a pixel, using the resolution
// for page units and the image size as the bound; both report failure as a ToolError. ProbeSink
// then collects the samples, plate percentages, TAC and output at those pixels while the bands are
// fed, and ProbeText formats its readings.
TEST(ProbeTest, ParsesPixelsAndPageUnits) {
    const struct {
        const char* text;
        double x, y;
        ProbeUnit xUnit, yUnit;
    } cases[] = {
        {"12,40", 12, 40, ProbeUnit::Pixel, ProbeUnit::Pixel},
        {" 0 , 7 ", 0, 7, ProbeUnit::Pixel, ProbeUnit::Pixel},
        {"3px,4px", 3, 4, ProbeUnit::Pixel, ProbeUnit::Pixel},
        {"12.5mm,30mm", 12.5, 30, ProbeUnit::Millimetre, ProbeUnit::Millimetre},
        {"72pt,10mm", 72, 10, ProbeUnit::Point, ProbeUnit::Millimetre},
    };
    for (const auto& c : cases) {
        const ProbeRequest probe = ParseProbe(c.text);
        // The text is kept as typed, spaces included.
        EXPECT_EQ(probe.text, c.text);
        EXPECT_DOUBLE_EQ(probe.x.value, c.x) << c.text;
        EXPECT_DOUBLE_EQ(probe.y.value, c.y) << c.text;
        EXPECT_EQ(probe.x.unit, c.xUnit) << c.text;
        EXPECT_EQ(probe.y.unit, c.yUnit) << c.text;
    }
}

TEST(ProbeTest, RefusesWhatNamesNoPoint) {
    // Pixels must be whole numbers, although 12.5mm is accepted. An unknown unit and nan are
    // refused as bad syntax, like a missing coordinate.
    const std::pair<const char*, const char*> cases[] = {
        {"12", "write X,Y"},       {"1,2,3", "write X,Y"},   {"a,b", "write X,Y"},
        {"-1,4", "negative"},      {"1.5,2", "whole"},        {"1in,2", "write X,Y"},
        {",", "write X,Y"},        {"nan,1", "write X,Y"},
    };
    for (const auto& [text, part] : cases) {
        try {
            ParseProbe(text);
            // Reached only when ParseProbe returns, since a throw skips it.
            ADD_FAILURE() << text << " was accepted";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.ExitCode(), kExitUsage);
            EXPECT_TRUE(std::string(error.what()).starts_with("--probe \"" + std::string(text) + "\": ")) << error.what();
            EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
        }
    }
}

TEST(ProbeTest, ResolvesToPixelsInsideTheImageOnly) {
    EXPECT_EQ(ResolveProbe(ParseProbe("9,4"), std::nullopt, 10, 5).x, 9u);
    EXPECT_EQ(ResolveProbe(ParseProbe("9,4"), std::nullopt, 10, 5).y, 4u);
    // 25.4 mm is one inch; 36 pt half an inch.
    const ProbePixel page = ResolveProbe(ParseProbe("25.4mm,36pt"), 150.0, 400, 400);
    // 25.4 mm at 150 ppi is 150 pixels, and 36 pt is 36 / 72 * 150 = 75.
    EXPECT_EQ(page.x, 150u);
    EXPECT_EQ(page.y, 75u);
    // Positions count from 0, so x = 10 is already outside a width of 10. The very large x doesn't
    // fit in 32 bits and must be refused, not wrapped round to a pixel inside.
    const std::pair<const char*, std::optional<double>> outside[] = {
        {"10,0", std::nullopt}, {"0,5", std::nullopt}, {"100000000000,0", std::nullopt},
        {"2mm,2mm", std::nullopt},  // no page: mm means nothing
        {"68mm,0", 150.0},          // 401 pixels at 150 ppi
    };
    for (const auto& [text, resolution] : outside) {
        const uint32_t size = resolution ? 400 : 10;
        EXPECT_THROW(ResolveProbe(ParseProbe(text), resolution, size, resolution ? 400 : 5), ToolError) << text;
    }
}

TEST(ProbeTest, ReadsEveryPlateTheTacAndTheOutputAtItsPixel) {
    using tavprooftest::HandMadePage;
    const HandMadePage page(6, 9, 5, 8, [](size_t c, uint32_t x, uint32_t y) -> uint32_t {
        // Only pixel 2,7 has ink. With bands of 4 rows it lies in the last row of the second band,
        // so the sink has to turn page rows into band rows.
        return x == 2 && y == 7 ? uint32_t(std::vector<uint32_t>{255, 0, 128, 51, 204}[c]) : 0;
    });
    std::vector<ProofPlate> plates = tavprooftest::Plates({0, 2, 3, 4});  // magenta does not print
    // The requests and their resolved pixels are parallel lists, and the readings come back in the
    // same order.
    ProbeSink sink({ParseProbe("2,7"), ParseProbe("5,0")}, {{2, 7}, {5, 0}}, plates);
    page.Feed(4, {&sink});
    const std::vector<ProbeReading>& readings = sink.Readings();
    ASSERT_EQ(readings.size(), 2u);
    const ProbeReading& hit = readings[0];
    // Samples cover all five channels, magenta too, whereas the percentages below cover just the
    // four given plates, by position: index 1 is channel 2.
    EXPECT_EQ(hit.samples, (std::vector<uint32_t>{255, 0, 128, 51, 204}));
    ASSERT_EQ(hit.platePercent.size(), 4u);
    EXPECT_DOUBLE_EQ(hit.platePercent[0], 100);
    EXPECT_DOUBLE_EQ(hit.platePercent[1], 128 * 100.0 / 255);
    EXPECT_DOUBLE_EQ(hit.platePercent[2], 20);
    EXPECT_DOUBLE_EQ(hit.platePercent[3], 80);
    // 255 + 128 + 51 + 204 = 638, about 250.2 %.
    EXPECT_DOUBLE_EQ(hit.tacPercent, (255 + 128 + 51 + 204) * 100.0 / 255);
    EXPECT_EQ(hit.output, (std::vector<uint8_t>{HandMadePage::OutputAt(2, 7, 0), HandMadePage::OutputAt(2, 7, 1),
                                                HandMadePage::OutputAt(2, 7, 2)}));
    EXPECT_DOUBLE_EQ(readings[1].tacPercent, 0);
    EXPECT_EQ(readings[1].output[0], HandMadePage::OutputAt(5, 0, 0));

    const std::string text = ProbeText(plates, readings);
    // B is absent because channel 1 is not among the plates.
    EXPECT_NE(text.find("Probe 2,7 (pixel 2,7):\n  A 100.0 %\n  C 50.2 %\n  D 20.0 %\n  E 80.0 %\n  TAC 250.2 %\n"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace tavproof
