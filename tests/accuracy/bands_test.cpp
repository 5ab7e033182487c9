// Eight threads applying one overprint transform to bands of an image give the bytes of one
// thread applying another transform of the same profiles to the whole image.
#include <algorithm>
#include <latch>
#include <random>
#include <thread>

#include "accuracy/accuracy_fixture.h"

namespace tavaccuracy {
namespace {

constexpr LabInk kRed = {"Warm Red", 52.0f, 68.0f, 48.0f, 0.9};
constexpr LabInk kBlue = {"Reflex Blue", 24.0f, 20.0f, -62.0f, 0.3};

TEST_F(AccuracyTest, EightThreadsOnBandsGiveTheBytesOfOneThread) {
    constexpr uint32_t kThreads = 8, kWidth = 517, kRows = 203;  // bands of 25 and 26 rows
    const uint32_t srgb = host_.CodeProfile(tavhost::kLcmsProfileSRGB);
    for (uint32_t bits : {8u, 16u}) {
        InterleavedImage in(6, bits, kWidth, kRows, 6);
        std::mt19937 random(bits);
        for (uint32_t y = 0; y < kRows; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                for (uint32_t c = 0; c < 6; ++c) in.Set(x, y, c, uint16_t(random() >> (bits == 8 ? 24 : 16)));

        // Each transform is first used here, so the threads also race to compile it.
        void* banded = host_.PressPreview({kRed, kBlue}, srgb);
        void* whole = host_.PressPreview({kRed, kBlue}, srgb);
        ASSERT_NE(banded, nullptr);
        ASSERT_NE(whole, nullptr);

        InterleavedImage outBanded(3, bits, kWidth, kRows, 2);
        std::vector<uint32_t> results(kThreads, ~0u);
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                const uint32_t first = t * kRows / kThreads, last = (t + 1) * kRows / kThreads;
                const Descriptor source = in.Band(tav::kSpaceCMYK, first, last - first);
                const Descriptor destination = outBanded.Band(tav::kSpaceRGB, first, last - first);
                start.arrive_and_wait();
                results[t] = host_.Api().TransformApply(banded, &source.head, &destination.head, 0, 0, 0, 0);
            });
        for (std::thread& thread : threads) thread.join();
        for (uint32_t t = 0; t < kThreads; ++t) EXPECT_EQ(results[t], 0u) << "band " << t;

        InterleavedImage outWhole(3, bits, kWidth, kRows, 2);
        // The banded output starts as zeros, this one as 0xff: a pixel left unwritten shows.
        std::fill(outWhole.Bytes().begin(), outWhole.Bytes().end(), 0xff);
        const Descriptor source = in.Whole(tav::kSpaceCMYK);
        const Descriptor destination = outWhole.Whole(tav::kSpaceRGB);
        ASSERT_EQ(host_.Api().TransformApply(whole, &source.head, &destination.head, 0, 0, 0, 0), 0u);
        for (uint32_t y = 0; y < kRows; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                for (uint32_t c = 0; c < 3; ++c)
                    ASSERT_EQ(outBanded.Get(x, y, c), outWhole.Get(x, y, c))
                        << bits << " bits, pixel " << x << "," << y << " channel " << c;
    }
}

}  // namespace
}  // namespace tavaccuracy
