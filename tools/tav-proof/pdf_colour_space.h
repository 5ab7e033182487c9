// The colour of a PDF colorant at full tint, as an InkDefinition: its tint transform run into
// its alternate space, and that space's value taken as the tool's lab, cmyk, rgb or gray ink
// (ICCBased and CIE-based spaces to L*a*b* through LittleCMS).
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <optional>
#include <string>
#include <vector>

#include "ink_definition.h"

namespace tavproof {

struct ColorantColour {
    std::string alternate;                    // "Lab", "DeviceCMYK", "ICCBased", ...
    std::optional<InkDefinition> definition;  // empty when it cannot be evaluated
    std::string reason;                       // why it is empty
};

// The colour of `name`, given through `tint` (a function of `tints.size()` inputs) into
// `alternate`; `tints` holds the colorant's tint 1 and every other colorant's 0.
ColorantColour EvaluateColorant(const std::string& name, QPDFObjectHandle alternate, QPDFObjectHandle tint,
                                const std::vector<double>& tints);

// The value `components` of the colour space `space` (Lab, DeviceCMYK/RGB/Gray, ICCBased,
// CalRGB, CalGray) as an ink named `name`; empty with `reason` set when it has no such form.
std::optional<InkDefinition> AlternateToInk(const std::string& name, QPDFObjectHandle space,
                                            const std::vector<double>& components, std::string& reason);

// The number of components of a colour space the alternate can be; 0 when unknown.
size_t AlternateComponents(QPDFObjectHandle space);
// A short name for the space: "DeviceCMYK", "Lab", "ICCBased", "CalRGB", ...
std::string SpaceFamily(QPDFObjectHandle space);

}  // namespace tavproof
