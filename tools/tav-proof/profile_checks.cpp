/*
 * Decides whether an ICC profile can serve as the process or the output profile, and says why when
 * it cannot. CheckProfileFor opens the bytes and goes from cheap to costly: device class, colour
 * space, the table for the intent, then a trial transform. The first failure throws a RunError
 * that starts with the culprit's name. LittleCMS reports its reasons through a callback into a
 * per-thread string, which the checks clear before a call and Reason() takes out after a failure.
 */
#include "profile_checks.h"

#include <lcms2.h>

#include <memory>
#include <utility>
#include <vector>

#include "tool_error.h"

namespace tavproof {

namespace {

// One string per thread, because the context is shared: checks running side by side do not mix up
// their messages.
thread_local std::string lastLcmsError;

// A LittleCMS context of its own whose messages are kept, to give as the reason.
cmsContext CheckingContext() {
    // Created on first use, once even when several threads arrive together, and kept until the
    // process ends.
    static const cmsContext context = [] {
        const cmsContext created = cmsCreateContext(nullptr, nullptr);
        // Each message replaces the one before, so only the last one is reported.
        cmsSetLogErrorHandlerTHR(created, [](cmsContext, cmsUInt32Number, const char* text) { lastLcmsError = text; });
        return created;
    }();
    return context;
}

// " (LittleCMS: ...)" with the last message, or nothing.
std::string Reason() {
    // Taking the message also empties the string, so a later failure cannot repeat it.
    std::string reason = std::exchange(lastLcmsError, std::string());
    return reason.empty() ? "" : " (LittleCMS: " + reason + ")";
}

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

// Indexed by the ICC intent number, 0 to 3.
const char* const kIntentNames[] = {"perceptual", "relative colorimetric", "saturation", "absolute colorimetric"};

// Unpacks the four characters of a signature from the highest byte down: 0x41324230 gives "A2B0".
std::string TagName(cmsTagSignature tag) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) name += char((uint32_t(tag) >> shift) & 0xff);
    return name;
}

std::string SpaceName(cmsColorSpaceSignature space) {
    switch (space) {
        case cmsSigCmykData: return "CMYK";
        case cmsSigRgbData: return "RGB";
        case cmsSigGrayData: return "gray";
        case cmsSigLabData: return "L*a*b*";
        case cmsSigXYZData: return "XYZ";
        default: return "'" + TagName(cmsTagSignature(space)) + "'";
    }
}

// What the role needs, for messages.
const char* Needed(ProfileRole role) {
    return role == ProfileRole::Process ? "the process profile must describe a CMYK device"
                                        : "the output profile must describe an RGB or gray device";
}

// The table LittleCMS converts with in one direction for an intent: the floating-point one
// first, then the intent's own, then the one for intent 0, as LittleCMS itself falls back.
// Answers 0 when the profile has none (a matrix-shaper profile, or one lacking the direction).
cmsTagSignature TableFor(cmsHPROFILE profile, ProfileRole role, int intent) {
    // Indexed by intent. The fourth entry repeats table 1 because ICC profiles have no table of
    // their own for absolute colorimetric, which works from the relative colorimetric one.
    static const cmsTagSignature kToPcs[] = {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigAToB1Tag};
    static const cmsTagSignature kToPcsFloat[] = {cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag, cmsSigDToB1Tag};
    static const cmsTagSignature kFromPcs[] = {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag, cmsSigBToA1Tag};
    static const cmsTagSignature kFromPcsFloat[] = {cmsSigBToD0Tag, cmsSigBToD1Tag, cmsSigBToD2Tag, cmsSigBToD1Tag};
    const bool toPcs = role == ProfileRole::Process;
    // An output profile with intent 2 is searched for B2D2, then B2A2, then B2A0. The intent must
    // be 0 to 3 here, which CheckProfileFor sees to.
    const cmsTagSignature candidates[] = {(toPcs ? kToPcsFloat : kFromPcsFloat)[intent], (toPcs ? kToPcs : kFromPcs)[intent],
                                          toPcs ? cmsSigAToB0Tag : cmsSigBToA0Tag};
    for (const cmsTagSignature tag : candidates)
        if (cmsIsTag(profile, tag)) return tag;
    return cmsTagSignature(0);
}

// The tags a matrix-shaper conversion reads.
std::vector<cmsTagSignature> MatrixShaperTags(cmsColorSpaceSignature space) {
    // A gray profile has a single tone curve; an RGB one needs three colorants and three curves.
    if (space == cmsSigGrayData) return {cmsSigGrayTRCTag};
    return {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag,
            cmsSigRedTRCTag,      cmsSigGreenTRCTag,      cmsSigBlueTRCTag};
}

void CheckDeviceClass(cmsHPROFILE profile, ProfileRole role, const std::string& culprit) {
    const char* what = nullptr;
    switch (cmsGetDeviceClass(profile)) {
        case cmsSigLinkClass: what = "a device link profile (it converts one device's values into another's)"; break;
        case cmsSigAbstractClass: what = "an abstract profile (it edits colours, it describes no device)"; break;
        case cmsSigNamedColorClass: what = "a named-colour profile (a list of named colours)"; break;
        // Any other class passes here and is judged by its colour space and tables.
        default: return;
    }
    throw RunError(culprit + ": is " + what + "; " + Needed(role));
}

// After this a process profile is CMYK and an output profile RGB or gray, which the later steps
// count on when they choose channel formats.
void CheckDataSpace(cmsColorSpaceSignature space, ProfileRole role, const std::string& culprit) {
    if (role == ProfileRole::Process && space != cmsSigCmykData)
        throw RunError(culprit + ": not a CMYK profile; the process profile must be CMYK");
    if (role == ProfileRole::Output && space != cmsSigRgbData && space != cmsSigGrayData)
        throw RunError(culprit + ": not an RGB or gray profile; the preview is an RGB or gray PNG");
}

// The table the conversion uses must be readable and take (or give) the header's channels.
void CheckTables(cmsHPROFILE profile, ProfileRole role, cmsColorSpaceSignature space, int intent,
                 const std::string& culprit) {
    const cmsTagSignature table = TableFor(profile, role, intent);
    const std::string direction = role == ProfileRole::Process ? "from CMYK to colour (an A2B tag)"
                                                               : "from colour to " + SpaceName(space) + " (a B2A tag)";
    if (!table) {
        // No table is needed when matrix and curves can do the conversion. CMYK is left out, as it
        // can only be described by a table.
        if (space != cmsSigCmykData && cmsIsMatrixShaper(profile)) {
            for (const cmsTagSignature tag : MatrixShaperTags(space)) {
                lastLcmsError.clear();
                // Reading a tag makes LittleCMS parse it, so damage shows up here even though the
                // tag is listed as present.
                if (!cmsReadTag(profile, tag))
                    throw RunError(culprit + ": the " + TagName(tag) + " tag is damaged" + Reason());
            }
            // There is no pipeline whose channels could be compared, so the checks below do not
            // apply.
            return;
        }
        throw RunError(culprit + ": has no table " + direction + "; " +
                       (role == ProfileRole::Process ? "it cannot be a process profile" : "it cannot be an output profile"));
    }
    lastLcmsError.clear();
    // The pipeline belongs to the profile: it must not be freed here and is valid only while the
    // profile is open.
    const auto* pipeline = static_cast<const cmsPipeline*>(cmsReadTag(profile, table));
    if (!pipeline) throw RunError(culprit + ": the " + TagName(table) + " tag is damaged" + Reason());
    // The device side is the input of an A2B table and the output of a B2A table. A sound CMYK A2B
    // table has 4 channels in and 3 out; a B2A table for RGB has 3 in and 3 out.
    const cmsUInt32Number deviceChannels = role == ProfileRole::Process ? cmsPipelineInputChannels(pipeline)
                                                                        : cmsPipelineOutputChannels(pipeline);
    const cmsUInt32Number pcsChannels = role == ProfileRole::Process ? cmsPipelineOutputChannels(pipeline)
                                                                     : cmsPipelineInputChannels(pipeline);
    // A CMYK header over a table that takes 3 channels is refused here, with both facts in the
    // message.
    if (deviceChannels != cmsChannelsOf(space))
        throw RunError(culprit + ": the header says " + SpaceName(space) + ", but its " + TagName(table) + " table " +
                       (role == ProfileRole::Process ? "takes " : "gives ") + std::to_string(deviceChannels) +
                       " channels");
    if (pcsChannels != 3)
        throw RunError(culprit + ": its " + TagName(table) + " table " + (role == ProfileRole::Process ? "gives " : "takes ") +
                       std::to_string(pcsChannels) + " colour channels, not 3");
}

// The conversion itself, as the colour engine will build it.
void CheckConversion(cmsHPROFILE profile, ProfileRole role, cmsColorSpaceSignature space, int intent,
                     const std::string& culprit) {
    const cmsContext context = CheckingContext();
    // The null white point stands for D50, the white of the ICC connection space.
    ProfileHandle lab(cmsCreateLab4ProfileTHR(context, nullptr));
    // Gray can be the last case because the colour space check has left only CMYK, RGB and gray.
    const cmsUInt32Number deviceFormat =
        space == cmsSigCmykData ? TYPE_CMYK_16 : space == cmsSigRgbData ? TYPE_RGB_16 : TYPE_GRAY_16;
    // Nothing is converted with this transform, so optimizing it or giving it a cache would be
    // wasted work.
    const cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
    lastLcmsError.clear();
    // Process profiles are tried from device to Lab, output profiles from Lab to device, the same
    // directions whose tables were checked before.
    const cmsHTRANSFORM transform =
        role == ProfileRole::Process
            ? cmsCreateTransformTHR(context, profile, deviceFormat, lab.get(), TYPE_Lab_DBL, cmsUInt32Number(intent), flags)
            : cmsCreateTransformTHR(context, lab.get(), TYPE_Lab_DBL, profile, deviceFormat, cmsUInt32Number(intent), flags);
    if (!transform)
        throw RunError(culprit + ": LittleCMS cannot convert " +
                       (role == ProfileRole::Process ? std::string("from") : std::string("to")) + " it with the " +
                       kIntentNames[intent] + " intent" + Reason());
    cmsDeleteTransform(transform);
}

}  // namespace

ProfileFacts CheckProfileFor(ProfileRole role, const IccBytes& bytes, const std::string& culprit, int intent) {
    // An intent out of range becomes 1, relative colorimetric. The intent indexes the table lists
    // and kIntentNames, so without this they would be read out of bounds.
    if (intent < 0 || intent > 3) intent = 1;
    lastLcmsError.clear();
    // The handle closes the profile on every way out, including a throw from one of the checks
    // below.
    ProfileHandle profile(cmsOpenProfileFromMemTHR(CheckingContext(), bytes.data(), cmsUInt32Number(bytes.size())));
    if (!profile) throw RunError(culprit + ": not an ICC profile LittleCMS can read" + Reason());
    CheckDeviceClass(profile.get(), role, culprit);
    // The space from the header is passed on to the later checks, which hold the tables against
    // it.
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile.get());
    CheckDataSpace(space, role, culprit);
    CheckTables(profile.get(), role, space, intent, culprit);
    CheckConversion(profile.get(), role, space, intent, culprit);
    // The facts are gathered from the bytes only once all the checks have passed.
    return InspectProfile(bytes, culprit);
}

}  // namespace tavproof
