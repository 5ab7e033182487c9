// One run of tav-proof from parsed options to the written preview.
#pragma once

#include <string>
#include <vector>

#include "cli_options.h"
#include "icc_profiles.h"
#include "ink_definition.h"
#include "ink_selection.h"
#include "ink_source.h"

namespace tavproof {

class OutputTarget;
class PreviewOutputs;

// Answers the exit code; failures are thrown as ToolError.
int RunProof(const CliOptions& options);

// The inks of --inks files and --ink options, checked (names unique).
std::vector<InkDefinition> LoadInks(const CliOptions& options);

// A profile file read and checked, or the engine's built-in code when no file is given.
struct ProfileChoice {
    std::string culprit;  // the file, or the name of the built-in profile
    IccBytes bytes;       // empty for the built-in one
    ProfileSpace space = ProfileSpace::Other;
};

// --process-profile or the default, checked to be CMYK.
ProfileChoice ChooseProcessProfile(const CliOptions& options);
// Profile bytes from elsewhere (a PDF's output intent), checked to be a usable CMYK press
// profile for the intent.
ProfileChoice CheckedProcessProfile(std::string culprit, IccBytes bytes, int intent);
// --output-profile or sRGB, checked to be an RGB or gray output profile.
ProfileChoice ChooseOutputProfile(const CliOptions& options);

// Throws a RunError naming the input when more spot inks print than the engine takes.
void CheckSpotCount(const std::string& inputName, size_t spotInks);

// Starts the plug-in, builds the overprint transform for the selected inks, streams the
// source through it and writes the PNG to the target, left uncommitted, with what the output
// preview asks for beside it (its pictures left uncommitted too). Throws a ToolError.
void ProofSource(const CliOptions& options, const ProfileChoice& processChoice, const ProfileChoice& outputChoice,
                 InkSource& source, const InkSelection& selection, OutputTarget& target, PreviewOutputs& preview);

}  // namespace tavproof
