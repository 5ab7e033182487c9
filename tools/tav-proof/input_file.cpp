#include "input_file.h"

#include "icc_profiles.h"

namespace tavproof {

std::vector<NamedPath> CommandLineInputs(const CliOptions& options) {
    std::vector<NamedPath> inputs;
    if (options.imagePath) inputs.push_back({"--image", *options.imagePath});
    for (const SeparationArgument& separation : options.separations)
        inputs.push_back({"--separation", separation.path});
    for (const std::string& path : options.inkFiles) inputs.push_back({"--inks", path});
    inputs.push_back({"--process-profile", options.processProfilePath.value_or(kDefaultProcessProfile)});
    if (options.outputProfilePath) inputs.push_back({"--output-profile", *options.outputProfilePath});
    if (options.pluginPath) inputs.push_back({"--plugin", *options.pluginPath});
    return inputs;
}

}  // namespace tavproof
