// Profiles that cannot play their part, through the built tool: each is named with the reason
// before the plug-in sees it. The profiles are made here with LittleCMS, small and to the point.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "end_to_end.h"

namespace tavprooftest {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes over the profile: it is closed here on success and on failure, so callers can pass a
// freshly created handle straight in. A null profile or a failed size query gives an empty vector,
// which Write then reports as a test failure.
Bytes Save(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    Bytes bytes;
    // With a null buffer LittleCMS only reports the size it needs; the second call does the
    // writing, once the vector has that many bytes.
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(size);
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    if (profile) cmsCloseProfile(profile);
    return bytes;
}

// An empty profile of a class, data space and version, with a D50 white point.
cmsHPROFILE Placeholder(cmsProfileClassSignature deviceClass, cmsColorSpaceSignature space) {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    // A version below 4 makes LittleCMS store the 16-bit tables in the older lut16 form, which
    // keeps its input channel count in byte 8 of the tag's data. The damaged-tag test overwrites
    // that byte.
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, deviceClass);
    cmsSetColorSpace(profile, space);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    return profile;
}

// A table of `in` to `out` channels: a grid of 2 points each way holding a smooth ramp.
void WriteTable(cmsHPROFILE profile, cmsTagSignature tag, cmsUInt32Number in, cmsUInt32Number out) {
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, in, out);
    // Two points on each axis make 2^in grid nodes of `out` values each: 4 to 3 channels needs 16
    // * 3 = 48 entries, 3 to 4 needs 8 * 4 = 32.
    std::vector<cmsUInt16Number> table(size_t(1u << in) * out);
    // The values are fixed, so every run builds the same table. They step by 7919 and wrap at
    // 65536: entry 8 is 63352, entry 9 is 5735.
    for (size_t i = 0; i < table.size(); ++i) table[i] = cmsUInt16Number((i * 7919) % 65536);
    // The pipeline owns the stage once it is inserted, so the stage needs no free of its own. The
    // tag write below keeps its own copy of the pipeline, which is why the pipeline can be freed
    // right after it.
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, in, out, table.data()));
    cmsWriteTag(profile, tag, pipeline);
    cmsPipelineFree(pipeline);
}

Bytes CmykTables(bool toPcs, bool fromPcs) {
    cmsHPROFILE profile = Placeholder(cmsSigOutputClass, cmsSigCmykData);
    if (toPcs) WriteTable(profile, cmsSigAToB0Tag, 4, 3);
    if (fromPcs) WriteTable(profile, cmsSigBToA0Tag, 3, 4);
    return Save(profile);
}

// The bytes of a tag's data, found through the tag table.
uint8_t* TagData(Bytes& bytes, const char (&signature)[5]) {
    // ICC files store numbers with the high byte first, whatever the machine's own order.
    const auto word = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    // The tag count follows the 128-byte header, and the 12-byte entries start at 132: signature,
    // offset, size. The second entry is thus at 144, and its offset, counted from the start of the
    // file, at 148. The pointer returned leads into `bytes` itself, so writing through it changes
    // the profile, and resizing the vector would make it dangle.
    for (uint32_t i = 0, count = word(128); i < count; ++i) {
        const size_t entry = 132 + 12 * size_t(i);
        if (std::memcmp(&bytes[entry], signature, 4) == 0) return &bytes[word(entry + 4)];
    }
    return nullptr;
}

class ProfileChecksTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const Bytes& bytes) {
        EXPECT_FALSE(bytes.empty()) << name;
        const std::string path = dir_.File(name);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the tool is started on its path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // The run with this profile fails with exactly this line, before any output.
    void ExpectRefused(const std::string& option, const std::string& path, const std::string& reason) {
        SCOPED_TRACE(path);
        // Calls within one test share the name out.png. That works because no refused run may
        // create it, which the last check here confirms each time.
        const ToolRun run = Proof({option, path, "--quiet", "--out", dir_.File("out.png")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "tav-proof: " + path + ": " + reason + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir_.File("out.png")));
    }

    TempDir dir_;
};

TEST_F(ProfileChecksTest, ProfilesThatDescribeNoDeviceAreNamedForWhatTheyAre) {
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    // One curve stands for all four CMYK channels. The link profile copies it, so a single free
    // afterwards is enough.
    cmsToneCurve* curves[4] = {linear, linear, linear, linear};
    const std::string link = Write("link.icc", Save(cmsCreateLinearizationDeviceLink(cmsSigCmykData, curves)));
    cmsFreeToneCurve(linear);

    cmsHPROFILE named = Placeholder(cmsSigNamedColorClass, cmsSigCmykData);
    // Four colorants per colour, to agree with the CMYK data space in the header; of the longer
    // colorant array below only the first four values count.
    cmsNAMEDCOLORLIST* list = cmsAllocNamedColorList(nullptr, 1, 4, "", "");
    cmsUInt16Number pcs[3] = {40000, 32768, 32768};
    cmsUInt16Number colorant[cmsMAXCHANNELS] = {0, 20000, 60000, 0};
    cmsAppendNamedColor(list, "Gold", pcs, colorant);
    cmsWriteTag(named, cmsSigNamedColor2Tag, list);
    cmsFreeNamedColorList(list);
    const std::string namedPath = Write("named.icc", Save(named));

    const std::string abstract = Write("abstract.icc", Save(cmsCreateBCHSWabstractProfile(9, 10, 1, 0, 0, 5000, 5000)));

    const std::string process = "the process profile must describe a CMYK device";
    ExpectRefused("--process-profile", link, "is a device link profile (it converts one device's values into another's); " + process);
    ExpectRefused("--process-profile", namedPath, "is a named-colour profile (a list of named colours); " + process);
    ExpectRefused("--process-profile", abstract, "is an abstract profile (it edits colours, it describes no device); " + process);
    // The same file in the other role: the first half of the message depends on the profile's
    // class, the second on what the option needs.
    ExpectRefused("--output-profile", link,
                  "is a device link profile (it converts one device's values into another's); "
                  "the output profile must describe an RGB or gray device");
}

TEST_F(ProfileChecksTest, TablesMustGoTheWayTheRoleNeedsWithTheHeadersChannels) {
    // A CMYK profile with tables both ways works: what fails below fails for its one fault.
    const std::string both = Write("both.icc", CmykTables(true, true));
    // This control run has to succeed first, or the refusals below could come from something all
    // these hand-made profiles share.
    const ToolRun good = Proof({"--process-profile", both, "--quiet", "--out", dir_.File("good.png")});
    EXPECT_EQ(good.exitCode, 0) << good.err;

    ExpectRefused("--process-profile", Write("only-b2a0.icc", CmykTables(false, true)),
                  "has no table from CMYK to colour (an A2B tag); it cannot be a process profile");

    cmsHPROFILE rgbSaysCmyk = Placeholder(cmsSigOutputClass, cmsSigCmykData);
    // Tables both ways are present, so the missing-table check cannot be what fires; only the
    // channel count, 3 where CMYK has 4, is at odds with the header.
    WriteTable(rgbSaysCmyk, cmsSigAToB0Tag, 3, 3);
    WriteTable(rgbSaysCmyk, cmsSigBToA0Tag, 3, 3);
    ExpectRefused("--process-profile", Write("rgb-says-cmyk.icc", Save(rgbSaysCmyk)),
                  "the header says CMYK, but its A2B0 table takes 3 channels");

    cmsHPROFILE onlyA2b = Placeholder(cmsSigDisplayClass, cmsSigRgbData);
    WriteTable(onlyA2b, cmsSigAToB0Tag, 3, 3);
    ExpectRefused("--output-profile", Write("rgb-only-a2b0.icc", Save(onlyA2b)),
                  "has no table from colour to RGB (a B2A tag); it cannot be an output profile");

    cmsHPROFILE cmykSaysRgb = Placeholder(cmsSigDisplayClass, cmsSigRgbData);
    // Here the direction an output profile needs is present, but it gives 4 channels where RGB has
    // 3.
    WriteTable(cmykSaysRgb, cmsSigBToA0Tag, 3, 4);
    ExpectRefused("--output-profile", Write("cmyk-says-rgb.icc", Save(cmykSaysRgb)),
                  "the header says RGB, but its B2A0 table gives 4 channels");
}

TEST_F(ProfileChecksTest, ADamagedTagIsNamed) {
    Bytes lut = CmykTables(true, true);
    uint8_t* a2b0 = TagData(lut, "A2B0");
    ASSERT_TRUE(a2b0);
    // The count goes from 4 to 255 while the tag table stays intact, so the tag is still found and
    // only its contents are bad.
    a2b0[8] = 0xff;  // input channels
    const ToolRun run = Proof({"--process-profile", Write("damaged.icc", lut), "--quiet", "--out", dir_.File("out.png")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.starts_with("tav-proof: " + dir_.File("damaged.icc") + ": the A2B0 tag is damaged")) << run.err;

    // A matrix-shaper output profile with a curve whose type is unknown.
    Bytes srgb = Save(cmsCreate_sRGBProfile());
    uint8_t* curve = TagData(srgb, "rTRC");
    ASSERT_TRUE(curve);
    // The first four bytes of a tag's data name its type, so this spoils the type and leaves the
    // curve's values alone.
    std::memcpy(curve, "junk", 4);
    const ToolRun matrix = Proof({"--output-profile", Write("damaged-srgb.icc", srgb), "--quiet", "--out", dir_.File("out.png")});
    EXPECT_EQ(matrix.exitCode, 1);
    EXPECT_TRUE(matrix.err.starts_with("tav-proof: " + dir_.File("damaged-srgb.icc") + ": the rTRC tag is damaged"))
        << matrix.err;
    // Both runs above were given this output name, so one check at the end covers the two of them.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("out.png")));
}

}  // namespace
}  // namespace tavprooftest
