// A started host per test with the LittleCMS engine behind the plug-in, the gray tint profile
// that the plug-in hands the engine (seen on its way through the broker), and previews
// applied to pixels with their results read back as numbers.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "accuracy/overprint_host.h"
#include "accuracy/reference_colour.h"
#include "support/plugin_session.h"

namespace tavaccuracy {

// Pixels as rows of channel values, one vector per pixel.
using Pixels = std::vector<std::vector<uint16_t>>;

class AccuracyTest : public ::testing::Test {
protected:
    void SetUp() override {
        TintProfileBytes().clear();
        // In front of the engine's own procedure, so the tint profile's bytes can be read.
        ASSERT_TRUE(host_.Broker().Register(tiz::kInterface, tiz::kMethods[tiz::kMakeBufferProfile.index].method,
                                            tiz::kMethods[tiz::kMakeBufferProfile.index].procType,
                                            reinterpret_cast<void*>(&ObservedMakeBufferProfile)));
        BeforeStart();
        std::string problem;
        ASSERT_TRUE(host_.Start(&problem)) << problem;
        ASSERT_NE(host_.PressProfile(), 0u) << "cannot open " << kPressProfilePath;
    }

    // Runs before the plug-in is started: the place to put more procedures in front of the engine's.
    virtual void BeforeStart() {}

    // The last gray profile that reached MakeBufferProfile: the plug-in's tint profile once a
    // transform has been made.
    static std::vector<uint8_t> TintProfile() {
        std::lock_guard<std::mutex> lock(TintProfileMutex());
        return TintProfileBytes();
    }

    // Runs pixels of `bits`-bit channels through a transform; the output has `outChannels`
    // samples of `outBits` bits per pixel.
    Pixels Apply(void* transform, const Pixels& pixels, uint32_t outChannels, uint32_t bits = 8,
                 uint32_t outBits = 16, uint32_t outSpace = tav::kSpaceLab) {
        const uint32_t width = uint32_t(pixels.size());
        const uint32_t channels = uint32_t(pixels.front().size());
        InterleavedImage in(channels, bits, width, 1);
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < channels; ++c) in.Set(x, 0, c, pixels[x][c]);
        InterleavedImage out(outChannels, outBits, width, 1);
        const Descriptor source = in.Whole(tav::kSpaceCMYK);
        const Descriptor destination = out.Whole(outSpace);
        EXPECT_EQ(host_.Api().TransformApply(transform, &source.head, &destination.head, 0, 0, 0, 0), 0u);
        Pixels result(width, std::vector<uint16_t>(outChannels));
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < outChannels; ++c) result[x][c] = out.Get(x, 0, c);
        return result;
    }
    // The same with 16-bit L*a*b* output, decoded.
    std::vector<Lab> ApplyLab(void* transform, const Pixels& pixels) {
        std::vector<Lab> lab;
        for (const auto& encoded : Apply(transform, pixels, 3)) lab.push_back(DecodeLab16(encoded.data()));
        return lab;
    }

    // The engine's "fLab" profile as an output composite profile.
    void* LabOutput() { return host_.ProcessComposite(host_.CodeProfile(tavhost::kLcmsProfileLab)); }

    // A spot's solid colour in XYZ, from the last entry of the tint ramp the plug-in built.
    XYZ SolidOf(void* spot) {
        const tavhost::TavApi& api = host_.Api();
        void* table = api.NewTable();
        api.SpotGetIndexTable(spot, table);
        std::vector<uint8_t> ramp(256 * 3);
        EXPECT_EQ(api.TableGetIndexTable(table, ramp.data()), 256u * 3);
        api.DeleteTable(table);
        return LabBytesToXYZ(&ramp[255 * 3]);
    }

    OverprintHost host_{tavtest::PluginPath()};

private:
    static std::mutex& TintProfileMutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<uint8_t>& TintProfileBytes() {
        static std::vector<uint8_t> bytes;
        return bytes;
    }
    static int32_t ObservedMakeBufferProfile(uint32_t* outProfile, const void* iccBytes, uint32_t byteCount) {
        const auto* bytes = static_cast<const uint8_t*>(iccBytes);
        if (bytes != nullptr && byteCount >= 20 && tav::FourCC("GRAY") == (uint32_t(bytes[16]) << 24 |
                                                                            uint32_t(bytes[17]) << 16 |
                                                                            uint32_t(bytes[18]) << 8 | bytes[19])) {
            std::lock_guard<std::mutex> lock(TintProfileMutex());
            TintProfileBytes().assign(bytes, bytes + byteCount);
        }
        const auto engineProc = tavhost::LcmsEngine::Current()->ProcedureAs(tiz::kMakeBufferProfile);
        return engineProc(outProfile, iccBytes, byteCount);
    }
};

}  // namespace tavaccuracy
