/*
 * Takes a --probe option from its text to a printed reading. ParseProbe splits and checks the
 * text, ResolveProbe turns it into a pixel inside the image, ProbeSink picks that pixel's inks and
 * output values out of the passing bands, and ProbeText prints them. A reading stays empty until
 * the band with its row has passed, and its L*a*b* value is filled in from outside this code.
 * Every bad request ends in Refuse, which quotes the user's own text.
 */
#include "probe.h"

#include <cmath>
#include <cstdio>

#include "band_samples.h"
#include "ink_name.h"
#include "text_util.h"
#include "tool_error.h"

namespace tavproof {

namespace {

// Never returns, so callers may go on to use a value right after the check that refuses it.
[[noreturn]] void Refuse(const std::string& text, const std::string& why) {
    throw UsageError("--probe " + Quoted(text) + ": " + why);
}

// Reads one number with its unit; `text` is the whole probe and serves the messages only. "12.5mm"
// gives 12.5 in millimetres, while "40px" and "40" both give pixel 40, as the unit starts out as
// Pixel.
ProbeCoordinate ParseCoordinate(const std::string& text, std::string_view piece) {
    piece = Trim(piece);
    ProbeCoordinate coordinate;
    if (piece.ends_with("mm")) {
        coordinate.unit = ProbeUnit::Millimetre;
        piece.remove_suffix(2);
    } else if (piece.ends_with("pt")) {
        coordinate.unit = ProbeUnit::Point;
        piece.remove_suffix(2);
    } else if (piece.ends_with("px")) {
        piece.remove_suffix(2);
    }
    const auto value = ParseFiniteNumber(piece);
    if (!value) Refuse(text, "write X,Y in pixels, or with mm or pt after each number");
    if (*value < 0) Refuse(text, "a coordinate is negative; points are measured from the top-left");
    // Tests the value, not the spelling: 12.0 passes as a pixel and 12.5 does not.
    if (coordinate.unit == ProbeUnit::Pixel && *value != std::floor(*value))
        Refuse(text, "pixels are whole numbers (or give mm or pt on a PDF page)");
    coordinate.value = *value;
    return coordinate;
}

// Rounds down to the pixel that contains the point: 10 mm at 300 pixels per inch is 118.11, so
// pixel 118. Pixel coordinates ignore the resolution.
double ToPixels(const ProbeCoordinate& coordinate, double pixelsPerInch) {
    switch (coordinate.unit) {
        case ProbeUnit::Millimetre: return std::floor(coordinate.value / 25.4 * pixelsPerInch);
        case ProbeUnit::Point: return std::floor(coordinate.value / 72.0 * pixelsPerInch);
        default: return coordinate.value;
    }
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

ProbeRequest ParseProbe(const std::string& text) {
    const std::vector<std::string_view> pieces = Split(text, ',');
    if (pieces.size() != 2) Refuse(text, "write X,Y in pixels, or with mm or pt after each number");
    return {text, ParseCoordinate(text, pieces[0]), ParseCoordinate(text, pieces[1])};
}

ProbePixel ResolveProbe(const ProbeRequest& probe, std::optional<double> pixelsPerInch, uint32_t width,
                        uint32_t height) {
    if (!pixelsPerInch && (probe.x.unit != ProbeUnit::Pixel || probe.y.unit != ProbeUnit::Pixel))
        Refuse(probe.text, "mm and pt measure PDF pages; give pixels for this input");
    const double x = ToPixels(probe.x, pixelsPerInch.value_or(0));
    const double y = ToPixels(probe.y, pixelsPerInch.value_or(0));
    // Compared as doubles before the casts below, so a huge coordinate is refused rather than
    // converted out of range. In an image 100 pixels wide, 99 is the last valid x.
    if (x >= width || y >= height)
        Refuse(probe.text, "lies outside the image (" + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels, from 0,0 to " + std::to_string(width - 1) + "," + std::to_string(height - 1) +
                               ")");
    return {uint32_t(x), uint32_t(y)};
}

ProbeSink::ProbeSink(std::vector<ProbeRequest> requests, std::vector<ProbePixel> pixels, std::vector<ProofPlate> plates)
    : plates_(std::move(plates)) {
    for (size_t i = 0; i < requests.size() && i < pixels.size(); ++i) {
        ProbeReading reading;
        reading.text = requests[i].text;
        reading.pixel = pixels[i];
        readings_.push_back(std::move(reading));
    }
}

void ProbeSink::Consume(const InkBand& inks, const OutputBand& output) {
    for (ProbeReading& reading : readings_) {
        const ProbePixel at = reading.pixel;
        // A band with firstRow 64 and 32 rows covers rows 64 to 95, so a probe at y 70 is read
        // from its row 6 and one at y 96 waits for a later band.
        if (at.y < inks.firstRow || at.y >= inks.firstRow + inks.rows || at.x >= inks.width) continue;
        const uint32_t row = at.y - inks.firstRow;
        reading.bitsPerSample = inks.bitsPerSample;
        // All ink channels are kept, not just the printing plates, because the L*a*b* transform
        // needs the full set. They must be in place before the plate loop, which looks them up by
        // bandChannel.
        reading.samples.clear();
        for (const ImageChannel& channel : inks.channels)
            reading.samples.push_back(SampleAt(channel, inks.bitsPerSample, at.x, row));
        const double full = FullInk(inks.bitsPerSample);
        reading.platePercent.clear();
        uint64_t sum = 0;
        for (const ProofPlate& plate : plates_) {
            const uint32_t value = reading.samples[plate.bandChannel];
            // With a full value of 255, a sample of 51 reads as 20 %.
            reading.platePercent.push_back(value * 100.0 / full);
            sum += value;
        }
        // Only the printing plates count towards the total. It is scaled once from the integer
        // sum, so no rounding adds up.
        reading.tacPercent = double(sum) * 100.0 / full;
        reading.outputChannels = output.channels;
        // Rows are rowBytes apart and the channels of a pixel lie side by side; the values are
        // copied into the reading.
        const uint8_t* pixel = output.pixels + size_t(row) * output.rowBytes + size_t(at.x) * output.channels;
        reading.output.assign(pixel, pixel + output.channels);
    }
}

std::string ProbeText(const std::vector<ProofPlate>& plates, const std::vector<ProbeReading>& readings,
                      unsigned page) {
    std::string text;
    for (const ProbeReading& reading : readings) {
        text += "Probe " + reading.text + (page ? " on page " + std::to_string(page) : std::string()) + " (pixel " + std::to_string(reading.pixel.x) + "," +
                std::to_string(reading.pixel.y) + "):\n";
        // Stops at the shorter list, so a reading that no band has filled prints no plate lines.
        for (size_t p = 0; p < plates.size() && p < reading.platePercent.size(); ++p)
            text += "  " + (plates[p].process ? plates[p].name : SpellSpotName(plates[p].name)) + " " + Fixed(reading.platePercent[p], 1) + " %\n";
        text += "  TAC " + Fixed(reading.tacPercent, 1) + " %\n";
        if (reading.lab)
            text += "  L*a*b* (D50) " + Fixed((*reading.lab)[0], 2) + ", " + Fixed((*reading.lab)[1], 2) + ", " +
                    Fixed((*reading.lab)[2], 2) + "\n";
        text += reading.outputChannels == 1 ? "  output gray" : "  output RGB";
        // to_string widens the byte to an int, so 200 prints as a number and not as a character.
        for (size_t c = 0; c < reading.output.size(); ++c) text += (c ? ", " : " ") + std::to_string(reading.output[c]);
        text += "\n";
    }
    return text;
}

}  // namespace tavproof
