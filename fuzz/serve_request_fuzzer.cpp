// Fuzzes the viewer's request handling in-process: raw bytes go through the HTTP library's
// own request parser into a server that carries the viewer's request gate (method, Host,
// Origin, token in the address or the cookie) and routes that read a view, a probe position
// and a download as the viewer's routes do; the answer is written to memory. The first byte
// shapes the job (how many inks, which spot inks have no definition, which print).
//
// What must hold: no route runs unless the request carries the token, no answer is written
// without a status line, an error answer is valid JSON, and a view that is accepted is one
// the job can render, reads back the same from the query it is written as, and turns on no
// ink that has no definition. A second mode (first byte 0xff) feeds any bytes to the JSON
// string writer, which must give valid JSON that decodes to the same bytes.
#include <httplib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "serve_access.h"
#include "serve_gate.h"
#include "serve_json.h"
#include "serve_view.h"

namespace {

constexpr int kPort = 8123;
constexpr const char* kToken = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
constexpr uint32_t kWidth = 40, kHeight = 30;

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "serve request fuzzer: %s\n", what);
    std::abort();
}

// One request in, the answer out: what a socket would carry.
class MemoryStream final : public httplib::Stream {
public:
    explicit MemoryStream(std::string_view request) : request_(request) {}
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const size_t count = std::min(size, request_.size() - at_);
        std::memcpy(ptr, request_.data() + at_, count);
        at_ += count;
        return ssize_t(count);
    }
    ssize_t write(const char* ptr, size_t size) override {
        answer_.append(ptr, size);
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { ip = "127.0.0.1", port = 40000; }
    void get_local_ip_and_port(std::string& ip, int& port) const override { ip = "127.0.0.1", port = kPort; }
    socket_t socket() const override { return INVALID_SOCKET; }
    const std::string& Answer() const { return answer_; }

private:
    std::string_view request_;
    size_t at_ = 0;
    std::string answer_;
};

class FuzzedServer final : public httplib::Server {
public:
    bool Process(httplib::Stream& stream) {
        bool closed = false;
        return process_request(stream, true, closed, nullptr);
    }
};

// The job's shape from one byte: 4 process inks and up to 7 spot inks, some without a
// definition (those never print by default, as in a real job).
tavproof::ViewBounds BoundsFrom(uint8_t shape) {
    tavproof::ViewBounds bounds;
    const size_t channels = 4 + (shape & 7);
    for (size_t c = 0; c < channels; ++c) {
        const bool definable = c < 4 || ((shape >> 3) & (1u << (c % 5))) == 0;
        bounds.definable.push_back(definable);
        bounds.defaultOn.push_back(definable && (c < 4 || (shape & 0x80) == 0));
        bounds.defaultSolidity.push_back(c < 4 ? 0.0 : double(c % 3) / 2);
    }
    bounds.maxTacLimit = 100.0 * double(channels);
    return bounds;
}

void CheckView(const tavproof::ViewRequest& view, const tavproof::ViewBounds& bounds) {
    const size_t channels = bounds.defaultOn.size();
    Require(view.inkOn.size() == channels && view.solidity.size() == channels, "a view with the wrong number of inks");
    for (size_t c = 0; c < channels; ++c) {
        Require(!view.inkOn[c] || bounds.definable[c], "an ink without a definition was turned on");
        if (c >= 4) Require(view.solidity[c] >= 0 && view.solidity[c] <= 1, "a solidity outside 0..1 was accepted");
    }
    Require(std::isfinite(view.tacLimit) && view.tacLimit >= 0 && view.tacLimit <= bounds.maxTacLimit,
            "an ink limit out of range was accepted");
    // The page's own links write the view as a query: it must read back as the same view.
    httplib::Params again;
    httplib::detail::parse_query_text(tavproof::ViewQuery(view, bounds), again);
    Require(tavproof::ParseView(again, bounds) == view, "a view reads back differently from its query");
}

// A JSON string literal at `at`: valid escapes, no raw control bytes, valid UTF-8; appends the
// bytes it stands for (\u00XX as the byte XX, which is how the writer spells stray bytes).
bool ReadJsonString(std::string_view json, size_t& at, std::string* decoded) {
    if (at >= json.size() || json[at] != '"') return false;
    for (++at; at < json.size();) {
        const unsigned char c = static_cast<unsigned char>(json[at]);
        if (c == '"') return ++at, true;
        if (c < 0x20) return false;
        if (c == '\\') {
            if (at + 1 >= json.size()) return false;
            const char e = json[at + 1];
            if (e == 'u') {
                if (at + 6 > json.size()) return false;
                unsigned code = 0;
                for (size_t i = at + 2; i < at + 6; ++i) {
                    const char h = json[i];
                    if (!std::isxdigit(static_cast<unsigned char>(h))) return false;
                    code = code * 16 + unsigned(std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (h | 0x20) - 'a' + 10);
                }
                if (code > 0xff) return false;  // the writer never needs more
                if (decoded) *decoded += char(code);
                at += 6;
            } else if (std::strchr("\"\\/bfnrt", e) && e != '\0') {
                if (decoded) *decoded += e == '"' || e == '\\' || e == '/' ? e : '?';
                at += 2;
            } else {
                return false;
            }
            continue;
        }
        size_t length = 1;
        if (c >= 0x80) {
            length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
            if (length == 0 || c > 0xf4 || at + length > json.size()) return false;
            for (size_t i = 1; i < length; ++i)
                if ((static_cast<unsigned char>(json[at + i]) & 0xc0) != 0x80) return false;
        }
        if (decoded) decoded->append(json.substr(at, length));
        at += length;
    }
    return false;
}

void CheckJsonString(std::string_view text) {
    const std::string json = tavproof::JsonString(text);
    size_t at = 0;
    std::string decoded;
    Require(ReadJsonString(json, at, &decoded) && at == json.size(), "the JSON writer wrote an invalid string");
    Require(decoded == text, "the JSON string stands for other bytes");
}

// The answer: a status line, and for an error in JSON, {"error":"..."} exactly.
void CheckAnswer(const std::string& answer) {
    Require(answer.starts_with("HTTP/1.1 "), "an answer without a status line");
    const size_t bodyAt = answer.find("\r\n\r\n");
    Require(bodyAt != std::string::npos, "an answer without the end of its headers");
    const std::string_view head(answer.data(), bodyAt);
    const std::string_view body = std::string_view(answer).substr(bodyAt + 4);
    const bool error = answer.size() > 9 && answer[9] >= '4';
    if (!error || head.find("Content-Type: application/json") == std::string_view::npos || body.empty()) return;
    Require(body.starts_with("{\"error\":") && body.ends_with("}"), "a JSON answer of another shape");
    size_t at = 9;
    Require(ReadJsonString(body, at, nullptr) && at + 1 == body.size(), "an error answer that is not valid JSON");
}

// Bytes with every %XX decoded, for finding the token however the request spelled it.
std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] == 0xff) {
        CheckJsonString(rest);
        return 0;
    }
    const tavproof::ViewBounds bounds = BoundsFrom(data[0]);
    const tavproof::AccessPolicy access("127.0.0.1", kPort, kToken);
    FuzzedServer server;
    tavproof::InstallRequestGate(server, access);
    server.set_payload_max_length(1024);

    bool routed = false;
    const auto viewRoute = [&](std::vector<std::string> ignored) {
        return [&, ignored](const httplib::Request& request, httplib::Response& response) {
            routed = true;
            try {
                // The page and the zoom, as the viewer's routes read them for a job of 3 pages.
                if (request.has_param("page")) (void)tavproof::ParseBoundedInteger(request.params, "page", 1, 3);
                if (request.has_param("scale")) (void)tavproof::ParseBoundedInteger(request.params, "scale", 1, 2);
                const tavproof::ViewRequest view = tavproof::ParseView(request.params, bounds, ignored);
                CheckView(view, bounds);
                if (request.path == "/api/probe") {
                    const int64_t x = tavproof::ParseBoundedInteger(request.params, "x", 0, kWidth - 1);
                    const int64_t y = tavproof::ParseBoundedInteger(request.params, "y", 0, kHeight - 1);
                    Require(x >= 0 && x < kWidth && y >= 0 && y < kHeight, "a probe outside the image was accepted");
                }
                response.set_content("{}", "application/json");
            } catch (const tavproof::ViewError& error) {
                tavproof::AnswerError(response, 400, error.what());
            }
        };
    };
    server.Get("/api/view.png", viewRoute({"token", "page", "scale"}));
    server.Get("/api/download.png", viewRoute({"token", "page"}));
    server.Get("/api/probe", viewRoute({"token", "page", "scale", "x", "y"}));
    server.Get("/", [&](const httplib::Request&, httplib::Response& response) {
        routed = true;
        response.set_content("page", "text/html");
    });

    MemoryStream stream(rest);
    server.Process(stream);
    if (routed) Require(PercentDecoded(rest).find(kToken) != std::string::npos, "a route ran for a request without the token");
    if (std::getenv("TAV_FUZZ_TRACE")) std::fprintf(stderr, "%s\n", stream.Answer().c_str());
    if (!stream.Answer().empty()) CheckAnswer(stream.Answer());
    return 0;
}
