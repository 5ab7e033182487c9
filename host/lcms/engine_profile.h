// An engine profile: immutable, shared by every transform built from it. It keeps what it
// was made from (a built-in profile or a private copy of ICC bytes) and opens a fresh lcms2
// handle whenever a transform is compiled, so that no lcms2 profile object is ever shared
// between threads.
#pragma once

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/lcms/lcms_handles.h"

namespace tavhost {

class EngineProfile {
public:
    // The built-in profile named by an engine profile code ("fXYZ", "fLab", "sRGB"), or null.
    static std::shared_ptr<const EngineProfile> FromCode(uint32_t code);
    // A profile from ICC bytes (copied), or null when lcms2 cannot open them or their data
    // colour space has no known channel count.
    static std::shared_ptr<const EngineProfile> FromIcc(const void* bytes, size_t byteCount);
    // The engine's own encoding of the connection space, for feeding lcms2 tables from XYZ:
    // three channels L / 100, (a + 128) / 255, (b + 128) / 255 of CIELAB (D50), the form
    // in which lcms2 hands CIELAB to a profile's tables, so the nodes of a resampled table
    // of 2^n + 1 points fall on those of the profile's own (a resampled tetrahedral
    // interpolation is then the profile's own). Not reachable through a profile code.
    static std::shared_ptr<const EngineProfile> ConnectionEncoding();

    // A new lcms2 handle on the profile in `context` (lcms2's default context when null);
    // null only when memory runs out.
    LcmsProfile Open(cmsContext context = nullptr) const;

    cmsColorSpaceSignature DataSpace() const { return space_; }
    uint32_t Channels() const { return channels_; }
    // The built-in D50 XYZ connection-space profile: an identity between XYZ data and the PCS.
    bool IsConnectionXYZ() const { return origin_ == Origin::ConnectionXYZ; }

private:
    enum class Origin { Icc, ConnectionXYZ, ConnectionLab, SRGB, ConnectionEncoding };
    EngineProfile(Origin origin, std::vector<uint8_t> icc, cmsColorSpaceSignature space, uint32_t channels);

    Origin origin_;
    std::vector<uint8_t> icc_;  // empty for built-in profiles
    cmsColorSpaceSignature space_;
    uint32_t channels_;
};

}  // namespace tavhost
