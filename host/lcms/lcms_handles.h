// Owning holders of lcms2 profile and transform handles.
#pragma once

#include <lcms2.h>

#include <memory>

namespace tavhost {

struct LcmsProfileCloser {
    void operator()(void* profile) const {
        if (profile) cmsCloseProfile(profile);
    }
};
using LcmsProfile = std::unique_ptr<void, LcmsProfileCloser>;

struct LcmsTransformDeleter {
    void operator()(void* transform) const {
        if (transform) cmsDeleteTransform(transform);
    }
};
using LcmsTransform = std::unique_ptr<void, LcmsTransformDeleter>;

}  // namespace tavhost
