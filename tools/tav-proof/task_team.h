// A few threads kept for a reader's side-by-side work: each band of a file with several
// storage planes, or of several separation files, decodes its planes at once, since every
// plane has a decoder (a libtiff handle) of its own. Started on first use.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavproof {

class TaskTeam {
public:
    // At most `threads` tasks at once, the calling thread among them.
    explicit TaskTeam(unsigned threads) : threads_(threads < 1 ? 1 : threads) {}
    ~TaskTeam();
    TaskTeam(const TaskTeam&) = delete;
    TaskTeam& operator=(const TaskTeam&) = delete;

    // Runs work(0) .. work(count - 1), each once, and returns when all have; rethrows the
    // first exception a task threw (the others still run to their end).
    void Run(size_t count, const std::function<void(size_t)>& work);

private:
    void Help();
    // Takes and runs tasks of the current round until none is left; answers after the last.
    void RunTasks(std::unique_lock<std::mutex>& lock);

    unsigned threads_;
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void(size_t)>* work_ = nullptr;
    size_t count_ = 0;
    size_t next_ = 0;
    size_t running_ = 0;
    unsigned long round_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
};

}  // namespace tavproof
