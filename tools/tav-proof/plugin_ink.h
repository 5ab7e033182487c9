// The form in which an ink's solid colour is handed to the plug-in.
//
// The plug-in reads a spot's solid colour from the bytes of its tint ramp and has the colour
// engine convert it with the packing of the alternate space; for XYZ that packing is "PXYZ",
// four 16-bit words, while the ramp holds three bytes (value x 255). An XYZ ink would come
// out as a wrong colour, and the engine would read past the plug-in's 4-byte solid. So XYZ
// inks are handed over as the same colour in L*a*b* (D50), whose packing matches the ramp.
#pragma once

#include "ink_definition.h"

namespace tavproof {

InkDefinition PluginInk(const InkDefinition& ink);

}  // namespace tavproof
