// The chart's words: its headings, row and column labels and ink key, drawn with Pango on
// the output after the transform, band by band, in the margins the layout made for them.
// They are never ink, so no report, TAC map or plate counts them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chart.h"
#include "proof_band.h"

namespace tavproof {

// The gray level of the words on every output channel.
constexpr uint8_t kChartTextLevel = 0x1a;

// Draws the layout's texts into each band it is given and hands the band on to `next`.
class ChartLabelSink : public BandSink {
public:
    ChartLabelSink(const ChartLayout& layout, std::vector<BandSink*> next);
    ~ChartLabelSink() override;
    ChartLabelSink(const ChartLabelSink&) = delete;
    ChartLabelSink& operator=(const ChartLabelSink&) = delete;

    void Consume(const InkBand& inks, const OutputBand& output) override;
    void Finish() override;

    struct Fonts;  // Pango's font map and context, the sink's own

private:
    const ChartLayout& layout_;
    std::unique_ptr<Fonts> fonts_;
    std::vector<BandSink*> next_;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> coverage_;
};

}  // namespace tavproof
