// What every request to the viewer passes before a route sees it: GET or HEAD only, the
// access policy (Host, Origin, token), the headers every answer carries, and the answers to
// errors and exceptions. Kept apart from the routes so that the whole of it can be driven
// with raw requests in-process, without a socket.
#pragma once

#include <string>

#include "serve_access.h"

namespace httplib {
class Server;
struct Response;
}  // namespace httplib

namespace tavproof {

// Installs the checks on `server`; `access` must outlive it.
void InstallRequestGate(httplib::Server& server, const AccessPolicy& access);

// An error answer the page shows: {"error": MESSAGE} with that status.
void AnswerError(httplib::Response& response, int status, const std::string& message);

}  // namespace tavproof
