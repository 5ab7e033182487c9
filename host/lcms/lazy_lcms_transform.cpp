/*
 * Links a profile segment into lcms2 transforms and caches them by sample size. Get picks one of
 * four slots and fills it through Build on first use; CanLink runs the same Build on a segment and
 * keeps only whether it worked.
 */
#include "host/lcms/lazy_lcms_transform.h"

#include <utility>
#include <vector>

namespace tavhost {

// The members after segment_ read it and not the parameter, which has been moved from by then, so
// segment_ must stay declared first. The profile list must not be empty, because front() and
// back() are called on it.
LazyLcmsTransform::LazyLcmsTransform(ProfileSegment segment, bool sixteenBitInput, bool sixteenBitOutput,
                                     cmsUInt32Number flags)
    : segment_(std::move(segment)),
      sixteenBitInput_(sixteenBitInput || segment_.InputSpace() == cmsSigXYZData),
      sixteenBitOutput_(sixteenBitOutput || segment_.OutputSpace() == cmsSigXYZData),
      flags_(flags | cmsFLAGS_NOCACHE),
      inputChannels_(segment_.profiles.front()->Channels()),
      outputChannels_(segment_.profiles.back()->Channels()) {}

cmsHTRANSFORM LazyLcmsTransform::Get(uint32_t inputBytes, uint32_t outputBytes) const {
    // Sizes (1, 1) give slot 0, (1, 2) slot 1, (2, 1) slot 2 and (2, 2) slot 3; other sizes would
    // index outside the array.
    Variant& variant = variants_[(inputBytes - 1) * 2 + (outputBytes - 1)];
    // A build that returns null still uses up the flag, so later calls return null without another
    // try.
    std::call_once(variant.once,
                   [&] { variant.transform = Build(segment_, inputBytes, outputBytes, flags_); });
    return variant.transform.get();
}

bool LazyLcmsTransform::CanLink(const ProfileSegment& segment) {
    return Build(segment, 2, 2, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE) != nullptr;
}

LcmsTransform LazyLcmsTransform::Build(const ProfileSegment& segment, uint32_t inputBytes, uint32_t outputBytes,
                                       cmsUInt32Number flags, cmsContext context) {
    const size_t count = segment.profiles.size();
    std::vector<LcmsProfile> opened;
    std::vector<cmsHPROFILE> handles;
    std::vector<cmsUInt32Number> intents;
    std::vector<cmsBool> blackPointCompensation(count, FALSE);
    // The adaptation state lcms2's own cmsCreateTransform would use.
    std::vector<cmsFloat64Number> adaptation(count, cmsSetAdaptationState(-1));
    for (size_t i = 0; i < count; ++i) {
        // opened owns the profiles until the transform exists and closes them on every return;
        // handles only borrows them.
        opened.push_back(segment.profiles[i]->Open(context));
        if (!opened.back()) return nullptr;
        handles.push_back(opened.back().get());
        intents.push_back(cmsUInt32Number(segment.intents[i]));
    }
    const cmsUInt32Number inputFormat = cmsFormatterForColorspaceOfProfile(handles.front(), inputBytes, FALSE);
    const cmsUInt32Number outputFormat = cmsFormatterForColorspaceOfProfile(handles.back(), outputBytes, FALSE);
    return LcmsTransform(cmsCreateExtendedTransform(context, cmsUInt32Number(count), handles.data(),
                                                    blackPointCompensation.data(), intents.data(),
                                                    adaptation.data(), nullptr, 0, inputFormat, outputFormat,
                                                    flags));
}

}  // namespace tavhost
