// `tav-proof serve`: the job rendered and shown in a local web page until interrupted.
#pragma once

#include "cli_options.h"

namespace tavproof {

// Prints the page's address on stdout and serves until SIGINT or SIGTERM; answers the exit
// code. Failures before serving are thrown as ToolError.
int RunServe(const CliOptions& options);

}  // namespace tavproof
