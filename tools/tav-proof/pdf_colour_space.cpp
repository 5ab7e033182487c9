/*
 * Turns the colour of an ink, given by an alternate colour space and a tint transform, into an ink
 * definition the tool can use. The tint function is evaluated first; its values then go to a
 * conversion chosen by the family of the space. Device spaces become percentages directly, while
 * the CIE-based ones and embedded ICC profiles end as L*a*b* relative to D50. A profile that
 * cannot be used falls back to its alternate or to a device space. Failures are reported as an
 * empty result with a reason phrase.
 */
#include "pdf_colour_space.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

#include "pdf_function.h"
#include "pdf_stream.h"

namespace tavproof {
namespace {

// 64 MiB; the message in IccInk names the same figure. It also keeps the size within the 32 bits
// that LittleCMS takes.
constexpr size_t kMaxProfileBytes = size_t(64) << 20;
// How many /Alternate links of ICCBased spaces are followed (a cycle ends here).
constexpr int kMaxAlternateDepth = 4;

// A space is a name such as /DeviceRGB or an array that starts with its name, such as /Lab
// followed by a dictionary. Whatever else comes in answers null, which SpaceFamily turns into an
// empty string.
QPDFObjectHandle Family(QPDFObjectHandle space) {
    if (space.isName()) return space;
    if (space.isArray() && space.getArrayNItems() >= 1 && space.getArrayItem(0).isName()) return space.getArrayItem(0);
    return QPDFObjectHandle::newNull();
}

QPDFObjectHandle Parameter(QPDFObjectHandle space, int index) {
    if (!space.isArray() || space.getArrayNItems() <= index) return QPDFObjectHandle::newNull();
    return space.getArrayItem(index);
}

std::optional<cmsCIEXYZ> Triple(QPDFObjectHandle array) {
    if (!array.isArray() || array.getArrayNItems() != 3) return std::nullopt;
    double v[3];
    for (int i = 0; i < 3; ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        if (!item.isNumber() || !std::isfinite(item.getNumericValue())) return std::nullopt;
        v[i] = item.getNumericValue();
    }
    return cmsCIEXYZ{v[0], v[1], v[2]};
}

double Clamp(double value, double low, double high) { return std::clamp(value, low, high); }

InkDefinition Ink(const std::string& name, InkSpace space, std::vector<double> components) {
    InkDefinition ink;
    ink.name = name;
    ink.space = space;
    ink.components = std::move(components);
    ink.source = "the PDF";
    return ink;
}

// L*a*b* relative to `white` as the tool's D50 L*a*b*, within the ranges InkDefinition keeps.
InkDefinition LabInk(const std::string& name, cmsCIELab lab, const cmsCIEXYZ& white) {
    // With a white that is not D50, the colour goes to XYZ, is adapted and comes back as L*a*b*; a
    // neutral colour stays neutral. If LittleCMS cannot adapt, the values are kept as given.
    const cmsCIEXYZ* d50 = cmsD50_XYZ();
    if (std::fabs(white.X - d50->X) > 1e-4 || std::fabs(white.Y - d50->Y) > 1e-4 || std::fabs(white.Z - d50->Z) > 1e-4) {
        cmsCIEXYZ xyz, adapted;
        cmsLab2XYZ(&white, &xyz, &lab);
        if (cmsAdaptToIlluminant(&adapted, &white, d50, &xyz)) cmsXYZ2Lab(d50, &lab, &adapted);
    }
    return Ink(name, InkSpace::Lab, {Clamp(lab.L, 0, 100), Clamp(lab.a, -128, 127), Clamp(lab.b, -128, 127)});
}

// XYZ relative to `white` (white's Y = 1) as D50 L*a*b*.
InkDefinition XyzInk(const std::string& name, const cmsCIEXYZ& xyz, const cmsCIEXYZ& white) {
    cmsCIELab lab;
    // L*a*b* is taken against the space's own white here, and LabInk makes the step to D50.
    cmsXYZ2Lab(&white, &lab, &xyz);
    return LabInk(name, lab, white);
}

std::optional<cmsCIEXYZ> WhitePoint(QPDFObjectHandle dict, std::string& reason) {
    const auto white = Triple(dict.isDictionary() ? dict.getKey("/WhitePoint") : QPDFObjectHandle::newNull());
    // PDF requires Y to be 1. X and Z must be above zero because the L*a*b* conversion divides by
    // the white's values.
    if (!white || !(white->X > 0) || !(white->Z > 0) || std::fabs(white->Y - 1) > 1e-6) {
        reason = "its /WhitePoint is missing or not a white point";
        return std::nullopt;
    }
    return white;
}

// These deleters let unique_ptr free the LittleCMS handles on each early return in IccInk. The
// context is declared first there, so it is destroyed last, after the profiles and the transform
// made in it.
struct ContextDeleter {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct ProfileDeleter {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};

// The embedded profile's colour of `components`, or empty with `reason` set.
std::optional<InkDefinition> IccInk(const std::string& name, QPDFObjectHandle stream, const std::vector<double>& components,
                                    std::string& reason) {
    std::optional<std::string> data;
    try {
        data = ReadPdfStream(stream, kMaxProfileBytes);
    } catch (const PdfStreamTooLarge&) {
        reason = "its ICC profile is larger than 64 MiB";
        return std::nullopt;
    }
    if (!data) {
        reason = "its ICC profile cannot be decoded";
        return std::nullopt;
    }
    // A context of its own keeps LittleCMS from printing errors about a damaged profile.
    std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDeleter> context(cmsCreateContext(nullptr, nullptr));
    if (!context) {
        reason = "LittleCMS cannot start";
        return std::nullopt;
    }
    cmsSetLogErrorHandlerTHR(context.get(), [](cmsContext, cmsUInt32Number, const char*) {});
    std::unique_ptr<void, ProfileDeleter> profile(
        cmsOpenProfileFromMemTHR(context.get(), data->data(), cmsUInt32Number(data->size())));
    if (!profile) {
        reason = "its ICC profile is damaged";
        return std::nullopt;
    }
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile.get());
    cmsUInt32Number format = 0;
    size_t count = 0;
    double scale = 1;
    switch (space) {
    case cmsSigGrayData: format = TYPE_GRAY_DBL, count = 1; break;
    case cmsSigRgbData: format = TYPE_RGB_DBL, count = 3; break;
    // LittleCMS takes CMYK doubles as 0 to 100 and RGB and grey ones as 0 to 1, so a PDF value of
    // 0.4 becomes 40. L*a*b* passes in its own units.
    case cmsSigCmykData: format = TYPE_CMYK_DBL, count = 4, scale = 100; break;
    case cmsSigLabData: format = TYPE_Lab_DBL, count = 3; break;
    default: reason = "its ICC profile is of a colour space the tool does not take"; return std::nullopt;
    }
    // SpaceToInk has matched the component count with /N, so a difference here lies between /N and
    // the profile. The test also keeps the copy into `in` from reading past the components.
    if (count != components.size()) {
        reason = "its ICC profile does not fit /N";
        return std::nullopt;
    }
    const cmsProfileClassSignature kind = cmsGetDeviceClass(profile.get());
    if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass || kind == cmsSigNamedColorClass) {
        reason = "its ICC profile is not a colour space profile";
        return std::nullopt;
    }
    std::unique_ptr<void, ProfileDeleter> lab(cmsCreateLab4ProfileTHR(context.get(), nullptr));
    // Relative colorimetric puts the profile's media white at L* 100. The transform converts one
    // colour and is then dropped, so a cache or an optimised table would bring nothing.
    std::unique_ptr<void, TransformDeleter> transform(cmsCreateTransformTHR(context.get(), profile.get(), format, lab.get(),
                                                                            TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                                                            cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
    if (!lab || !transform) {
        reason = "its ICC profile cannot be converted to L*a*b*";
        return std::nullopt;
    }
    double in[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < count; ++i) in[i] = components[i] * scale;
    cmsCIELab out{};
    cmsDoTransform(transform.get(), in, &out, 1);
    if (!std::isfinite(out.L) || !std::isfinite(out.a) || !std::isfinite(out.b)) {
        reason = "its ICC profile gives no colour";
        return std::nullopt;
    }
    // Profile L*a*b* is already relative to D50, so LabInk just applies the ranges here.
    return LabInk(name, out, *cmsD50_XYZ());
}

std::optional<InkDefinition> SpaceToInk(const std::string& name, QPDFObjectHandle space, const std::vector<double>& v,
                                        std::string& reason, int depth) {
    const std::string family = SpaceFamily(space);
    // The count is checked before a component is read, so the fixed indices below stay within `v`:
    // one value for the grey spaces, three for RGB, CalRGB and Lab, four for CMYK, and /N for
    // ICCBased.
    const size_t expected = AlternateComponents(space);
    if (expected == 0 || v.size() != expected) {
        reason = expected == 0 ? "its alternate space " + (family.empty() ? std::string("?") : family) + " is not one the tool takes"
                               : "its tint transform gives " + std::to_string(v.size()) + " values for " + family;
        return std::nullopt;
    }
    // PDF gives device values as 0 to 1 and the ink definition gets percent: 0.25 becomes 25, and
    // 1.3 is cut to 100.
    const auto percent = [](double x) { return Clamp(x, 0, 1) * 100; };
    if (family == "DeviceCMYK") return Ink(name, InkSpace::Cmyk, {percent(v[0]), percent(v[1]), percent(v[2]), percent(v[3])});
    if (family == "DeviceRGB") return Ink(name, InkSpace::Rgb, {percent(v[0]), percent(v[1]), percent(v[2])});
    if (family == "DeviceGray") return Ink(name, InkSpace::Gray, {percent(v[0])});
    QPDFObjectHandle dict = Parameter(space, 1);
    if (family == "Lab") {
        const auto white = WhitePoint(dict, reason);
        if (!white) return std::nullopt;
        // The tint transform's a* and b* are taken within /Range (default -100..100); an ink
        // outside the press's gamut keeps its colour.
        double range[4] = {-100, 100, -100, 100};
        QPDFObjectHandle given = dict.getKey("/Range");
        if (given.isArray() && given.getArrayNItems() == 4) {
            bool numbers = true;
            for (int i = 0; i < 4; ++i) numbers = numbers && given.getArrayItem(i).isNumber();
            if (numbers)
                for (int i = 0; i < 4; ++i) range[i] = given.getArrayItem(i).getNumericValue();
        }
        // std::clamp needs low <= high, so a reversed /Range is put in order first.
        cmsCIELab lab{Clamp(v[0], 0, 100), Clamp(v[1], std::min(range[0], range[1]), std::max(range[0], range[1])),
                      Clamp(v[2], std::min(range[2], range[3]), std::max(range[2], range[3]))};
        return LabInk(name, lab, *white);
    }
    if (family == "CalGray") {
        const auto white = WhitePoint(dict, reason);
        if (!white) return std::nullopt;
        QPDFObjectHandle gammaObject = dict.getKey("/Gamma");
        const double gamma = gammaObject.isNumber() ? gammaObject.getNumericValue() : 1.0;
        if (!(gamma > 0) || !std::isfinite(gamma)) {
            reason = "its /Gamma is not positive";
            return std::nullopt;
        }
        // A grey is the white scaled by y: 0.5 with a gamma of 2 gives y = 0.25, about L* 57 with
        // a* and b* at 0.
        const double y = std::pow(Clamp(v[0], 0, 1), gamma);
        return XyzInk(name, {white->X * y, y, white->Z * y}, *white);
    }
    if (family == "CalRGB") {
        const auto white = WhitePoint(dict, reason);
        if (!white) return std::nullopt;
        double gamma[3] = {1, 1, 1};
        if (const auto g = Triple(dict.getKey("/Gamma"))) gamma[0] = g->X, gamma[1] = g->Y, gamma[2] = g->Z;
        double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        QPDFObjectHandle m = dict.getKey("/Matrix");
        if (m.isArray() && m.getArrayNItems() == 9) {
            for (int i = 0; i < 9; ++i) {
                QPDFObjectHandle item = m.getArrayItem(i);
                if (!item.isNumber() || !std::isfinite(item.getNumericValue())) {
                    reason = "its /Matrix holds something that is not a number";
                    return std::nullopt;
                }
                matrix[i] = item.getNumericValue();
            }
        }
        for (const double g : gamma)
            if (!(g > 0) || !std::isfinite(g)) {
                reason = "its /Gamma is not positive";
                return std::nullopt;
            }
        // X = XA A^GR + XB B^GG + XC C^GB, the matrix holding the primaries' XYZ in turn.
        double xyz[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            const double value = std::pow(Clamp(v[c], 0, 1), gamma[c]);
            // Each primary holds three entries in a row: for green, c = 1, the entry for Z (k = 2)
            // is matrix[5].
            for (int k = 0; k < 3; ++k) xyz[k] += matrix[3 * c + k] * value;
        }
        return XyzInk(name, {xyz[0], xyz[1], xyz[2]}, *white);
    }
    if (family == "ICCBased") {
        QPDFObjectHandle stream = Parameter(space, 1);
        // A fallback can succeed while `reason` still holds the text about the profile, so callers
        // must go by the returned ink and not by an empty reason.
        if (auto ink = IccInk(name, stream, v, reason)) return ink;
        // An unusable profile: its /Alternate, else the device space of its /N.
        const std::string why = reason;
        QPDFObjectHandle alternate = stream.isStream() ? stream.getDict().getKey("/Alternate") : QPDFObjectHandle::newNull();
        // At depth 4 an /Alternate is no longer followed, so a cycle ends in a device space, whose
        // conversion does not recurse. AlternateComponents lets through just 1, 3 and 4, so the
        // last case is CMYK.
        if (alternate.isNull() || depth >= kMaxAlternateDepth)
            alternate = QPDFObjectHandle::newName(v.size() == 1 ? "/DeviceGray" : v.size() == 3 ? "/DeviceRGB" : "/DeviceCMYK");
        if (auto ink = SpaceToInk(name, alternate, v, reason, depth + 1)) return ink;
        // Reports the profile's problem, since the attempt with the alternate may have overwritten
        // `reason`.
        reason = why;
        return std::nullopt;
    }
    reason = "its alternate space " + family + " is not one the tool takes";
    return std::nullopt;
}

}  // namespace

std::string SpaceFamily(QPDFObjectHandle space) {
    QPDFObjectHandle family = Family(space);
    if (!family.isName()) return "";
    std::string name = family.getName().substr(1);
    // The abbreviations inline images use.
    if (name == "G") return "DeviceGray";
    if (name == "RGB") return "DeviceRGB";
    if (name == "CMYK") return "DeviceCMYK";
    return name;
}

// The number of values a colour in this space has, with 0 for a space the conversion does not
// take, such as Separation or Indexed. SpaceToInk relies on this 0 to refuse the space.
size_t AlternateComponents(QPDFObjectHandle space) {
    const std::string family = SpaceFamily(space);
    if (family == "DeviceGray" || family == "CalGray") return 1;
    if (family == "DeviceRGB" || family == "CalRGB" || family == "Lab") return 3;
    if (family == "DeviceCMYK") return 4;
    if (family == "ICCBased") {
        QPDFObjectHandle stream = Parameter(space, 1);
        if (!stream.isStream()) return 0;
        QPDFObjectHandle n = stream.getDict().getKey("/N");
        if (!n.isInteger()) return 0;
        const long long value = n.getIntValue();
        return value == 1 || value == 3 || value == 4 ? size_t(value) : 0;
    }
    return 0;
}

std::optional<InkDefinition> AlternateToInk(const std::string& name, QPDFObjectHandle space,
                                            const std::vector<double>& components, std::string& reason) {
    // Damaged PDF objects can make the readers throw; such an exception becomes a reason like the
    // others.
    try {
        return SpaceToInk(name, space, components, reason, 0);
    } catch (const std::exception& error) {
        reason = std::string("its alternate space is damaged (") + error.what() + ")";
        return std::nullopt;
    }
}

// `definition` stays empty when a step fails, and `reason` then says which. `alternate` is filled
// before the function is read, so a report can name the space either way.
ColorantColour EvaluateColorant(const std::string& name, QPDFObjectHandle alternate, QPDFObjectHandle tint,
                                const std::vector<double>& tints) {
    ColorantColour colour;
    colour.alternate = SpaceFamily(alternate);
    if (colour.alternate.empty()) colour.alternate = "?";
    // PdfFunctionError is a runtime_error, so its handler must stay before the one for
    // std::exception, or its own wording would be lost.
    try {
        const auto function = ReadPdfFunction(tint);
        if (function->Inputs() != tints.size()) {
            colour.reason = "its tint transform takes " + std::to_string(function->Inputs()) + " inputs, not " +
                            std::to_string(tints.size());
            return colour;
        }
        const auto values = function->Evaluate(tints);
        colour.definition = AlternateToInk(name, alternate, values, colour.reason);
    } catch (const PdfFunctionError& error) {
        colour.reason = std::string("its tint transform cannot be evaluated (") + error.what() + ")";
    } catch (const PdfStreamTooLarge&) {
        colour.reason = "its tint transform is too large";
    } catch (const std::exception& error) {
        colour.reason = std::string("its tint transform is damaged (") + error.what() + ")";
    }
    return colour;
}

}  // namespace tavproof
