// A reference engine for each test, its 13 procedures by their signatures, helpers that
// make profiles and transforms (checked, and given back at the end of the test), and a
// check that nothing is left alive afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gray_profile_builder.h"
#include "host/lcms/lcms_engine.h"
#include "host/lcms/lcms_procedures.h"
#include "tav/codes.h"
#include "tav/colour_engine.h"
#include "support/test_files.h"

namespace lcmstest {

using tavtest::kPressProfilePath;
using tavtest::ReadFile;

using EngineProcs = tavhost::LcmsProcedures;

// A solid ink colour in "PXYZ" words.
struct SolidXYZ {
    uint16_t words[4];
};

class LcmsEngineTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) {
            const int32_t result = it->isProfile ? tiz.unReferenceProfile(it->handle)
                                                 : tiz.unReferenceTransform(it->handle);
            EXPECT_EQ(result, 0) << "giving back handle " << it->handle;
        }
        EXPECT_TRUE(engine.LiveHandles().empty()) << engine.LiveHandles().size() << " handles left alive";
    }

    uint32_t Profile(uint32_t code) {
        uint32_t handle = 0;
        EXPECT_EQ(tiz.profileFromCode(&handle, code), 0);
        return Own(handle, true);
    }
    uint32_t BufferProfile(const std::vector<uint8_t>& icc) {
        uint32_t handle = 0;
        EXPECT_EQ(tiz.makeBufferProfile(&handle, icc.data(), uint32_t(icc.size())), 0);
        return Own(handle, true);
    }
    uint32_t PressProfile() {
        static const std::vector<uint8_t> icc = ReadFile(kPressProfilePath);
        EXPECT_FALSE(icc.empty()) << kPressProfilePath;
        return BufferProfile(icc);
    }
    uint32_t DotGainProfile() { return BufferProfile(GrayOutputProfile(DotGainCurve())); }
    uint32_t LinearGrayProfile() { return BufferProfile(GrayOutputProfile(PowerCurve(1.0), "Linear")); }

    uint32_t ColorTransform(uint32_t source, uint32_t destination, int32_t intent = 1) {
        uint32_t handle = 0;
        EXPECT_EQ(tiz.makeColorTransform(&handle, source, destination, intent, 0), 0);
        return Own(handle, false);
    }
    uint32_t NullWhite() {
        uint32_t handle = 0;
        EXPECT_EQ(tiz.makeNullWhiteXYZ(&handle), 0);
        return Own(handle, false);
    }
    uint32_t Mixer(const SolidXYZ& solid, double solidity, uint32_t tintProfile) {
        uint32_t handle = 0;
        EXPECT_EQ(tiz.makeSpotMixerXYZ(&handle, solid.words, solidity, tintProfile), 0);
        return Own(handle, false);
    }
    uint32_t Merge(uint32_t base, uint32_t mixer) {
        uint32_t handle = 0;
        EXPECT_EQ(tiz.mergeTransforms(&handle, base, mixer, 0), 0);
        return Own(handle, false);
    }
    uint32_t Concat(uint32_t first, uint32_t second) {
        uint32_t handle = 0;
        EXPECT_EQ(tiz.concatTransforms(&handle, first, second), 0);
        return Own(handle, false);
    }

    // Process CMYK on the press profile with spot inks merged over it in order, then out
    // through `output`: the chain the plug-in builds.
    struct Spot {
        SolidXYZ solid;
        double solidity;
    };
    uint32_t PressWithSpots(const std::vector<Spot>& spots, uint32_t output, int32_t intent = 1) {
        const uint32_t xyz = Profile(tavhost::kLcmsProfileXYZ);
        const uint32_t gray = DotGainProfile();
        uint32_t chain = ColorTransform(PressProfile(), xyz, intent);
        for (const Spot& spot : spots) chain = Merge(chain, Mixer(spot.solid, spot.solidity, gray));
        return Concat(chain, ColorTransform(xyz, output, intent));
    }
    static std::vector<Spot> TwoSpots() {
        return {{{{9000, 6000, 2500, 0}}, 0.8}, {{{25000, 28000, 6000, 0}}, 0.3}};
    }

    // The handle becomes the test's, given back in TearDown.
    uint32_t Own(uint32_t handle, bool isProfile) {
        EXPECT_NE(handle, 0u);
        if (handle != 0) owned_.push_back({handle, isProfile});
        return handle;
    }

    tavhost::LcmsEngine engine;
    EngineProcs tiz{engine};

private:
    struct Owned {
        uint32_t handle;
        bool isProfile;
    };
    std::vector<Owned> owned_;
};

}  // namespace lcmstest
