// Which stages of a compiled chain run in the engine's own kernel rather than through lcms2
// per run: the common chains must, or a preview silently falls back to the slow path.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "accuracy/exact_model.h"
#include "host/lcms/compiled_chain.h"
#include "host/lcms/engine_profile.h"
#include "host/lcms/lcms_engine.h"

namespace {

using tavhost::ChainDescription;
using tavhost::CompiledChain;
using tavhost::EngineProfile;

// A file that can't be opened raises no error here: the stream yields no bytes and FromIcc gets an
// empty buffer. Callers therefore have to test the returned pointer before using it.
std::shared_ptr<const EngineProfile> FromFile(const std::string& name) {
    std::ifstream in("/usr/share/color/icc/ghostscript/" + name, std::ios::binary);
    const std::vector<uint8_t> icc(std::istreambuf_iterator<char>(in), {});
    return EngineProfile::FromIcc(icc.data(), icc.size());
}

// The two flags are the expected answers, compared with what the compiled chain reports; they
// don't configure it.
struct StageCase {
    const char* what;
    std::shared_ptr<const EngineProfile> source;
    std::shared_ptr<const EngineProfile> destination;
    bool processInKernel;
    bool outputInKernel;
};

// The process and output stages are judged separately. Both rows that end in XYZ expect the output
// stage outside the kernel, so this test also fails if that stage moves into it, and the table
// must then change too.
TEST(KernelStagesTest, CommonChainsRunInTheKernel) {
    const auto press = FromFile("default_cmyk.icc");
    const auto srgb = EngineProfile::FromCode(tavhost::kLcmsProfileSRGB);
    const auto xyz = EngineProfile::FromCode(tavhost::kLcmsProfileXYZ);
    const auto lab = EngineProfile::FromCode(tavhost::kLcmsProfileLab);
    const std::vector<uint8_t> table = tavaccuracy::LutRgbOutputProfile();
    const auto tabulated = EngineProfile::FromIcc(table.data(), table.size());
    // Covers only the profiles shared between rows. Those loaded inside the table are checked in
    // the loop, before a chain is built from them.
    ASSERT_TRUE(press && srgb && xyz && lab && tabulated);
    const StageCase cases[] = {
        {"press to sRGB", press, srgb, true, true},
        {"press to a matrix/TRC profile", press, FromFile("a98.icc"), true, true},
        {"press to gray", press, FromFile("default_gray.icc"), true, true},
        {"press to an RGB profile made of tables", press, tabulated, true, true},
        {"press to CIELAB", press, lab, true, true},
        {"CIELAB to XYZ (an ink's alternate colour)", lab, xyz, true, false},
        {"RGB to XYZ", FromFile("srgb.icc"), xyz, true, false},
        {"gray to sRGB", FromFile("sgray.icc"), srgb, true, true},
    };
    for (const StageCase& c : cases) {
        // A missing profile ends the whole test at that row, while a wrong stage is only recorded
        // and the remaining rows still run.
        ASSERT_TRUE(c.source && c.destination) << c.what;
        const CompiledChain chain(ChainDescription::Conversion(c.source, c.destination, 1));
        EXPECT_EQ(chain.ProcessInKernel(), c.processInKernel) << c.what;
        EXPECT_EQ(chain.OutputInKernel(), c.outputInKernel) << c.what;
    }
}

}  // namespace
