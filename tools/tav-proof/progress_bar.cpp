/*
 * Draws a one-line bar on stderr that rewrites itself as work is reported: callers add finished
 * units, and the line is redrawn only when the whole percentage moves.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace tavproof {

bool ProgressBar::WantedFor(uint64_t pixels, bool quiet) {
    constexpr uint64_t kLargeImage = 4'000'000;
    return !quiet && pixels >= kLargeImage && ::isatty(STDERR_FILENO) == 1;
}

void ProgressBar::Advance(uint64_t done) {
    if (!enabled_) return;
    std::lock_guard lock(mutex_);
    done_ += done;
    // The constructor disables a bar whose total is 0, so this division has a nonzero divisor.
    const int percent = int(done_ * 100 / total_);
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    constexpr int kWidth = 40;
    // At 37 percent this gives 37 * 40 / 100 = 14 marks and 26 blanks.
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\rtav-proof: [%s%s] %3d%%", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(kWidth - filled), ' ').c_str(), percent);
    std::fflush(stderr);
}

void ProgressBar::Finish() {
    std::lock_guard lock(mutex_);
    if (enabled_ && shownPercent_ >= 0) std::fputc('\n', stderr);
    enabled_ = false;
}

}  // namespace tavproof
