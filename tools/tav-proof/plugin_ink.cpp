/*
 * Turns an XYZ ink into the same colour in L*a*b* and returns inks of other spaces unchanged.
 */
#include "plugin_ink.h"

#include <lcms2.h>

#include <algorithm>

namespace tavproof {

InkDefinition PluginInk(const InkDefinition& ink) {
    if (ink.space != InkSpace::Xyz) return ink;
    // Components are on a 0..100 scale while lcms takes Y = 1 as white, so 50 becomes 0.5.
    const cmsCIEXYZ xyz{ink.components[0] / 100.0, ink.components[1] / 100.0, ink.components[2] / 100.0};
    cmsCIELab lab;
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
    InkDefinition converted = ink;
    converted.space = InkSpace::Lab;
    // The ramp's bytes hold L 0..100 and a, b -128..127.
    converted.components = {std::clamp(lab.L, 0.0, 100.0), std::clamp(lab.a, -128.0, 127.0),
                            std::clamp(lab.b, -128.0, 127.0)};
    return converted;
}

}  // namespace tavproof
