// The pipeline in-process with the real plug-in: sinks see every band once, in row order,
// with the plates that print and the transform's output for exactly those rows, whatever
// the thread count; failures stop the run and reach the caller; a transform serves many runs.
#include "proof_pipeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "band_apply.h"
#include "icc_profiles.h"
#include "proof_session.h"
#include "tav/codes.h"
#include "tool_error.h"
#include "support/test_files.h"

namespace tavproof {
namespace {

constexpr const char* kProcessProfile = tavtest::kPressProfilePath;
constexpr uint32_t kWidth = 1500;  // wide enough for bands of 116 rows
// With bands of 116 rows the image splits into 116, 116 and 69, so a short last band is tested
// too.
constexpr uint32_t kHeight = 301;

// A six-channel 8-bit image: C, M, Y, K, Red, Blue, every value a function of its place.
ChannelImage TestImage() {
    ChannelImage image(kWidth, kHeight, 8);
    const char* names[] = {"Cyan", "Magenta", "Yellow", "Black", "Red", "Blue"};
    for (size_t c = 0; c < 6; ++c) {
        uint8_t* plane = image.AddPlane();
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) plane[size_t(y) * kWidth + x] = uint8_t(x * (c + 1) + y * 7 * c);
        image.AddChannel({names[c], "test image", plane, 1, kWidth});
    }
    return image;
}

// The plug-in with an overprint transform for the L*a*b* spot inks given, in that order.
class TestTransform {
public:
    // The order of `spots` fixes the order of the transform's inputs after the four process inks;
    // the selection and the bands fed to it must list their spot channels the same way. Each step
    // uses the results of the one before: profiles, spot colours, source and output profile, then
    // the transform.
    explicit TestTransform(const std::vector<InkDefinition>& spots)
        : session_(TAV_PLUGIN_PATH),
          process_(session_.ProfileFromIcc(ReadProfileFile(kProcessProfile), kProcessProfile)),
          output_(session_.ProfileFromCode(tavhost::kLcmsProfileSRGB, "sRGB")),
          lab_(session_.ProfileFromCode(tavhost::kLcmsProfileLab, "fLab")) {
        for (const InkDefinition& ink : spots) spots_.push_back(session_.MakeSpotColor(ink, lab_));
        source_ = session_.MakeSourceProfile(process_, spots_);
        outputProfile_ = session_.MakeProcessProfile(output_, "sRGB");
        transform_ = session_.MakeTransform(source_, outputProfile_, 1);
    }
    const tavhost::TavApi& Api() const { return session_.Api(); }
    void* Get() const { return transform_.Get(); }

private:
    // Declared first so that it is built before everything made through it and destroyed after it;
    // members go in reverse order of declaration.
    ProofSession session_;
    EngineProfile process_;
    EngineProfile output_;
    EngineProfile lab_;  // the spot inks are given in L*a*b*
    std::vector<PluginObject> spots_;
    PluginObject source_;
    PluginObject outputProfile_;
    PluginObject transform_;
};

// Keeps a copy of everything it is given, and what it was given in which order.
class RecordingSink final : public BandSink {
public:
    // The vectors grow without a lock, so this sink counts on being called for one band at a time.
    void Consume(const InkBand& inks, const OutputBand& output) override {
        bands.push_back({output.firstRow, output.rows});
        EXPECT_EQ(inks.firstRow, output.firstRow);
        EXPECT_EQ(inks.rows, output.rows);
        EXPECT_EQ(output.width, kWidth);
        // The first band sets the number of plates, and every later band must bring the same
        // number.
        if (plates.empty()) plates.resize(inks.channels.size());
        ASSERT_EQ(inks.channels.size(), plates.size());
        for (size_t c = 0; c < inks.channels.size(); ++c)
            for (uint32_t y = 0; y < inks.rows; ++y)
                for (uint32_t x = 0; x < inks.width; ++x) {
                    const ImageChannel& channel = inks.channels[c];
                    // Going through both strides leaves each plate packed, so the tests can find a
                    // sample at y * kWidth + x however the band was laid out.
                    plates[c].push_back(channel.origin[size_t(y) * channel.rowStride + size_t(x) * channel.pixelStride]);
                }
        for (uint32_t y = 0; y < output.rows; ++y)
            pixels.insert(pixels.end(), output.pixels + y * output.rowBytes,
                          output.pixels + y * output.rowBytes + size_t(output.width) * output.channels);
    }
    void Finish() override { ++finished; }

    std::vector<std::pair<uint32_t, uint32_t>> bands;  // first row, rows
    std::vector<std::vector<uint8_t>> plates;
    std::vector<uint8_t> pixels;
    int finished = 0;
};

InkSelection RedAndBlueWithoutMagenta() {
    InkSelection selection;
    // In the order C, M, Y, K, so the second entry switches Magenta off.
    selection.processOn = {true, false, true, true};
    // Indexes into the image's channels, entry for entry with spotInks below: channel 5 goes with
    // the Blue ink, channel 4 with Red. Changing one list without the other would print a plate
    // with the wrong ink.
    selection.spotChannels = {5, 4};  // Blue, then Red: the transform's order
    selection.spotInks = {ParseInkDefinition("Blue=lab:25,20,-60@0.4"), ParseInkDefinition("Red=lab:48,68,48")};
    return selection;
}

TEST(ProofPipelineTest, SinksSeeEveryBandInOrderWithThePrintingPlatesAndTheirOutput) {
    const InkSelection selection = RedAndBlueWithoutMagenta();
    const TestTransform transform(selection.spotInks);
    ImageSource source(TestImage(), "test image");
    const ChannelImage& image = source.Image();

    // The whole image in one Apply, fed the same plates.
    InkBand whole{kWidth, 0, kHeight, 8, {}};
    const std::vector<uint8_t> noInk(size_t(kWidth) * kHeight, 0);
    // An ink that is switched off keeps its place as a plate of zeros, because the transform still
    // expects six inputs. Leaving it out would shift Yellow and all that follow by one.
    for (const size_t c : {0, 1, 2, 3, 5, 4})
        whole.channels.push_back(c == 1 ? ImageChannel{"Magenta", "", noInk.data(), 1, kWidth} : image.Channels()[c]);
    std::vector<uint8_t> expected(size_t(kWidth) * kHeight * 3);
    ApplyBand(transform.Api(), transform.Get(), whole, tav::kSpaceRGB, expected.data(), kWidth * 3, 3);

    std::vector<std::pair<uint32_t, uint32_t>> firstBands;
    for (const unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        RecordingSink first, second;
        ProgressBar progress(false, kHeight);
        RunProofPipeline(transform.Api(), transform.Get(), source, selection, tav::kSpaceRGB, threads, progress,
                         {&first, &second});
        EXPECT_EQ(first.finished, 1);
        // With fewer bands the checks on order and on the thread count would prove little.
        ASSERT_GT(first.bands.size(), 2u);
        // Each band must start where the last one ended, and the final end must be the image
        // height; together that rules out gaps, overlaps and repeats.
        uint32_t next = 0;
        for (const auto& [top, rows] : first.bands) {
            EXPECT_EQ(top, next);
            next = top + rows;
        }
        EXPECT_EQ(next, kHeight);
        // The single-threaded run comes first and sets the band layout that the runs with 3 and 8
        // threads must repeat.
        if (firstBands.empty()) firstBands = first.bands;
        EXPECT_EQ(first.bands, firstBands) << "the bands depend on the thread count";
        // Compared inside EXPECT_TRUE so that a mismatch does not print the buffers, 1500 * 301 *
        // 3 = 1354500 bytes each.
        EXPECT_TRUE(first.pixels == expected) << "the output differs from one Apply of the whole image";
        EXPECT_TRUE(second.pixels == first.pixels);
        ASSERT_EQ(first.plates.size(), 6u);
        for (size_t plate = 0; plate < 6; ++plate) {
            const size_t channel = std::vector<size_t>{0, 1, 2, 3, 5, 4}[plate];
            // Samples 9 rows and 15 columns of each plate; the steps of 37 and 101 spread them
            // over all the bands.
            for (uint32_t y = 0; y < kHeight; y += 37)
                for (uint32_t x = 0; x < kWidth; x += 101) {
                    const uint8_t stored = image.Channels()[channel].origin[size_t(y) * kWidth + x];
                    ASSERT_EQ(first.plates[plate][size_t(y) * kWidth + x], channel == 1 ? 0 : stored)
                        << "plate " << plate << " at " << x << "," << y;
                }
        }
    }
}

// A source that fails on the band that holds `failingRow`.
class FailingSource final : public InkSource {
public:
    FailingSource(uint32_t failingRow) : inner_(TestImage(), "test image"), failingRow_(failingRow) {}
    const std::string& Name() const override { return inner_.Name(); }
    uint32_t Width() const override { return inner_.Width(); }
    uint32_t Height() const override { return inner_.Height(); }
    uint32_t BitsPerSample() const override { return 8; }
    const std::vector<ImageChannel>& Channels() const override { return inner_.Channels(); }
    void ReadRows(uint32_t firstRow, uint32_t rows, InkRows& band) override {
        // True for the one band whose half-open range holds the row: for row 200, a band of rows
        // 116 to 231. It throws before any row of that band is read.
        if (failingRow_ >= firstRow && failingRow_ < firstRow + rows)
            throw RunError("broken.tif: cannot read row " + std::to_string(failingRow_));
        inner_.ReadRows(firstRow, rows, band);
    }

private:
    ImageSource inner_;
    uint32_t failingRow_;
};

class ThrowingSink final : public BandSink {
public:
    void Consume(const InkBand&, const OutputBand& output) override {
        // The first band passes and the second fails. Calls are counted before the throw, so a
        // call made after the failure would show up in the total.
        if (++calls == 2) throw RunError("out.png: cannot write: No space left on device");
        EXPECT_EQ(output.firstRow == 0, calls == 1);
    }
    int calls = 0;
};

TEST(ProofPipelineTest, TheFirstFailureStopsTheRunAndReachesTheCallerWithoutFinish) {
    const InkSelection selection = RedAndBlueWithoutMagenta();
    const TestTransform transform(selection.spotInks);
    for (const unsigned threads : {1u, 4u}) {
        FailingSource broken(200);
        RecordingSink sink;
        ProgressBar progress(false, kHeight);
        try {
            RunProofPipeline(transform.Api(), transform.Get(), broken, selection, tav::kSpaceRGB, threads, progress, {&sink});
            // Reached only if the run returns normally, which would mean the read error got lost.
            ADD_FAILURE() << "a failed read was not reported";
        } catch (const ToolError& error) {
            // The message must arrive word for word, also when several threads are at work.
            EXPECT_STREQ(error.what(), "broken.tif: cannot read row 200");
        }
        EXPECT_EQ(sink.finished, 0);
        // The end of a band is exclusive, so below 201 means that no band holding row 200 was
        // delivered.
        for (const auto& band : sink.bands) EXPECT_LT(band.first + band.second, 201u);

        ImageSource source(TestImage(), "test image");
        ThrowingSink full;
        RecordingSink after;
        // The throwing sink is listed first, so the recorder behind it gets the first band but
        // never the second.
        EXPECT_THROW(RunProofPipeline(transform.Api(), transform.Get(), source, selection, tav::kSpaceRGB, threads,
                                      progress, {&full, &after}),
                     ToolError);
        // Exactly two: no band may reach the sink once it has thrown, even with four threads.
        EXPECT_EQ(full.calls, 2);
        EXPECT_EQ(after.bands.size(), 1u);  // the sink after the failing one saw no more
        EXPECT_EQ(after.finished, 0);
    }
}

TEST(ProofPipelineTest, OneTransformServesRunAfterRunAndOtherOutputSpacesAreRefused) {
    const InkSelection selection = RedAndBlueWithoutMagenta();
    const TestTransform transform(selection.spotInks);
    ImageSource source(TestImage(), "test image");
    RecordingSink first, again;
    ProgressBar progress(false, kHeight);
    RunProofPipeline(transform.Api(), transform.Get(), source, selection, tav::kSpaceRGB, 4, progress, {&first});
    // The same transform and source again with another thread count, so anything left over from
    // the first run would show in the pixels.
    RunProofPipeline(transform.Api(), transform.Get(), source, selection, tav::kSpaceRGB, 2, progress, {&again});
    EXPECT_TRUE(again.pixels == first.pixels);
    // The transform was built for sRGB output, so a request for CMYK must end in an error.
    EXPECT_THROW(RunProofPipeline(transform.Api(), transform.Get(), source, selection, tav::kSpaceCMYK, 2, progress,
                                  {&again}),
                 ToolError);
}

}  // namespace
}  // namespace tavproof
