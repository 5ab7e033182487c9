// The inks a PDF page paints, with their definitions from the file: which spaces count (those
// the content selects, however deep), their order, the colorants' names byte for byte, and
// each kind of alternate space and tint transform evaluated at full tint.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <qpdf/QPDF.hh>

#include <cmath>
#include <map>

#include "icc_profiles.h"
#include "pdf_document.h"
#include "temp_dir.h"
#include "test_pdf.h"
#include "tool_error.h"

namespace {

using tavprooftest::OneSpotPage;
using tavprooftest::PdfName;
using tavprooftest::SeparationSpace;
using tavprooftest::Stream;
using tavprooftest::TestPdf;
using tavprooftest::TestPdfPage;
using tavprooftest::Type2Function;
using tavproof::InkSpace;
using tavproof::PdfDocument;
using tavproof::PdfInk;

// Full tint in PDF units of 0 to 1; the inks read back are in percent, so this one is expected as
// 0, 90, 80, 10.
const std::string kCmykRed = Type2Function({0, 0.9, 0.8, 0.1});
// The white is D50 already, so values pass without adaptation. The wide /Range lets a b* of -110
// through, which the default of -100 to 100 would clip.
const std::string kLabD50 = "[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-128 127 -128 127] >>]";

// Goes through the bytes of a whole PDF, so each test covers parsing as well as the search for
// inks. Pages count from 1, and the file name is there for error messages.
std::vector<PdfInk> Inks(const TestPdf& pdf, int page = 1) {
    return PdfDocument::OpenBytes("test.pdf", tavprooftest::TestPdfBytes(pdf)).PageInks(page);
}

std::vector<std::string> Names(const std::vector<PdfInk>& inks) {
    std::vector<std::string> names;
    for (const auto& ink : inks) names.push_back(ink.name);
    return names;
}

// Checks a definition taken from the file. The first ASSERT guards the dereferences below it and
// prints the reader's own reason when there is no definition. Components are percentages for the
// device spaces and L*a*b* values for Lab.
void ExpectInk(const PdfInk& ink, InkSpace space, const std::vector<double>& components, double tolerance,
               const std::string& what) {
    ASSERT_TRUE(ink.definition.has_value()) << what << ": " << ink.noDefinitionReason;
    EXPECT_EQ(ink.definition->space, space) << what;
    EXPECT_EQ(ink.definition->name, ink.name) << what;
    EXPECT_EQ(ink.definition->source, "the PDF") << what;
    EXPECT_FALSE(ink.definition->solidityOnly) << what;
    ASSERT_EQ(ink.definition->components.size(), components.size()) << what;
    for (size_t i = 0; i < components.size(); ++i)
        EXPECT_NEAR(ink.definition->components[i], components[i], tolerance) << what << " component " << i;
}

// LittleCMS is called twice: with no buffer it reports the size, then it fills a string of that
// size. The profile is closed here, so the caller must not use the handle again.
std::string ProfileBytes(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Gives the reference colour straight from LittleCMS, to compare with the reader's. The input must
// have the layout that format names. Optimizing is turned off because it may replace the
// calculation by coarser tables. The profile is closed here, which lets callers pass a freshly
// opened one.
cmsCIELab ToLab(cmsHPROFILE profile, cmsUInt32Number format, const double* in) {
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM transform = cmsCreateTransform(profile, format, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    cmsCIELab out{};
    cmsDoTransform(transform, in, &out, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(lab);
    cmsCloseProfile(profile);
    return out;
}

// The same conversion for 16-bit input, where 65535 stands for a full component. It closes the
// profile too.
cmsCIELab ToLab16(cmsHPROFILE profile, cmsUInt32Number format, const uint16_t* in) {
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM transform = cmsCreateTransform(profile, format, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    cmsCIELab out{};
    cmsDoTransform(transform, in, &out, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(lab);
    cmsCloseProfile(profile);
    return out;
}

// The L*a*b* value is relative to the given white. It is turned into XYZ with that white, adapted
// to D50 and measured again against D50, so the white itself stays at L* 100 with a* and b* 0.
cmsCIELab AdaptedToD50(cmsCIELab lab, cmsCIEXYZ white) {
    cmsCIEXYZ xyz, adapted;
    cmsLab2XYZ(&white, &xyz, &lab);
    cmsAdaptToIlluminant(&adapted, &white, cmsD50_XYZ(), &xyz);
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &adapted);
    return lab;
}

// Expected colours are worked out first, with LittleCMS or by formula, and then compared with what
// the reader makes of a one-ink page for each space.
TEST(PdfInkDefinitions, EachAlternateSpaceAndFunctionTypeAtFullTint) {
    // An sRGB profile embedded as ICCBased, and the L*a*b* LittleCMS gives its colour.
    const std::string srgb = ProfileBytes(cmsCreate_sRGBProfile());
    const double rgb[3] = {0.2, 0.4, 0.6};
    const cmsCIELab srgbLab = ToLab(cmsOpenProfileFromMem(srgb.data(), cmsUInt32Number(srgb.size())), TYPE_RGB_DBL, rgb);
    // The default press profile and the tool's gray profile as ICCBased CMYK and gray; the
    // expected colours from 16-bit inputs (0.2 = 13107 exactly), another encoding than the
    // reader's doubles, so that a wrong scale would show.
    const tavproof::IccBytes cmykBytes = tavproof::ReadProfileFile(tavproof::kDefaultProcessProfile);
    const std::string cmykProfile(cmykBytes.begin(), cmykBytes.end());
    // 65535 times 0.2, 0.4 and 0.6, matching the tints 0.2 0.4 0.6 0 of the Press case without
    // rounding.
    const uint16_t cmyk16[4] = {13107, 26214, 39321, 0};
    const cmsCIELab cmykLab = ToLab16(cmsOpenProfileFromMem(cmykProfile.data(), cmsUInt32Number(cmykProfile.size())),
                                      TYPE_CMYK_16, cmyk16);
    const tavproof::IccBytes grayBytes = tavproof::GrayGamma22Profile();
    const std::string grayProfile(grayBytes.begin(), grayBytes.end());
    // 0.6 of 65535, the tint of the Slate case.
    const uint16_t gray16[1] = {39321};
    const cmsCIELab grayIccLab = ToLab16(cmsOpenProfileFromMem(grayProfile.data(), cmsUInt32Number(grayProfile.size())),
                                         TYPE_GRAY_16, gray16);
    const cmsCIEXYZ d65{0.9505, 1.0, 1.089};
    const cmsCIELab d65Lab = AdaptedToD50({60, 30, -20}, d65);
    // CalRGB with a D65 white, gamma 2.2 and sRGB-like primaries (the matrix's columns in turn).
    const double m[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
    cmsCIEXYZ calXyz{0, 0, 0};
    const double calIn[3] = {0.5, 0.25, 1};
    // Each component is raised to the gamma and scales its own column of three matrix entries. The
    // third input, 1, stays 1 and adds 0.1805, 0.0722 and 0.9505 to X, Y and Z.
    for (int c = 0; c < 3; ++c) {
        const double v = std::pow(calIn[c], 2.2);
        calXyz.X += m[3 * c] * v, calXyz.Y += m[3 * c + 1] * v, calXyz.Z += m[3 * c + 2] * v;
    }
    cmsCIELab calLab;
    // Measured against the space's own D65 white first; the next line moves the result to D50, the
    // white the expected Lab values refer to.
    cmsXYZ2Lab(&d65, &calLab, &calXyz);
    calLab = AdaptedToD50(calLab, d65);
    // CalGray, D50 white, gamma 1.8 at 0.5: Y = 0.5^1.8.
    cmsCIELab grayLab;
    const double y = std::pow(0.5, 1.8);
    // The white scaled by y keeps its hue, so a* and b* come out as 0 and the gamma shows in L*
    // alone.
    const cmsCIEXYZ grayXyz{cmsD50_XYZ()->X * y, y, cmsD50_XYZ()->Z * y};
    cmsXYZ2Lab(cmsD50_XYZ(), &grayLab, &grayXyz);

    struct Case {
        const char* what;
        std::string space;
        InkSpace inkSpace;
        std::vector<double> expected;
        // Spaces that need plain arithmetic are held to 1e-9. The ICC cases get more room, most of
        // all those whose reference comes from 16-bit input.
        double tolerance;
    };
    const std::string sampled =
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [2] /BitsPerSample 8 /Length 8 >>";
    // The references such as 1 0 R point into the objects set in the loop below, so the two lists
    // must be changed together. For type 0 the bytes 1a 33 4d 66 are 26, 51, 77 and 102, and
    // dividing by 2.55 makes them percent. For type 3 full tint falls in the second part; the
    // first would give 100 for each ink. The type 4 program turns 1 into 1, 0.5, 0.1 and 0, with
    // an exponent in one of its numbers.
    const std::vector<Case> cases = {
        {"cmyk, type 2", SeparationSpace("Red", "/DeviceCMYK", kCmykRed), InkSpace::Cmyk, {0, 90, 80, 10}, 1e-9},
        {"rgb", SeparationSpace("Green", "/DeviceRGB", Type2Function({0.1, 0.7, 0.3})), InkSpace::Rgb, {10, 70, 30}, 1e-9},
        {"gray", SeparationSpace("Grey", "/DeviceGray", Type2Function({0.25})), InkSpace::Gray, {25}, 1e-9},
        {"lab d50", SeparationSpace("Blue", kLabD50, "<< /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [30 20 -110] /N 1 >>"),
         InkSpace::Lab, {30, 20, -110}, 1e-9},
        // Without /Range a* and b* keep to -100..100.
        {"lab no range", SeparationSpace("Violet", "[/Lab << /WhitePoint [0.9642 1 0.8249] >>]",
                                         "<< /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [40 120 -120] /N 1 >>"),
         InkSpace::Lab, {40, 100, -100}, 1e-9},
        {"lab d65", SeparationSpace("Teal", "[/Lab << /WhitePoint [0.9505 1 1.089] >>]",
                                    "<< /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [60 30 -20] /N 1 >>"),
         InkSpace::Lab, {d65Lab.L, d65Lab.a, d65Lab.b}, 1e-9},
        {"iccbased rgb", SeparationSpace("Sky", "[/ICCBased 1 0 R]", Type2Function({0.2, 0.4, 0.6})), InkSpace::Lab,
         {srgbLab.L, srgbLab.a, srgbLab.b}, 1e-6},
        {"iccbased cmyk", SeparationSpace("Press", "[/ICCBased 5 0 R]", Type2Function({0.2, 0.4, 0.6, 0})), InkSpace::Lab,
         {cmykLab.L, cmykLab.a, cmykLab.b}, 1e-3},
        {"iccbased gray", SeparationSpace("Slate", "[/ICCBased 6 0 R]", Type2Function({0.6})), InkSpace::Lab,
         {grayIccLab.L, grayIccLab.a, grayIccLab.b}, 1e-3},
        // A damaged profile: its /Alternate stands.
        {"iccbased damaged", SeparationSpace("Moss", "[/ICCBased 2 0 R]", Type2Function({0.2, 0.4, 0.6})), InkSpace::Rgb,
         {20, 40, 60}, 1e-9},
        {"calrgb", SeparationSpace("Cal", "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] /Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]",
                                   Type2Function({0.5, 0.25, 1})),
         InkSpace::Lab, {calLab.L, calLab.a, calLab.b}, 1e-9},
        {"calgray", SeparationSpace("CalG", "[/CalGray << /WhitePoint [0.9642 1 0.8249] /Gamma 1.8 >>]", Type2Function({0.5})),
         InkSpace::Lab, {grayLab.L, grayLab.a, grayLab.b}, 1e-9},
        {"type 0", SeparationSpace("Sampled", "/DeviceCMYK", "3 0 R"), InkSpace::Cmyk, {26 / 2.55, 51 / 2.55, 77 / 2.55, 102 / 2.55}, 1e-9},
        {"type 3", SeparationSpace("Stitched", "/DeviceCMYK",
                                   "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [" +
                                       Type2Function({1, 1, 1, 1}) + " " + Type2Function({0.5, 0, 0.25, 0}) + "] >>"),
         InkSpace::Cmyk, {50, 0, 25, 0}, 1e-9},
        {"type 4", SeparationSpace("Calc", "/DeviceCMYK", "4 0 R"), InkSpace::Cmyk, {100, 50, 10, 0}, 1e-9},
    };
    for (const Case& c : cases) {
        TestPdf pdf = OneSpotPage(c.space);
        // The position in this list, counted from 1, is the object number: 1 the sRGB profile, 2
        // the damaged one, 3 the sampled function, 4 the calculator, 5 the CMYK and 6 the gray
        // profile. Each case carries all six and uses at most one. The sampled function holds node
        // 0 as four zeros and node 1 as the four bytes of full tint.
        pdf.objects = {Stream(srgb, "/N 3"), Stream("not a profile at all", "/N 3 /Alternate /DeviceRGB"),
                       "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [2] /BitsPerSample 8 /Length 8 >>\n"
                       "stream\n" + std::string("\0\0\0\0\x1a\x33\x4d\x66", 8) + "\nendstream",
                       Stream("{ dup 0.5 mul 1 index 1e-1 mul 0 }", "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]"),
                       Stream(cmykProfile, "/N 4"), Stream(grayProfile, "/N 1")};
        const auto inks = Inks(pdf);
        ASSERT_EQ(inks.size(), 1u) << c.what;
        ExpectInk(inks[0], c.inkSpace, c.expected, c.tolerance, c.what);
        EXPECT_FALSE(inks[0].process) << c.what;
    }
}

// An ink whose colour cannot be worked out is still listed, with a reason in place of its
// definition, so the page can be read all the same.
TEST(PdfInkDefinitions, WhatCannotBeEvaluatedSaysWhy) {
    // Short gives two values where CMYK needs four, and the DeviceN entry has two colorants but a
    // function of one input. The second string is a part of the reason, not the whole of it.
    const std::pair<std::string, std::string> cases[] = {
        {SeparationSpace("Idx", "[/Indexed /DeviceRGB 0 <ff0000>]", Type2Function({1})), "not one the tool takes"},
        {SeparationSpace("Bad", "/DeviceCMYK", "<< /FunctionType 9 /Domain [0 1] >>"), "tint transform"},
        {SeparationSpace("Short", "/DeviceCMYK", Type2Function({1, 1})), "gives 2 values"},
        {SeparationSpace("Nofunc", "/DeviceCMYK", "42"), "tint transform"},
        {"[/DeviceN [/A /B] /DeviceCMYK " + Type2Function({1, 0, 0, 0}) + "]", "takes 1 inputs, not 2"},
    };
    for (const auto& [space, reason] : cases) {
        const auto inks = Inks(OneSpotPage(space));
        // Not a check for one ink, since the DeviceN case names two colorants; the first is the
        // one looked at.
        ASSERT_FALSE(inks.empty()) << space;
        EXPECT_FALSE(inks[0].definition.has_value()) << space;
        EXPECT_NE(inks[0].noDefinitionReason.find(reason), std::string::npos) << space << ": " << inks[0].noDefinitionReason;
    }
}

TEST(PdfInkDefinitions, DeviceNColorantsWithAndWithoutTheirOwnSeparation) {
    // Two inks through one program: Gold -> CMYK (0 .3 1 0), Mint -> (.5 0 .4 0); Mint also has
    // its own Separation in /Colorants (Lab), which wins over the program.
    // Inputs g m -> c = 0.5 m, m = 0.3 g, y = g + 0.4 m, k = 0.
    const std::string plain = Stream("{ 2 copy 0.4 mul add 3 1 roll 0.5 mul exch 0.3 mul 3 -1 roll 0 }",
                                     "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]");
    // The same page without and with /Colorants. Gold has no entry there in either round and must
    // come out the same both times.
    for (const bool withColorants : {false, true}) {
        TestPdf pdf = OneSpotPage("[/DeviceN [/Gold /Mint] /DeviceCMYK 1 0 R" +
                                  std::string(withColorants ? " << /Colorants << /Mint " +
                                                                  SeparationSpace("Mint", kLabD50, "<< /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [80 -40 10] /N 1 >>") +
                                                                  " >> >>"
                                                            : "") +
                                  "]");
        pdf.objects = {plain};
        // The page paints Mint at half tint, yet its definition below is that of full tint: what
        // the content paints chooses the inks, not their colours.
        pdf.pages[0].content = "/CS0 cs 1 0.5 scn 0 0 10 10 re f\n";
        const auto inks = Inks(pdf);
        ASSERT_EQ(Names(inks), (std::vector<std::string>{"Gold", "Mint"}));
        // Each colorant is evaluated at 1 with the other at 0. For g 1 and m 0 the program first
        // makes y = 1, rolls it below g and m, works out c = 0 and m = 0.3, then rolls y back up
        // and adds k, which gives 0, 30, 100, 0.
        ExpectInk(inks[0], InkSpace::Cmyk, {0, 30, 100, 0}, 1e-9, "Gold at 1, Mint at 0");
        if (withColorants)
            ExpectInk(inks[1], InkSpace::Lab, {80, -40, 10}, 1e-9, "Mint from /Colorants");
        else
            ExpectInk(inks[1], InkSpace::Cmyk, {50, 0, 40, 0}, 1e-9, "Mint at 1, Gold at 0");
    }
}

TEST(PdfInksSelected, OnlyWhatTheContentSelectsInTheOrderFirstSelected) {
    TestPdf pdf;
    // 1: a form that selects Deep (inside a nested form); 2: the nested form; 3: a tiling
    // pattern selecting Tile; 4: a shading in Shade; 5: an image in Pic; 6: a soft-mask group
    // in Mask (a mask paints nothing); 7: a Type 3 font whose coloured glyph (11) selects
    // Glyph and whose uncoloured one (12) UncolouredGlyph, which does not count; 8: an
    // annotation appearance in Note (prints); 9: one in Hidden (does not print); 10: a form
    // that paints itself. Ghostscript 10.0 makes a plate for each ink expected here and for
    // none of the others.
    const auto sep = [](const std::string& name) { return SeparationSpace(name, "/DeviceCMYK", kCmykRed); };
    // Object numbers follow the order of this list from 1 and are written into the resources as
    // references, so an entry put in the middle would shift those after it.
    pdf.objects = {
        Stream("/Inner Do", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Inner 2 0 R >> >>"),
        Stream("/CS9 cs 1 scn 0 0 5 5 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /ColorSpace << /CS9 " + sep("Deep") + " >> >>"),
        Stream("/C cs 1 scn 0 0 2 2 re f", "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << /ColorSpace << /C " + sep("Tile") + " >> >>"),
        "<< /ShadingType 2 /ColorSpace " + sep("Shade") + " /Coords [0 0 10 0] /Function " + Type2Function({1}) + " >>",
        Stream("\xff", "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace " + sep("Pic")),
        Stream("/M cs 1 scn 0 0 9 9 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceGray >> /Resources << /ColorSpace << /M " + sep("Mask") + " >> >>"),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 65 /LastChar 65 /Widths [1] "
        "/Encoding << /Differences [65 /a 66 /b] >> /CharProcs << /a 11 0 R /b 12 0 R >> /Resources << /ColorSpace << /Gl " + sep("Glyph") + " /U " + sep("UncolouredGlyph") + " >> >> >>",
        Stream("/N cs 1 scn 0 0 3 3 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /ColorSpace << /N " + sep("Note") + " >> >>"),
        Stream("/H cs 1 scn 0 0 3 3 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /ColorSpace << /H " + sep("Hidden") + " >> >>"),
        Stream("/Self Do /S cs 1 scn", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Self 10 0 R >> /ColorSpace << /S " + sep("Loop") + " >> >>"),
        Stream("1 0 d0 /Gl cs 1 scn 0 0 1 1 re f"),
        Stream("1 0 0 0 1 1 d1 /U cs 1 scn 0 0 1 1 re f"),
    };
    TestPdfPage page;
    // Being in the resources is not enough: /Unused is never selected and must not appear. /Pat is
    // a pattern space with an underlying colour space, as uncoloured patterns use it.
    page.resources =
        "<< /ColorSpace << /Unused " + sep("Unused") + " /Late " + sep("Late") + " /Inl " + sep("Inline") + " /IdxBase " + sep("IndexedBase") + " /Escaped " + sep("Escaped") + " /Pat [/Pattern " + sep("Uncoloured") + "] >>"
        " /XObject << /F 1 0 R /Img 5 0 R /Loop 10 0 R >> /Pattern << /P 3 0 R >> /Shading << /Sh 4 0 R >>"
        " /ExtGState << /Soft << /SMask << /S /Luminosity /G 6 0 R >> >> >> /Font << /T3 7 0 R >> >>";
    // The order of these lines gives the expected order of the inks. Names must be decoded before
    // lookup, as #61 is the letter a and /Esc#61ped means /Escaped. The two inline images take
    // their space by resource name and as the base of an abbreviated indexed space. /Late comes
    // back at the end and must not be listed again.
    page.content =
        "/Late cs 1 scn 0 0 1 1 re f\n"
        "/F Do\n"
        "/Pattern cs /P scn 0 0 8 8 re f\n"
        "/Sh sh\n"
        "/Img Do\n"
        "/Soft gs\n"
        "BT /T3 12 Tf (AB) Tj ET\n"
        "BI /W 1 /H 1 /BPC 8 /CS /Inl ID \xff EI\n"
        "BI /W 1 /H 1 /BPC 8 /CS [/I /IdxBase 0 <00>] ID \xff EI\n"
        "BT /T3 12 Tf [(A) -20 (A)] TJ ET /Esc#61ped cs 1 scn\n"
        "/Pat cs 1 /P scn\n"
        "/Loop Do\n"
        "/Late cs 0.5 scn\n";
    // The /F flags decide: 4 is Print, 6 is Print with Hidden, and without /F the Print bit is not
    // set. So Note counts, and Hidden is left out for two different reasons.
    page.extraEntries = "/Annots [<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] /F 4 /AP << /N 8 0 R >> >>"
                        " << /Type /Annot /Subtype /Square /Rect [0 0 5 5] /F 6 /AP << /N 9 0 R >> >>"
                        " << /Type /Annot /Subtype /Square /Rect [0 0 5 5] /AP << /N 9 0 R >> >>]";
    pdf.pages = {page};
    // Note stands last because annotations come after the page's content. Loop is found although
    // its form paints itself before it selects the ink.
    EXPECT_EQ(Names(Inks(pdf)), (std::vector<std::string>{"Late", "Deep", "Tile", "Shade", "Pic", "Glyph",
                                                            "Inline", "IndexedBase", "Escaped", "Uncoloured", "Loop", "Note"}));
}

// All and None are no inks of their own, and process colorants are listed but marked. None inside
// a DeviceN space still takes up one of the function's inputs.
TEST(PdfInksSelected, AllNoneProcessAndPagesWithoutSpots) {
    TestPdf pdf;
    TestPdfPage spots;
    spots.content = "/A cs 1 scn /N cs 1 scn /C CS 1 SCN /D cs 1 0 1 scn\n";
    TestPdfPage plain;
    plain.content = "0 0 0 1 k 0 0 10 10 re f\n";
    pdf.pages = {spots, plain};
    // Inputs Magenta, None and Orange. The second is dropped, and the program leaves 0, 0.8 of the
    // first, 0.5 of the third and 0, so Orange alone gives 50 percent yellow.
    pdf.objects = {Stream("{ exch pop 0.5 mul exch 0.8 mul exch 0 3 1 roll 0 }", "/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]")};
    // Set on the copy inside pdf.pages, as the vector already holds its own copies of the two
    // pages.
    pdf.pages[0].resources = "<< /ColorSpace << /A " + SeparationSpace("All", "/DeviceCMYK", kCmykRed) + " /N " +
                             SeparationSpace("None", "/DeviceCMYK", kCmykRed) + " /C " +
                             SeparationSpace("Cyan", "/DeviceCMYK", Type2Function({1, 0, 0, 0})) +
                             " /D [/DeviceN [/Magenta /None /Orange] /DeviceCMYK 1 0 R] >> >>";
    const PdfDocument document = PdfDocument::OpenBytes("pages.pdf", tavprooftest::TestPdfBytes(pdf));
    const auto inks = document.PageInks(1);
    ASSERT_EQ(Names(inks), (std::vector<std::string>{"Cyan", "Magenta", "Orange"}));
    // Cyan counts as a process ink by its name, though it is selected as a Separation and with the
    // stroking operators.
    EXPECT_TRUE(inks[0].process);
    EXPECT_TRUE(inks[1].process);
    EXPECT_FALSE(inks[2].process);
    ExpectInk(inks[2], InkSpace::Cmyk, {0, 0, 50, 0}, 1e-9, "Orange at 1, the others at 0");
    // Page 2 paints with the k operator, which selects DeviceCMYK directly and names no colorant.
    EXPECT_TRUE(document.PageInks(2).empty());
}

// A trailing space, a lower-case initial or the short form K is enough for a name not to count as
// process. The two spellings of Gr\xfcn, in UTF-8 and in Latin-1, are different bytes and so two
// inks.
TEST(PdfInksSelected, NamesAreTakenByteForByte) {
    const std::vector<std::string> names = {
        "Red, warm", "Cyan ", "yellow", "Pantone 123/C", "100% Gold", "Gr\xc3\xbcn", "Gr\xfcn", "K", "a:b\\c",
        std::string(300, 'x'),
    };
    TestPdfPage page;
    std::string spaces, content;
    // Each name gets a space of its own, selected in the order of the list, so the inks must come
    // back in exactly that order.
    for (size_t i = 0; i < names.size(); ++i) {
        spaces += " /S" + std::to_string(i) + " " + SeparationSpace(names[i], "/DeviceCMYK", kCmykRed);
        content += "/S" + std::to_string(i) + " cs 1 scn\n";
    }
    page.resources = "<< /ColorSpace <<" + spaces + " >> >>";
    page.content = content;
    TestPdf pdf;
    pdf.pages = {page};
    const auto inks = Inks(pdf);
    ASSERT_EQ(Names(inks), names);
    for (const auto& ink : inks) {
        EXPECT_FALSE(ink.process) << ink.name;
        // The one name too long for a plate gets a shortened plateName, while name keeps all 300
        // bytes. The limit is on the escaped form, as escaping turns one byte into three.
        if (ink.name.size() == 300) {
            EXPECT_NE(ink.plateName, ink.name);
            EXPECT_LE(tavproof::EscapePlateInkName(ink.plateName).size(), tavproof::kMaxPlateInkNameBytes);
        } else {
            EXPECT_EQ(ink.plateName, ink.name);
        }
    }
    // The percent sign is escaped as well, so it cannot be mistaken for the start of an escape.
    // Spaces and parentheses stay, and a UTF-8 letter becomes one escape for each of its bytes.
    EXPECT_EQ(tavproof::EscapePlateInkName("100% Gr\xc3\xbcn a/b\\c:d (x)"), "100%25 Gr%C3%BCn a%2Fb%5Cc%3Ad (x)");
}

TEST(PdfInksSelected, CyclesAndDepthEndWithoutHanging) {
    // Two forms that paint each other, a page tree whose resources inherit in a loop, a colour
    // space that names itself as its base, and forms nested deeper than the bound.
    TestPdf pdf;
    const std::string sep = SeparationSpace("Ring", "/DeviceCMYK", kCmykRed);
    // The first form selects Ring after painting the second, so the search must not only stop at
    // the repeated form but also return and go on with the rest of the first.
    pdf.objects = {
        Stream("/B Do /R cs 1 scn", "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /B 2 0 R >> /ColorSpace << /R " + sep + " >> >>"),
        Stream("/A Do", "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /A 1 0 R >> >>"),
        "[/Indexed 3 0 R 0 <00>]",
    };
    // Objects 4 to 43, each painting the next one: for i = 0 object 4 paints 5, and for i = 39
    // object 43 paints 44, which is added after the loop.
    for (int i = 0; i < 40; ++i) {
        const int next = 5 + i;
        pdf.objects.push_back(Stream("/X Do", "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /X " +
                                                  std::to_string(next) + " 0 R >> >>"));
    }
    pdf.objects.push_back(Stream("/D cs 1 scn", "/Subtype /Form /BBox [0 0 1 1] /Resources << /ColorSpace << /D " +
                                                    SeparationSpace("TooDeep", "/DeviceCMYK", kCmykRed) + " >> >>"));
    TestPdfPage page;
    page.resources = "<< /XObject << /A 1 0 R /Deep 4 0 R >> /ColorSpace << /I 3 0 R >> >>";
    page.content = "/A Do /I cs 0 scn /Deep Do\n";
    pdf.pages = {page};
    // The self-based space yields no ink, and TooDeep is left out without an error, so the depth
    // bound ends the descent and not the reading of the page.
    EXPECT_EQ(Names(Inks(pdf)), (std::vector<std::string>{"Ring"}));
}

TEST(PdfInksSelected, ContentThatCannotBeReadIsAnError) {
    TestPdf pdf = OneSpotPage(SeparationSpace("X", "/DeviceCMYK", kCmykRed));
    std::string bytes = tavprooftest::TestPdfBytes(pdf);
    // The page's contents, the last object, claim to be compressed.
    const size_t at = bytes.rfind(" >>\nstream");
    ASSERT_NE(at, std::string::npos);
    // Only the dictionary's closing brackets are replaced. As this is the last object, the offsets
    // of the objects before it do not change.
    bytes.replace(at, 3, " /Filter /FlateDecode >>");
    // A try block instead of EXPECT_THROW, because the message is checked too. ADD_FAILURE catches
    // the case in which nothing is thrown.
    try {
        PdfDocument::OpenBytes("bad-content.pdf", bytes).PageInks(1);
        ADD_FAILURE() << "read";
    } catch (const tavproof::ToolError& error) {
        // The message begins with the name given to OpenBytes.
        EXPECT_EQ(std::string(error.what()), "bad-content.pdf: a page's content cannot be decoded");
    }
}

}  // namespace
