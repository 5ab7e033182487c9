// Whether a profile can play its part in a proof, asked of LittleCMS before the plug-in sees
// it, so that a wrong profile is reported with its file and the reason rather than as a
// transform the plug-in cannot build. The process profile must turn the press's CMYK into
// colour, the output profile colour into the preview's RGB or gray, for the chosen intent.
#pragma once

#include <string>

#include "icc_profiles.h"

namespace tavproof {

enum class ProfileRole { Process, Output };

// Throws a RunError "CULPRIT: reason": bytes LittleCMS cannot read, a device class that
// describes no device (a device link, an abstract or a named-colour profile), a data space
// the role cannot use, tables whose channels contradict the header, a damaged tag the
// conversion needs, or no way to convert in the needed direction with `intent` (0..3).
ProfileFacts CheckProfileFor(ProfileRole role, const IccBytes& bytes, const std::string& culprit, int intent);

}  // namespace tavproof
