// Who may talk to the viewer. Every request must carry the access token, either in the
// address the tool printed (the first visit) or in the cookie that visit set; and its Host
// and Origin must name the address the viewer listens on, so that a page of another site
// whose name was made to resolve to 127.0.0.1 (DNS rebinding) is refused even though the
// browser would send it there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavproof {

enum class AccessVerdict {
    Allowed,          // the cookie carries the token
    AllowedByQuery,   // the token is in the address: set the cookie
    ForeignHost,      // Host names another site (or is missing)
    ForeignOrigin,    // Origin names another site
    MissingToken,
    WrongToken,
};

// The facts of one request that decide its access.
struct AccessRequest {
    std::optional<std::string_view> host;    // the Host header
    std::optional<std::string_view> origin;  // the Origin header
    std::optional<std::string_view> queryToken;
    std::optional<std::string_view> cookieHeader;  // the Cookie header, whole
};

class AccessPolicy {
public:
    // `listenAddress` is a numeric IPv4 or IPv6 address; `port` the port listened on.
    AccessPolicy(std::string listenAddress, int port, std::string token);

    AccessVerdict Check(const AccessRequest& request) const;

    // One cookie a port, so that two viewers on one machine keep their own tokens.
    const std::string& CookieName() const { return cookieName_; }
    // The Set-Cookie value of the first visit: HttpOnly (no script reads it), SameSite=Strict
    // (no other site's page makes the browser send it).
    std::string SetCookieValue() const;
    // The address to open, with the token.
    std::string PageUrl() const;
    // The Host values accepted: the listening address and, on loopback, localhost.
    const std::vector<std::string>& AllowedHosts() const { return allowedHosts_; }

private:
    std::string token_;
    std::string cookieName_;
    std::string urlHost_;  // as it appears in a URL: [::1] for IPv6
    int port_;
    std::vector<std::string> allowedHosts_;
};

// The value of cookie `name` in a Cookie header ("a=1; b=2"), if it is there.
std::optional<std::string_view> CookieValue(std::string_view cookieHeader, std::string_view name);

// A message for a refusal, for the page or the JSON answer.
const char* AccessRefusalText(AccessVerdict verdict);

}  // namespace tavproof
