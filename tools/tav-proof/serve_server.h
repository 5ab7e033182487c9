// The viewer's HTTP server (cpp-httplib): the page and its assets, the job's description,
// the view as PNG, the densitometer and the download. Every request passes the access
// policy first; renders run a few at a time, and a newer view supersedes one in flight.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <memory>
#include <semaphore>
#include <string>

#include "serve_access.h"
#include "serve_job.h"

namespace httplib {
class Server;
}

namespace tavproof {

// The newest view each client (a page in a browser tab, named by its `client` parameter)
// asked for, so that a newer view supersedes an older one of the same page, never another
// page's. Remembers the 64 clients heard from last.
class LatestViews {
public:
    // A new view of `client`; answers its number.
    uint64_t Start(const std::string& client);
    bool IsLatest(const std::string& client, uint64_t number) const;

private:
    mutable std::mutex mutex_;
    uint64_t next_ = 0;
    std::map<std::string, uint64_t> latest_;
};

class ServeServer {
public:
    // Binds to `address` ("127.0.0.1" unless the user said otherwise) and `port` (0: any
    // free port); throws a RunError when it cannot.
    ServeServer(const ServeJob& job, const std::string& address, int port);
    ~ServeServer();
    ServeServer(const ServeServer&) = delete;
    ServeServer& operator=(const ServeServer&) = delete;

    int Port() const { return port_; }
    const AccessPolicy& Access() const { return *access_; }
    // Serves until Stop(); answers false when the server could not run.
    bool Run();
    // From any thread: ends Run() once the requests in hand are answered.
    void Stop();

private:
    void Route();

    const ServeJob& job_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::unique_ptr<AccessPolicy> access_;
    // Views each page asked for, counted: a render whose number is no longer its page's latest stops.
    LatestViews latestViews_;
    // Renders at once; every render uses all the worker threads, so more would only queue.
    std::counting_semaphore<16> renderSlots_;
};

}  // namespace tavproof
