// One run of tav-proof from parsed options to the written preview.
#pragma once

#include "cli_options.h"

namespace tavproof {

// Answers the exit code; failures are thrown as ToolError.
int RunProof(const CliOptions& options);

}  // namespace tavproof
