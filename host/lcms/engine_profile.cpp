/*
 * Describes profiles as immutable records and turns them into lcms2 handles on demand. The
 * factories settle the origin, data colour space and channel count, and FromIcc also keeps the
 * bytes. Open switches on the origin and creates a new handle each time, so the record itself
 * holds no lcms2 object.
 */
#include "host/lcms/engine_profile.h"

#include <utility>

#include "host/lcms/lcms_engine.h"

namespace tavhost {

EngineProfile::EngineProfile(Origin origin, std::vector<uint8_t> icc, cmsColorSpaceSignature space,
                             uint32_t channels)
    : origin_(origin), icc_(std::move(icc)), space_(space), channels_(channels) {}

std::shared_ptr<const EngineProfile> EngineProfile::FromCode(uint32_t code) {
    switch (code) {
        case kLcmsProfileXYZ:
            return std::shared_ptr<const EngineProfile>(new EngineProfile(Origin::ConnectionXYZ, {}, cmsSigXYZData, 3));
        case kLcmsProfileLab:
            return std::shared_ptr<const EngineProfile>(new EngineProfile(Origin::ConnectionLab, {}, cmsSigLabData, 3));
        case kLcmsProfileSRGB:
            return std::shared_ptr<const EngineProfile>(new EngineProfile(Origin::SRGB, {}, cmsSigRgbData, 3));
        default:
            return nullptr;
    }
}

std::shared_ptr<const EngineProfile> EngineProfile::FromIcc(const void* bytes, size_t byteCount) {
    // lcms2 takes the size as a 32-bit number, so a larger count is refused here; the casts to
    // cmsUInt32Number, here and in Open, therefore lose nothing.
    if (bytes == nullptr || byteCount == 0 || byteCount > UINT32_MAX) return nullptr;
    std::vector<uint8_t> icc(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + byteCount);
    const LcmsProfile opened(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
    if (!opened) return nullptr;
    const cmsColorSpaceSignature space = cmsGetColorSpace(opened.get());
    const cmsInt32Number channels = cmsChannelsOfColorSpace(space);
    // An unknown colour space yields no positive count. With cmsMAXCHANNELS at 16, profiles of 1
    // to 15 channels pass.
    if (channels <= 0 || channels >= cmsMAXCHANNELS) return nullptr;
    // Moving the vector passes on its buffer without relocating it, so the bytes stay at the
    // address given to `opened`, which is closed on return.
    return std::shared_ptr<const EngineProfile>(
        new EngineProfile(Origin::Icc, std::move(icc), space, uint32_t(channels)));
}

std::shared_ptr<const EngineProfile> EngineProfile::ConnectionEncoding() {
    return std::shared_ptr<const EngineProfile>(new EngineProfile(Origin::ConnectionEncoding, {}, cmsSig3colorData, 3));
}

namespace {

// An abstract profile from the engine's connection encoding to the Lab PCS: lcms2 holds Lab
// in its pipelines as L / 100, (a + 128) / 255, (b + 128) / 255, the encoding itself, so
// the profile's table is an identity matrix.
LcmsProfile OpenConnectionEncoding(cmsContext context) {
    LcmsProfile profile(cmsCreateProfilePlaceholder(context));
    if (!profile) return nullptr;
    // Set before any tag is written, because cmsWriteTag chooses a tag's type by the profile
    // version; version 4 gives AToB0 a type that can hold a matrix stage.
    cmsSetProfileVersion(profile.get(), 4.3);
    cmsSetDeviceClass(profile.get(), cmsSigAbstractClass);
    cmsSetColorSpace(profile.get(), cmsSig3colorData);
    cmsSetPCS(profile.get(), cmsSigLabData);
    const cmsFloat64Number scale[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    cmsPipeline* pipeline = cmsPipelineAlloc(context, 3, 3);
    if (!pipeline) return nullptr;
    // The chain stops at the first failure, and a stage that could not be allocated makes the
    // insertion fail. Through the identity, L = 50 and a = b = 0 enter and leave as 0.5, 0.502,
    // 0.502.
    const bool written = cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, cmsStageAllocMatrix(context, 3, 3, scale, nullptr)) &&
                         cmsWriteTag(profile.get(), cmsSigAToB0Tag, pipeline) &&
                         cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // cmsWriteTag stores its own copy of the pipeline, so this one is freed whether or not the
    // writes succeeded.
    cmsPipelineFree(pipeline);
    return written ? std::move(profile) : nullptr;
}

}  // namespace

// The caller owns the handle and must close it before deleting the context it was opened in.
LcmsProfile EngineProfile::Open(cmsContext context) const {
    switch (origin_) {
        case Origin::ConnectionXYZ:
            return LcmsProfile(cmsCreateXYZProfileTHR(context));
        case Origin::ConnectionLab:
            return LcmsProfile(cmsCreateLab4ProfileTHR(context, nullptr));  // D50 white
        case Origin::SRGB:
            return LcmsProfile(cmsCreate_sRGBProfileTHR(context));
        case Origin::ConnectionEncoding:
            return OpenConnectionEncoding(context);
        case Origin::Icc:
            break;
    }
    // Reached for Icc alone, as the other origins return inside the switch.
    return LcmsProfile(cmsOpenProfileFromMemTHR(context, icc_.data(), cmsUInt32Number(icc_.size())));
}

}  // namespace tavhost
