/*
 * Deals out the task indexes of one round to the caller and to helper threads that sleep between
 * rounds. One mutex guards the round's state and is released while a task runs; one condition
 * variable announces both new work and the last finish. The state holds a single round, so Run()
 * must not be called on one team from two threads at once.
 */
#include "task_team.h"

#include <algorithm>
#include <utility>

namespace tavproof {

TaskTeam::~TaskTeam() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    for (std::thread& helper : helpers_) helper.join();
}

void TaskTeam::Run(size_t count, const std::function<void(size_t)>& work) {
    if (count == 0) return;
    if (count == 1 || threads_ == 1) {
        for (size_t i = 0; i < count; ++i) work(i);
        return;
    }
    std::unique_lock lock(mutex_);
    while (helpers_.size() + 1 < threads_) helpers_.emplace_back([this] { Help(); });
    work_ = &work;
    count_ = count;
    next_ = 0;
    failure_ = nullptr;
    ++round_;
    changed_.notify_all();
    RunTasks(lock);
    // `work` is the caller's object, so Run() waits until no task is running before it lets go of
    // it.
    changed_.wait(lock, [&] { return next_ == count_ && running_ == 0; });
    work_ = nullptr;
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void TaskTeam::Help() {
    std::unique_lock lock(mutex_);
    unsigned long seen = 0;
    for (;;) {
        // A helper that wakes after the last index was taken goes back to sleep.
        changed_.wait(lock, [&] { return stopping_ || (round_ != seen && work_ && next_ < count_); });
        if (stopping_) return;
        seen = round_;
        RunTasks(lock);
    }
}

void TaskTeam::RunTasks(std::unique_lock<std::mutex>& lock) {
    while (work_ && next_ < count_) {
        const size_t task = next_++;
        ++running_;
        const std::function<void(size_t)>& work = *work_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            work(task);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !failure_) failure_ = failure;
        --running_;
        if (next_ == count_ && running_ == 0) changed_.notify_all();
    }
}

}  // namespace tavproof
