// Lookups over the five colour-space codes the overprint model knows. Codes are compared as
// whole values: nothing is masked or case-folded, so "lab " and "cmyk" are unknown spaces.
#include "model/color_space.h"

#include "tav/codes.h"

namespace tav {

uint32_t ChannelCount(uint32_t space) {
    switch (space) {
        case kSpaceCMYK: return 4;
        case kSpaceGray: return 1;
        case kSpaceLab:
        case kSpaceRGB:
        case kSpaceXYZ: return 3;
        default: return 0;
    }
}

uint32_t CanonicalSpace(uint32_t space) {
    switch (space) {
        case kSpaceCMYK:
        case kSpaceGray:
        case kSpaceLab:
        case kSpaceRGB:
        case kSpaceXYZ: return space;
        default: return kSpaceLab;
    }
}

uint32_t PackingCode(uint32_t space) {
    switch (space) {
        case kSpaceCMYK: return kPackingCMYK;
        case kSpaceGray: return kPackingGray;
        case kSpaceRGB: return kPackingRGB;
        case kSpaceXYZ: return kPackingXYZ;
        default: return kPackingLab;  // "Lab " and every unknown space
    }
}

int32_t MapRenderingIntent(int32_t intent) {
    switch (intent) {
        case kIntentRelative:
        case kIntentSaturation:
        case kIntentAbsolute: return intent;
        default: return kIntentPerceptual;
    }
}

}  // namespace tav
