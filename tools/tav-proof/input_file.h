// Opening the files the tool reads.
#pragma once

#include <string>
#include <vector>

#include "cli_options.h"
#include "output_target.h"

namespace tavproof {

// Every file the command line names for reading, with its option: --image, each
// --separation, each --inks, the process and output profiles (the default process profile
// too), --plugin. An output target must be none of them.
std::vector<NamedPath> CommandLineInputs(const CliOptions& options);

}  // namespace tavproof
