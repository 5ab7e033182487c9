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
    if (bytes == nullptr || byteCount == 0 || byteCount > UINT32_MAX) return nullptr;
    std::vector<uint8_t> icc(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + byteCount);
    const LcmsProfile opened(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
    if (!opened) return nullptr;
    const cmsColorSpaceSignature space = cmsGetColorSpace(opened.get());
    const cmsInt32Number channels = cmsChannelsOfColorSpace(space);
    if (channels <= 0 || channels >= cmsMAXCHANNELS) return nullptr;
    return std::shared_ptr<const EngineProfile>(
        new EngineProfile(Origin::Icc, std::move(icc), space, uint32_t(channels)));
}

LcmsProfile EngineProfile::Open() const {
    switch (origin_) {
        case Origin::ConnectionXYZ:
            return LcmsProfile(cmsCreateXYZProfile());
        case Origin::ConnectionLab:
            return LcmsProfile(cmsCreateLab4Profile(nullptr));  // D50 white
        case Origin::SRGB:
            return LcmsProfile(cmsCreate_sRGBProfile());
        case Origin::Icc:
            break;
    }
    return LcmsProfile(cmsOpenProfileFromMem(icc_.data(), cmsUInt32Number(icc_.size())));
}

}  // namespace tavhost
