// tav-proof: previews how process and spot inks overprint, through the libtav plug-in.
#include <cstdio>
#include <exception>
#include <new>
#include <string_view>
#include <vector>

#include "cli_options.h"
#include "interrupt_cleanup.h"
#include "output_target.h"
#include "proof_run.h"
#include "tool_error.h"

int main(int argc, char** argv) {
    // Before any thread starts: every thread inherits the blocked signals.
    tavproof::InstallInterruptHandling();
    try {
        const std::vector<std::string_view> arguments(argv + 1, argv + argc);
        const int exitCode = tavproof::RunProof(tavproof::ParseCommandLine(arguments));
        // What --help, --version and the rest printed must have reached stdout.
        tavproof::CheckTextWritten();
        return exitCode;
    } catch (const tavproof::ToolError& error) {
        std::fprintf(stderr, "tav-proof: %s\n", error.what());
        return error.ExitCode();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "tav-proof: out of memory\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tav-proof: %s\n", error.what());
    }
    return tavproof::kExitFailure;
}
