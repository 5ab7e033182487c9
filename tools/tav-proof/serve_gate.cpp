/*
 * Puts an access check in front of the viewer's routes and gives failures a uniform answer. Each
 * request is reduced to a few facts for the access policy, whose verdict lets it through,
 * redirects it or refuses it. Refusals and errors go out as JSON under /api/, and as an HTML page
 * for refusals and unknown paths elsewhere. The server keeps a reference to the policy, which must
 * therefore outlive it.
 */
#include "serve_gate.h"

#include <httplib.h>

#include <new>
#include <optional>
#include <string_view>

#include "serve_json.h"
#include "serve_page.h"

namespace tavproof {

namespace {

std::optional<std::string_view> Header(const httplib::Request& request, const char* name) {
    // Absent and empty differ for the policy: no Origin passes, while an empty one matches no host
    // and is refused.
    if (!request.has_header(name)) return std::nullopt;
    // A header given twice is as good as a forged one.
    if (request.get_header_value_count(name) != 1) return std::string_view();
    const auto found = request.headers.find(name);
    // The view points into the request's own headers and is valid only as long as the request.
    return std::string_view(found->second);
}

}  // namespace

void AnswerError(httplib::Response& response, int status, const std::string& message) {
    response.status = status;
    response.set_content("{\"error\":" + JsonString(message) + "}", "application/json");
}

void InstallRequestGate(httplib::Server& server, const AccessPolicy& access) {
    server.set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; connect-src 'self'; "
         "frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
    });

    // Runs before routing: Handled ends the request with the response as it stands, Unhandled
    // passes it on to the routes.
    server.set_pre_routing_handler([&access](const httplib::Request& request, httplib::Response& response) {
        if (request.method != "GET" && request.method != "HEAD") {
            AnswerError(response, 405, "the viewer only answers GET requests");
            return httplib::Server::HandlerResponse::Handled;
        }
        AccessRequest facts;
        facts.host = Header(request, "Host");
        facts.origin = Header(request, "Origin");
        facts.cookieHeader = Header(request, "Cookie");
        // A repeated token becomes an empty one rather than none, so the policy still judges the
        // query and does not fall back to the cookie.
        if (request.get_param_value_count("token") > 1) facts.queryToken = std::string_view();
        else if (request.has_param("token")) facts.queryToken = request.params.find("token")->second;
        const AccessVerdict verdict = access.Check(facts);
        if (verdict == AccessVerdict::Allowed) return httplib::Server::HandlerResponse::Unhandled;
        if (verdict == AccessVerdict::AllowedByQuery) {
            response.set_header("Set-Cookie", access.SetCookieValue());
            // The page itself is loaded again without the token, so it stays out of the history.
            if (request.path == "/") {
                response.set_redirect("/", 303);
                return httplib::Server::HandlerResponse::Handled;
            }
            // Other paths are served at once, with the cookie set on the same response.
            return httplib::Server::HandlerResponse::Unhandled;
        }
        // 421 says the request was meant for another site, 403 that its token is missing or wrong.
        const int status = verdict == AccessVerdict::ForeignHost || verdict == AccessVerdict::ForeignOrigin ? 421 : 403;
        if (request.path.starts_with("/api/")) {
            AnswerError(response, status, AccessRefusalText(verdict));
        } else {
            response.status = status;
            response.set_content(ErrorPageHtml(AccessRefusalText(verdict)), "text/html; charset=utf-8");
        }
        return httplib::Server::HandlerResponse::Handled;
    });

    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr failure) {
        std::string message = "the viewer failed";
        try {
            // Rethrowing is the way to learn the type of a stored exception. bad_alloc derives
            // from std::exception, so it has to be caught first; a type unknown to both keeps the
            // general message.
            if (failure) std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
            message = "out of memory";
        } catch (const std::exception& error) {
            message = error.what();
        } catch (...) {
        }
        AnswerError(response, 500, message);
    });

    server.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
        // The library also calls this for error answers already filled in, such as the refusals
        // above; their text must not be replaced.
        if (!response.body.empty()) return;
        if (response.status == 404) {
            if (request.path.starts_with("/api/")) AnswerError(response, 404, "no such request");
            else response.set_content(ErrorPageHtml("There is no such page here."), "text/html; charset=utf-8");
            response.status = 404;
        } else {
            // Other statuses the library sets itself, such as 400 for a malformed request, get
            // JSON whatever the path.
            AnswerError(response, response.status, "the request cannot be answered (HTTP " + std::to_string(response.status) + ")");
        }
    });
}

}  // namespace tavproof
