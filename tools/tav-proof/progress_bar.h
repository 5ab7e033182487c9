// A progress bar on stderr for long runs; silent when disabled. Safe to advance from any thread.
#pragma once

#include <cstdint>
#include <mutex>

namespace tavproof {

class ProgressBar {
public:
    ProgressBar(bool enabled, uint64_t total) : enabled_(enabled && total > 0), total_(total) {}
    ~ProgressBar() { Finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Advance(uint64_t done);
    // Ends the bar's line; further calls do nothing.
    void Finish();

    // Worth showing: stderr is a terminal and the image is large.
    static bool WantedFor(uint64_t pixels, bool quiet);

private:
    bool enabled_;
    uint64_t total_;
    uint64_t done_ = 0;
    int shownPercent_ = -1;
    std::mutex mutex_;
};

}  // namespace tavproof
