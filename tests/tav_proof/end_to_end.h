// Shared pieces of the end-to-end tests: the built tool, its runs, and colours that
// LittleCMS computes directly from the same profiles, to hold the tool's output against.
#pragma once

#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <string>
#include <vector>

#include "png_reader.h"
#include "support/test_files.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace tavprooftest {

constexpr const char* kProcessProfile = tavtest::kPressProfilePath;

inline ToolRun Proof(const std::vector<std::string>& arguments) { return RunTool(TAV_PROOF_PATH, arguments); }

// Runs the tool and reads the PNG it wrote; fails the test when either goes wrong.
inline PngPicture ProofToPng(std::vector<std::string> arguments, const std::string& out) {
    arguments.push_back("--out");
    arguments.push_back(out);
    const ToolRun run = Proof(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto picture = ReadPng(out);
    EXPECT_TRUE(picture) << "no PNG at " << out;
    return picture.value_or(PngPicture{});
}

using Rgb = std::array<int, 3>;
using Xyz = std::array<double, 3>;

// Colours through LittleCMS with the tool's default profiles, relative colorimetric.
class DirectColours {
public:
    DirectColours() {
        cmsHPROFILE cmyk = cmsOpenProfileFromFile(kProcessProfile, "r");
        cmsHPROFILE xyz = cmsCreateXYZProfile();
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmykToRgb_ = cmsCreateTransform(cmyk, TYPE_CMYK_DBL, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
        cmykToXyz_ = cmsCreateTransform(cmyk, TYPE_CMYK_DBL, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
        xyzToRgb_ = cmsCreateTransform(xyz, TYPE_XYZ_DBL, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        rgbToLab_ = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
        cmsCloseProfile(lab);
        cmsCloseProfile(cmyk);
        cmsCloseProfile(xyz);
        cmsCloseProfile(srgb);
    }
    ~DirectColours() {
        cmsDeleteTransform(cmykToRgb_);
        cmsDeleteTransform(cmykToXyz_);
        cmsDeleteTransform(xyzToRgb_);
        cmsDeleteTransform(rgbToLab_);
    }
    bool Ready() const { return cmykToRgb_ && cmykToXyz_ && xyzToRgb_ && rgbToLab_; }

    // CIE 1976 colour difference of two sRGB colours: dark colours differ by more 8-bit
    // steps for the same visible difference, so colours are compared so.
    double DeltaE(const Rgb& a, const Rgb& b) const {
        const uint8_t pixels[6] = {uint8_t(a[0]), uint8_t(a[1]), uint8_t(a[2]), uint8_t(b[0]), uint8_t(b[1]), uint8_t(b[2])};
        cmsCIELab lab[2];
        cmsDoTransform(rgbToLab_, pixels, lab, 2);
        return cmsDeltaE(&lab[0], &lab[1]);
    }

    // CMYK in percent.
    Rgb FromCmyk(const std::array<double, 4>& percent) const {
        uint8_t rgb[3];
        cmsDoTransform(cmykToRgb_, percent.data(), rgb, 1);
        return {rgb[0], rgb[1], rgb[2]};
    }
    Xyz XyzOfCmyk(const std::array<double, 4>& percent) const {
        Xyz xyz;
        cmsDoTransform(cmykToXyz_, percent.data(), xyz.data(), 1);
        return xyz;
    }
    static Xyz XyzOfLab(double l, double a, double b) {
        const cmsCIELab lab{l, a, b};
        cmsCIEXYZ xyz;
        cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
        return {xyz.X, xyz.Y, xyz.Z};
    }
    Rgb FromXyz(const Xyz& xyz) const {
        uint8_t rgb[3];
        cmsDoTransform(xyzToRgb_, xyz.data(), rgb, 1);
        return {rgb[0], rgb[1], rgb[2]};
    }
    // An ink laid transparently over a background: componentwise B x S / W.
    static Xyz Multiply(const Xyz& background, const Xyz& solid) {
        const cmsCIEXYZ* white = cmsD50_XYZ();
        return {background[0] * solid[0] / white->X, background[1] * solid[1] / white->Y,
                background[2] * solid[2] / white->Z};
    }

private:
    cmsHTRANSFORM cmykToRgb_ = nullptr;
    cmsHTRANSFORM cmykToXyz_ = nullptr;
    cmsHTRANSFORM xyzToRgb_ = nullptr;
    cmsHTRANSFORM rgbToLab_ = nullptr;
};

inline Rgb PixelAt(const PngPicture& picture, uint32_t x, uint32_t y) {
    const uint8_t* p = picture.At(x, y);
    return {p[0], p[1], p[2]};
}

inline int Distance(const Rgb& a, const Rgb& b) {
    int worst = 0;
    for (size_t i = 0; i < 3; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// The largest difference of any sample between two pictures of the same size.
inline int PictureDistance(const PngPicture& a, const PngPicture& b) {
    if (a.width != b.width || a.height != b.height || a.channels != b.channels) return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return worst;
}

}  // namespace tavprooftest
