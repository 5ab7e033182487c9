#include "serve_run.h"

#include <arpa/inet.h>

#include <cstdio>

#include "interrupt_cleanup.h"
#include "output_target.h"
#include "serve_job.h"
#include "serve_server.h"
#include "text_util.h"
#include "tool_error.h"

namespace tavproof {

namespace {

constexpr const char* kLoopback = "127.0.0.1";

// --listen takes a numeric address: the Host check compares against it, and a name or a
// wildcard address would leave nothing to compare with.
std::string ListenAddress(const CliOptions& options) {
    if (!options.listenAddress) return kLoopback;
    const std::string& address = *options.listenAddress;
    in_addr v4{};
    in6_addr v6{};
    const bool isV4 = ::inet_pton(AF_INET, address.c_str(), &v4) == 1;
    const bool isV6 = ::inet_pton(AF_INET6, address.c_str(), &v6) == 1;
    if (!isV4 && !isV6) throw UsageError("--listen " + Quoted(address) + ": give a numeric IPv4 or IPv6 address of this machine");
    if ((isV4 && v4.s_addr == htonl(INADDR_ANY)) || (isV6 && IN6_IS_ADDR_UNSPECIFIED(&v6)))
        throw UsageError("--listen " + Quoted(address) +
                         ": give the address of one interface (the page must be opened at that address)");
    return address;
}

bool IsLoopbackAddress(const std::string& address) { return address.starts_with("127.") || address == "::1"; }

}  // namespace

int RunServe(const CliOptions& options) {
    const std::string address = ListenAddress(options);
    // Reads the job as a proof would and separates a PDF's first page, so that a job that
    // cannot be proofed fails here, with the command line's message, before anything is served.
    const ServeJob job(options);
    const std::shared_ptr<const ServePage> first = job.Page(job.FirstPage(), 1);
    ViewRequest firstView;
    firstView.inkOn = first->bounds.defaultOn;
    firstView.solidity = first->bounds.defaultSolidity;
    firstView.tacLimit = first->bounds.defaultTacLimit;
    (void)job.RenderPng(*first, firstView, 1);

    ServeServer server(job, address, options.port.value_or(0));
    if (!IsLoopbackAddress(address))
        std::fprintf(stderr,
                     "tav-proof: warning: listening on %s: other machines can reach the viewer; only the access token "
                     "keeps them out\n",
                     address.c_str());
    std::printf("%s\n", server.Access().PageUrl().c_str());
    std::fflush(stdout);
    CheckTextWritten();
    if (!options.quiet)
        std::fprintf(stderr, "tav-proof: serving %s (%u x %u pixels); open the address above; Ctrl-C ends\n",
                     job.InputName().c_str(), first->image->Width(), first->image->Height());

    // SIGINT or SIGTERM end the run on the signal thread (interrupt_cleanup.h): it closes the
    // listening socket and the process exits with 128 + the signal. The viewer keeps
    // nothing on disk, so nothing is left behind.
    const CleanupOnInterrupt stop([&server] { server.Stop(); });
    if (!server.Run()) throw RunError(address + ":" + std::to_string(server.Port()) + ": the server stopped unexpectedly");
    return 0;
}

}  // namespace tavproof
