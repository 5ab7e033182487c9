// Accuracy of the engine's kernel, reported beside the speed figures: each case converts its
// pixels once through the engine's own procedures (the chain the plug-in builds: the press
// profile to XYZ, spot mixers, XYZ to the output profile) and records the worst difference,
// in code values, from the chain evaluated exactly (tests/accuracy/exact_model.h). The
// tests assert the same bounds (tests/lcms_engine/kernel_accuracy_test.cpp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "accuracy/exact_model.h"
#include "bench_world.h"
#include "lcms_engine/gray_profile_builder.h"

namespace tavbench {
namespace {

using tavaccuracy::ExactModel;
using tavaccuracy::ExactSpot;

// The three words go to the spot mixer as the solid ink, followed by a zero fourth word. The last
// number is the solidity, 0 here and 0.6 for the other ink.
constexpr ExactSpot kTransparent{{20000, 15000, 4000}, 0.0};
constexpr ExactSpot kPartOpaque{{9000, 6000, 2500}, 0.6};

// Pixels: CMYK codes, and one tint code each when the chain has a spot.
struct Pixels {
    std::vector<uint16_t> cmyk;
    std::vector<uint16_t> tints;
};

// Walks all 9^4 = 6561 combinations of nine levels, reading i as a four-digit number in base 9,
// one digit a channel. At 8 bits the levels are 0, 32, 64 and so on to 224, and the last, 256, is
// clamped to 255 so that full ink is covered without wrapping to 0.
Pixels Grid(uint32_t bits) {
    const uint32_t top = bits == 8 ? 255 : 65535;
    Pixels p;
    for (uint32_t i = 0; i < 9 * 9 * 9 * 9; ++i)
        for (uint32_t d = 1; d <= 729; d *= 9) p.cmyk.push_back(uint16_t(std::min((i / d % 9) * (top + 1) / 8, top)));
    return p;
}

// The seed is fixed for each depth, so every run measures the same pixels. Each sample takes the
// top 8 or 16 bits of one 32-bit draw.
Pixels Random(uint32_t bits, uint32_t count) {
    std::mt19937 random(20000 + bits);
    Pixels p;
    for (uint32_t i = 0; i < 4 * count; ++i) p.cmyk.push_back(uint16_t(random() >> (bits == 8 ? 24 : 16)));
    return p;
}

// Puts 16 tints over each of the 3^4 = 81 backgrounds, 1296 pixels in all. Backgrounds use the
// codes 0, 127 and 255, and tints step by 17 from 0 to 255. These are 8-bit codes, so a case that
// uses them must keep bits at 8.
Pixels TintsOverBackgrounds() {
    Pixels p;
    for (uint32_t b = 0; b < 81; ++b)
        for (uint32_t t = 0; t < 16; ++t) {
            for (uint32_t d = 1; d <= 27; d *= 3) p.cmyk.push_back(uint16_t((b / d % 3) * 255 / 2));
            p.tints.push_back(uint16_t(t * 17));
        }
    return p;
}

// One chain and the pixels to send through it. The pixels are a function, so they are made when
// the case runs and not when it is listed.
struct Case {
    std::string name;
    std::vector<uint8_t> output;  // empty: the engine's sRGB
    int intent = 1;
    uint32_t bits = 8;
    std::vector<ExactSpot> spots;  // at most one
    std::function<Pixels()> pixels;
};

// Worst difference of one case, or -1 when the engine refused something.
int WorstDifference(BenchWorld& world, const Case& c) {
    const tavhost::LcmsProcedures& tiz = world.Host().Tiz();
    const std::vector<uint8_t> press = tavaccuracy::ReadFile(tavaccuracy::kPressProfilePath);
    const std::array<uint16_t, 256> curve = lcmstest::DotGainCurve();
    const std::vector<uint8_t> tint = lcmstest::GrayOutputProfile(curve);
    const ExactModel exact(press, c.output, c.intent, tint, c.spots);
    // No engine handle exists yet, so leaving here has nothing to release.
    if (!exact.Ready()) return -1;

    std::vector<uint32_t> profiles, transforms;
    // Records a handle for the release at the end and passes it on. A zero is recorded too, and
    // skipped there.
    const auto profile = [&](uint32_t handle) { return profiles.push_back(handle), handle; };
    const auto transform = [&](uint32_t handle) { return transforms.push_back(handle), handle; };
    uint32_t h = 0;
    tiz.makeBufferProfile(&h, press.data(), uint32_t(press.size()));
    const uint32_t pressProfile = profile(h);
    tiz.profileFromCode(&h, tavhost::kLcmsProfileXYZ);
    const uint32_t xyz = profile(h);
    // Cleared first, so that a call which leaves h alone yields 0 and not the XYZ handle again,
    // which would then be released twice.
    h = 0;
    if (c.output.empty()) tiz.profileFromCode(&h, tavhost::kLcmsProfileSRGB);
    else tiz.makeBufferProfile(&h, c.output.data(), uint32_t(c.output.size()));
    const uint32_t out = profile(h);
    h = 0;
    tiz.makeBufferProfile(&h, tint.data(), uint32_t(tint.size()));
    const uint32_t gray = profile(h);
    h = 0;
    tiz.makeColorTransform(&h, pressProfile, xyz, c.intent, 0);
    uint32_t chain = transform(h);
    // Each spot replaces chain with a merged transform that takes one more input channel. The
    // earlier chain and the mixer stay in the list, to be released with the rest.
    for (const ExactSpot& spot : c.spots) {
        const uint16_t words[4] = {spot.solidWords[0], spot.solidWords[1], spot.solidWords[2], 0};
        h = 0;
        tiz.makeSpotMixerXYZ(&h, words, spot.solidity, gray);
        const uint32_t mixer = transform(h);
        h = 0;
        tiz.mergeTransforms(&h, chain, mixer, 0);
        chain = transform(h);
    }
    h = 0;
    tiz.makeColorTransform(&h, xyz, out, c.intent, 0);
    const uint32_t toOutput = transform(h);
    h = 0;
    tiz.concatTransforms(&h, chain, toOutput);
    const uint32_t whole = transform(h);

    const Pixels pixels = c.pixels();
    const uint32_t count = uint32_t(pixels.cmyk.size() / 4);
    const uint32_t inChannels = 4 + uint32_t(c.spots.size()), outChannels = exact.OutputChannels();
    const uint32_t bytes = c.bits / 8;
    std::vector<uint8_t> in(size_t(count) * inChannels * bytes), result(size_t(count) * outChannels * bytes);
    // The index counts samples, not bytes, so 16-bit sample i starts at byte 2 * i. memcpy avoids
    // treating the byte buffer as an array of uint16_t.
    const auto put = [&](std::vector<uint8_t>& buffer, size_t i, uint16_t v) {
        if (bytes == 1) buffer[i] = uint8_t(v);
        else std::memcpy(&buffer[2 * i], &v, 2);
    };
    const auto get = [&](const std::vector<uint8_t>& buffer, size_t i) {
        // The cast gives both returns the same type, which the lambda's deduced return type
        // requires.
        if (bytes == 1) return uint16_t(buffer[i]);
        uint16_t v;
        std::memcpy(&v, &buffer[2 * i], 2);
        return v;
    };
    for (uint32_t x = 0; x < count; ++x) {
        for (uint32_t k = 0; k < 4; ++k) put(in, size_t(x) * inChannels + k, pixels.cmyk[4 * x + k]);
        // A spot case without tints gets tint 0 in its fifth channel. That is how the empty_spot
        // cases run the mixer over the same CMYK as the no_spot ones.
        if (!c.spots.empty()) put(in, size_t(x) * inChannels + 4, pixels.tints.empty() ? 0 : pixels.tints[x]);
    }
    // Both buffers are described as one row of count pixels with interleaved channels. Channel k
    // starts k samples in, and the step to its next sample is a whole pixel: 5 bytes for CMYK and
    // a spot at 8 bits, 10 at 16 bits.
    EngineBufferDescriptor source{}, destination{};
    for (auto [d, buffer, channels] : {std::tuple{&source, &in, inChannels}, std::tuple{&destination, &result, outChannels}}) {
        d->channelCount = channels;
        d->header[0] = count;
        d->header[1] = 1;
        d->header[2] = c.bits;
        for (uint32_t k = 0; k < channels; ++k) {
            TAVSetChannelAddress(d->channels[k], buffer->data() + k * bytes);
            d->channels[k].words[2] = channels * bytes;
            d->channels[k].words[3] = count * channels * bytes;
        }
    }
    // A zero handle for the whole chain skips the call and counts as a refusal, so the releases
    // below still run.
    const int32_t applied = whole != 0 ? tiz.applyGeneral(whole, &source, &destination, 0, 0, 0) : -1;

    std::vector<double> unitCmyk, unitTints;
    // The model works on fractions of full scale, so code 17 at 8 bits goes in as 17 / 255.
    const double top = c.bits == 8 ? 255.0 : 65535.0;
    for (uint16_t v : pixels.cmyk) unitCmyk.push_back(v / top);
    for (uint32_t x = 0; x < count && !c.spots.empty(); ++x) unitTints.push_back(pixels.tints.empty() ? 0 : pixels.tints[x] / top);
    const std::vector<uint16_t> expected = exact.Codes(unitCmyk, unitTints, c.bits);
    // Starting at -1 after a failed apply, with the loop below skipped, is what tells a refusal
    // from a perfect match, which gives 0.
    int worst = applied == 0 ? 0 : -1;
    for (size_t i = 0; i < expected.size() && applied == 0; ++i)
        worst = std::max(worst, std::abs(int(get(result, i)) - int(expected[i])));

    // Handles go back in the reverse of the order they were made, transforms before the profiles
    // they were built from.
    for (auto it = transforms.rbegin(); it != transforms.rend(); ++it)
        if (*it) tiz.unReferenceTransform(*it);
    for (auto it = profiles.rbegin(); it != profiles.rend(); ++it)
        if (*it) tiz.unReferenceProfile(*it);
    return worst;
}

std::vector<Case> Cases() {
    const std::string icc = "/usr/share/color/icc/ghostscript/";
    const auto gridAndRandom = [](uint32_t bits) {
        // Captures bits by value because the returned function runs long after this call has
        // ended. It yields 6561 grid pixels followed by 20000 random ones.
        return [bits] {
            Pixels p = Grid(bits);
            const Pixels r = Random(bits, 20000);
            p.cmyk.insert(p.cmyk.end(), r.cmyk.begin(), r.cmyk.end());
            return p;
        };
    };
    std::vector<Case> cases = {
        {"grid_9^4/no_spot", {}, 1, 8, {}, [] { return Grid(8); }},
        {"grid_9^4/empty_spot", {}, 1, 8, {kTransparent}, [] { return Grid(8); }},
        {"random_20000/no_spot", {}, 1, 8, {}, [] { return Random(8, 20000); }},
        {"random_20000/empty_spot", {}, 1, 8, {kTransparent}, [] { return Random(8, 20000); }},
        {"tints_16x81/transparent", {}, 1, 8, {kTransparent}, TintsOverBackgrounds},
        {"tints_16x81/part_opaque", {}, 1, 8, {kPartOpaque}, TintsOverBackgrounds},
    };
    // Intent 1 is left out because the cases above already use it.
    for (int intent : {0, 2, 3}) cases.push_back({"intent_" + std::to_string(intent), {}, intent, 8, {}, gridAndRandom(8)});
    cases.push_back({"gray_output", tavaccuracy::ReadFile(icc + "default_gray.icc"), 1, 8, {}, gridAndRandom(8)});
    cases.push_back({"lut_rgb_output", tavaccuracy::LutRgbOutputProfile(), 1, 8, {}, gridAndRandom(8)});
    cases.push_back({"lut_rgb_output_perceptual", tavaccuracy::LutRgbOutputProfile(), 0, 8, {}, gridAndRandom(8)});
    cases.push_back({"16bit/no_spot", {}, 1, 16, {}, gridAndRandom(16)});
    return cases;
}

}  // namespace

void RegisterAccuracyBenchmarks(BenchWorld& world) {
    BenchWorld* w = &world;
    for (const Case& c : Cases()) {
        // The lambda holds its own copy of the case, since the list from Cases() is gone before
        // the benchmarks run. The world is held by pointer and must outlive them. The time shown
        // includes building the chain and evaluating the model, so the figure to read is
        // worst_codes.
        benchmark::RegisterBenchmark(("accuracy/" + c.name).c_str(), [w, c](benchmark::State& state) {
            int worst = 0;
            for (auto _ : state) worst = WorstDifference(*w, c);
            if (worst < 0) state.SkipWithError("the engine refused the chain");
            state.counters["worst_codes"] = worst;
        })->Iterations(1)->Unit(benchmark::kMillisecond);
    }
}

}  // namespace tavbench
