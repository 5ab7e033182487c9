// How many worker threads a stage of the proof starts for a requested count. Threads beyond
// the machine's hardware threads run nothing sooner, but each holds a band or a segment in
// flight, so memory would grow with the request (--threads 1024 would hold a gigabyte).
#pragma once

#include <algorithm>
#include <thread>

namespace tavproof {

// At least 1; at most the hardware threads, or 16 where the machine has fewer.
inline unsigned UsefulThreads(unsigned requested) {
    return std::clamp(requested, 1u, std::max(16u, std::thread::hardware_concurrency()));
}

}  // namespace tavproof
