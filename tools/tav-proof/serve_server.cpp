#include "serve_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "png_band_writer.h"
#include "serve_gate.h"
#include "serve_json.h"
#include "serve_page.h"
#include "serve_token.h"
#include "tool_error.h"

namespace tavproof {

namespace {

constexpr int kRenderSlots = 2;
// How long a request waits for a render slot before it is told the viewer is busy.
constexpr auto kSlotWait = std::chrono::seconds(30);
// Requests carry no body; headers and address stay within the library's own 8 KiB bounds.
constexpr size_t kMaxBody = 1024;
// A browser keeps several connections open a tab between requests, each holding a thread
// until it speaks or its idle time runs out: enough threads for a few tabs, and a short
// idle time, so that open connections never hold up the page.
constexpr size_t kHttpThreads = 32;
constexpr time_t kIdleSeconds = 2;
// The page's view crosses the loopback, not a network: the fastest deflate that still
// shrinks it beats sending it stored.
constexpr int kViewPngLevel = 1;

// Holds one render slot for as long as it lives.
class RenderSlot {
public:
    explicit RenderSlot(std::counting_semaphore<16>& slots) : slots_(slots) {}
    ~RenderSlot() {
        if (held_) slots_.release();
    }
    RenderSlot(const RenderSlot&) = delete;
    RenderSlot& operator=(const RenderSlot&) = delete;
    // Waits for a slot while `wanted` answers true, at most kSlotWait.
    template <class Wanted>
    bool Acquire(Wanted wanted) {
        const auto deadline = std::chrono::steady_clock::now() + kSlotWait;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!wanted()) return false;
            if (slots_.try_acquire_for(std::chrono::milliseconds(20))) return held_ = true;
        }
        return false;
    }

private:
    std::counting_semaphore<16>& slots_;
    bool held_ = false;
};

// The page and zoom a request names: page=N (default: the command line's page), scale=S
// (default 1). Throws a ViewError.
std::shared_ptr<const ServePage> RequestedPage(const ServeJob& job, const httplib::Request& request) {
    const int page = request.has_param("page")
                         ? int(ParseBoundedInteger(request.params, "page", 1, job.PageCount()))
                         : job.FirstPage();
    const unsigned scale =
        request.has_param("scale") ? unsigned(ParseBoundedInteger(request.params, "scale", 1, job.MaxScale(page))) : 1;
    return job.Page(page, scale);
}

// The page's own name for itself: up to 32 lower-case letters and digits.
void CheckClient(const httplib::Request& request) {
    if (request.get_param_value_count("client") > 1) throw ViewError("client: given twice");
    if (!request.has_param("client")) return;
    const std::string& client = request.params.find("client")->second;
    if (client.empty() || client.size() > 32 ||
        client.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz") != std::string::npos)
        throw ViewError("client: up to 32 lower-case letters and digits");
}

constexpr size_t kRememberedClients = 64;

}  // namespace

uint64_t LatestViews::Start(const std::string& client) {
    std::lock_guard lock(mutex_);
    const uint64_t number = ++next_;
    latest_[client] = number;
    if (latest_.size() > kRememberedClients) {
        // The client heard from longest ago is forgotten; its render, if any, then stops.
        auto oldest = latest_.begin();
        for (auto entry = latest_.begin(); entry != latest_.end(); ++entry)
            if (entry->second < oldest->second) oldest = entry;
        latest_.erase(oldest);
    }
    return number;
}

bool LatestViews::IsLatest(const std::string& client, uint64_t number) const {
    std::lock_guard lock(mutex_);
    const auto found = latest_.find(client);
    return found != latest_.end() && found->second == number;
}

ServeServer::ServeServer(const ServeJob& job, const std::string& address, int port)
    : job_(job), server_(std::make_unique<httplib::Server>()), renderSlots_(kRenderSlots) {
    server_->new_task_queue = [] { return new httplib::ThreadPool(kHttpThreads); };
    server_->set_payload_max_length(kMaxBody);
    server_->set_keep_alive_max_count(100);
    server_->set_keep_alive_timeout(kIdleSeconds);
    server_->set_read_timeout(10, 0);
    server_->set_write_timeout(10, 0);
    // Not the library's default, which adds SO_REUSEPORT: with it a second viewer (or any
    // program of the same user) could listen on this port too and take half the requests.
    server_->set_socket_options([](socket_t socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    port_ = port == 0 ? server_->bind_to_any_port(address) : (server_->bind_to_port(address, port) ? port : -1);
    if (port_ <= 0)
        throw RunError(address + (port ? ":" + std::to_string(port) : std::string()) +
                       ": cannot listen there (" + (errno ? std::strerror(errno) : "address not usable") + ")");
    access_ = std::make_unique<AccessPolicy>(address, port_, NewAccessToken());
    Route();
}

ServeServer::~ServeServer() = default;

bool ServeServer::Run() { return server_->listen_after_bind(); }

void ServeServer::Stop() { server_->stop(); }

void ServeServer::Route() {
    InstallRequestGate(*server_, *access_);

    server_->Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(ViewerHtml(), "text/html; charset=utf-8");
    });
    server_->Get("/viewer.js", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(ViewerScript(), "text/javascript; charset=utf-8");
    });
    server_->Get("/viewer.css", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(ViewerStyle(), "text/css; charset=utf-8");
    });
    server_->Get("/api/job", [this](const httplib::Request& request, httplib::Response& response) {
        std::shared_ptr<const ServePage> page;
        try {
            page = RequestedPage(job_, request);
        } catch (const ViewError& error) {
            return AnswerError(response, 400, error.what());
        }
        response.set_content(job_.DescriptionJson(*page), "application/json");
    });

    server_->Get("/api/view.png", [this](const httplib::Request& request, httplib::Response& response) {
        ViewRequest view;
        std::shared_ptr<const ServePage> page;
        try {
            page = RequestedPage(job_, request);
            CheckClient(request);
            view = ParseView(request.params, page->bounds, {"token", "page", "scale", "client"});
        } catch (const ViewError& error) {
            return AnswerError(response, 400, error.what());
        }
        const std::string client = request.has_param("client") ? request.params.find("client")->second : "";
        const uint64_t mine = latestViews_.Start(client);
        const auto stillWanted = [&] { return latestViews_.IsLatest(client, mine); };
        RenderSlot slot(renderSlots_);
        if (!slot.Acquire(stillWanted)) {
            if (!stillWanted()) return AnswerError(response, 409, RenderSuperseded().what());
            return AnswerError(response, 503, "the viewer is busy; try again");
        }
        try {
            response.set_content(job_.RenderPng(*page, view, kViewPngLevel, stillWanted), "image/png");
        } catch (const RenderSuperseded& superseded) {
            AnswerError(response, 409, superseded.what());
        }
    });

    server_->Get("/api/download.png", [this](const httplib::Request& request, httplib::Response& response) {
        ViewRequest view;
        std::shared_ptr<const ServePage> page;
        try {
            // The download is the command line's proof: at its resolution, whatever the zoom.
            if (request.has_param("scale")) throw ViewError("scale: the download is at the command line's resolution");
            page = RequestedPage(job_, request);
            view = ParseView(request.params, page->bounds, {"token", "page"});
        } catch (const ViewError& error) {
            return AnswerError(response, 400, error.what());
        }
        RenderSlot slot(renderSlots_);
        if (!slot.Acquire([] { return true; })) return AnswerError(response, 503, "the viewer is busy; try again");
        response.set_content(job_.RenderPng(*page, view, kPngCompressionLevel), "image/png");
        response.set_header("Content-Disposition", "attachment; filename=\"proof.png\"");
    });

    server_->Get("/api/probe", [this](const httplib::Request& request, httplib::Response& response) {
        ViewRequest view;
        std::shared_ptr<const ServePage> page;
        int64_t x = 0, y = 0;
        try {
            page = RequestedPage(job_, request);
            view = ParseView(request.params, page->bounds, {"token", "page", "scale", "x", "y"});
            x = ParseBoundedInteger(request.params, "x", 0, int64_t(page->image->Width()) - 1);
            y = ParseBoundedInteger(request.params, "y", 0, int64_t(page->image->Height()) - 1);
        } catch (const ViewError& error) {
            return AnswerError(response, 400, error.what());
        }
        response.set_content(job_.ProbeJson(*page, view, uint32_t(x), uint32_t(y)), "application/json");
    });
}

}  // namespace tavproof
