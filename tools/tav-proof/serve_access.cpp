/*
 * Decides from a request's headers and query whether it may be answered, and builds the cookie and
 * address that carry the token. The constructor derives the accepted hosts and the cookie name
 * from the listening address and port. Check then tests host, origin and token in that order, so a
 * token is not even compared for a foreign request.
 */
#include "serve_access.h"

#include "serve_token.h"
#include "text_util.h"

namespace tavproof {

namespace {

// Compares text only: the whole 127 block counts, but IPv6 loopback only in its short form.
bool IsLoopback(std::string_view address) { return address.starts_with("127.") || address == "::1"; }

}  // namespace

AccessPolicy::AccessPolicy(std::string listenAddress, int port, std::string token)
    : token_(std::move(token)), cookieName_("tav_proof_" + std::to_string(port)), port_(port) {
    // A colon marks IPv6, which needs brackets to keep the address apart from the port: ::1 with
    // port 8080 gives [::1]:8080, and localhost:8080 is accepted beside it.
    const bool ipv6 = listenAddress.find(':') != std::string::npos;
    urlHost_ = ipv6 ? "[" + listenAddress + "]" : listenAddress;
    const std::string suffix = ":" + std::to_string(port);
    allowedHosts_.push_back(urlHost_ + suffix);
    if (IsLoopback(listenAddress)) allowedHosts_.push_back("localhost" + suffix);
}

std::optional<std::string_view> CookieValue(std::string_view cookieHeader, std::string_view name) {
    for (const std::string_view piece : Split(cookieHeader, ';')) {
        const std::string_view pair = Trim(piece);
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        // The first cookie of that name wins. Only the first equals sign splits, so k=x=y gives
        // x=y for k.
        if (Trim(pair.substr(0, equals)) == name) return Trim(pair.substr(equals + 1));
    }
    return std::nullopt;
}

AccessVerdict AccessPolicy::Check(const AccessRequest& request) const {
    // Host names are case-insensitive; ports and addresses have no case.
    if (!request.host) return AccessVerdict::ForeignHost;
    bool hostAllowed = false;
    for (const std::string& allowed : allowedHosts_) hostAllowed = hostAllowed || EqualsIgnoringCase(*request.host, allowed);
    if (!hostAllowed) return AccessVerdict::ForeignHost;
    // A missing Origin passes, since browsers leave it out of ordinary page visits; one that is
    // present must match a host in full, scheme included.
    if (request.origin) {
        bool originAllowed = false;
        for (const std::string& allowed : allowedHosts_)
            originAllowed = originAllowed || EqualsIgnoringCase(*request.origin, "http://" + allowed);
        if (!originAllowed) return AccessVerdict::ForeignOrigin;
    }
    // A token in the query settles the matter alone: a wrong one is refused even when the cookie
    // is right.
    if (request.queryToken) return SameToken(*request.queryToken, token_) ? AccessVerdict::AllowedByQuery : AccessVerdict::WrongToken;
    if (request.cookieHeader) {
        if (const auto cookie = CookieValue(*request.cookieHeader, cookieName_))
            return SameToken(*cookie, token_) ? AccessVerdict::Allowed : AccessVerdict::WrongToken;
    }
    return AccessVerdict::MissingToken;
}

std::string AccessPolicy::SetCookieValue() const {
    // Without an expiry the browser keeps it as a session cookie.
    return cookieName_ + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

std::string AccessPolicy::PageUrl() const {
    return "http://" + urlHost_ + ":" + std::to_string(port_) + "/?token=" + token_;
}

const char* AccessRefusalText(AccessVerdict verdict) {
    switch (verdict) {
        case AccessVerdict::ForeignHost: return "this viewer answers only requests addressed to it (the Host header names another site)";
        case AccessVerdict::ForeignOrigin: return "this viewer answers only its own page (the request comes from another site)";
        case AccessVerdict::MissingToken: return "no access token: open the address tav-proof printed, with its ?token=...";
        case AccessVerdict::WrongToken: return "wrong access token: open the address this run of tav-proof printed";
        // Both allowed verdicts end up here.
        default: return "allowed";
    }
}

}  // namespace tavproof
