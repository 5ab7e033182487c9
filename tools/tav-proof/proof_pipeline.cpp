/*
 * Runs one proof as a ring of reusable band slots. One thread reads ink rows into slots in band
 * order, worker threads apply the transform to the lowest band not yet claimed, and the calling
 * thread hands finished bands to the sinks in row order. A slot's state says which of them may
 * touch its contents, and one mutex with one condition variable guards the hand-overs. The first
 * failure on any thread is kept, makes the others leave at their next wait, and is rethrown to the
 * caller once the threads have joined.
 */
#include "proof_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "band_apply.h"
#include "tool_error.h"
#include "worker_threads.h"

namespace tavproof {

namespace {

constexpr size_t kBandBytes = size_t(1) << 20;
constexpr uint32_t kMaxBandRows = 256;

// One band on its way through the pipeline, in storage kept from band to band.
struct Slot {
    // A slot goes Free, Read, Transforming, Transformed and back to Free. Its rows and pixels are
    // used without the lock, so only the thread that the current state entitles may touch them.
    enum class State { Free, Read, Transforming, Transformed };
    State state = State::Free;
    uint32_t band = 0;
    InkRows rows;
    InkBand inks;
    std::vector<uint8_t> output;
};

// The run's shared state: slots go round in band order, band b in slot b % slots.
class Pipeline {
public:
    Pipeline(const tavhost::TavApi& api, void* transform, InkSource& source, const InkSelection& selection,
             uint32_t outputSpace, unsigned threads, ProgressBar& progress, const std::vector<BandSink*>& sinks)
        : api_(api),
          transform_(transform),
          source_(source),
          selection_(selection),
          outputSpace_(outputSpace),
          outputChannels_(OutputChannelsOf(outputSpace)),
          progress_(progress),
          sinks_(sinks) {
        const size_t inkChannels = kProcessChannelCount + selection.spotChannels.size();
        bandRows_ = PipelineBandRows(source.Width(), inkChannels, source.BitsPerSample(), outputChannels_);
        // Rounds up so that a short last band counts: 1000 rows in bands of 14 give 1013 / 14 = 72
        // bands, the last one with 6 rows.
        bandCount_ = (source.Height() + bandRows_ - 1) / bandRows_;
        workers_ = std::min(UsefulThreads(threads), std::max(1u, bandCount_));
        // A band for every worker, one being read, one with the sinks and one to spare.
        slots_.resize(std::min<size_t>(bandCount_, size_t(workers_) + 3));
        const size_t rowBytes = size_t(source.Width()) * (source.BitsPerSample() / 8);
        // One zero plane as large as a full band stands in for every process ink that is off. All
        // slots share it, so nothing may write to it.
        noInk_.assign(rowBytes * bandRows_, 0);
    }

    void Run() {
        {
            // The jthreads join when this scope closes. That is why failure_ can be read below
            // without the lock, and why the threads may use this object's members freely.
            std::vector<std::jthread> threads;
            threads.emplace_back([this] { Guarded([this] { ReadBands(); }); });
            for (unsigned i = 0; i < workers_; ++i) threads.emplace_back([this] { Guarded([this] { TransformBands(); }); });
            Guarded([this] { ConsumeBands(); });
        }
        // Ends the bar's line before a failure leaves this method, so that text printed afterwards
        // starts on a fresh line.
        progress_.Finish();
        if (failure_) std::rethrow_exception(failure_);
        for (BandSink* sink : sinks_) sink->Finish();
    }

private:
    // An exception that left a thread's function would terminate the program, so each stage runs
    // inside this wrapper, which turns it into the run's failure.
    template <class Work>
    void Guarded(Work work) {
        try {
            work();
        } catch (const std::bad_alloc&) {
            Fail(std::make_exception_ptr(RunError(source_.Name() + ": out of memory while proofing the image")));
        } catch (...) {
            Fail(std::current_exception());
        }
    }

    void Fail(std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        // Later failures are dropped. Everyone is woken, because any stage may be waiting for a
        // state that will no longer come.
        if (!failure_) failure_ = failure;
        changed_.notify_all();
    }

    // Waits until `ready` holds or the run failed; answers false on failure.
    template <class Ready>
    bool WaitFor(std::unique_lock<std::mutex>& lock, Ready ready) {
        // A failure ends the wait even when the condition holds too, so no stage starts on another
        // band after seeing one.
        changed_.wait(lock, [&] { return failure_ || ready(); });
        return !failure_;
    }

    void ReadBands() {
        for (uint32_t band = 0; band < bandCount_; ++band) {
            Slot& slot = slots_[band % slots_.size()];
            {
                std::unique_lock lock(mutex_);
                // Holds the reader back until the sinks are done with the slot's previous band,
                // which bounds the memory: with 6 slots, band 7 waits for band 1.
                if (!WaitFor(lock, [&] { return slot.state == Slot::State::Free; })) return;
            }
            const uint32_t top = band * bandRows_;
            const uint32_t rows = std::min(bandRows_, source_.Height() - top);
            source_.ReadRows(top, rows, slot.rows);
            DescribeInks(slot, top, rows);
            // Sized before the slot is published, so the worker writes into storage that stays put
            // until the slot is Free again.
            slot.output.resize(size_t(source_.Width()) * outputChannels_ * rows);
            std::lock_guard lock(mutex_);
            slot.band = band;
            slot.state = Slot::State::Read;
            changed_.notify_all();
        }
    }

    // The plates that print, in the transform's input order.
    void DescribeInks(Slot& slot, uint32_t top, uint32_t rows) {
        InkBand& inks = slot.inks;
        inks.width = source_.Width();
        inks.firstRow = top;
        inks.rows = rows;
        inks.bitsPerSample = source_.BitsPerSample();
        inks.channels.clear();
        const uint32_t bytes = source_.BitsPerSample() / 8;
        for (size_t p = 0; p < kProcessChannelCount; ++p) {
            if (selection_.processOn[p]) {
                // An ink that is off still takes its place, so the process inks stay at 0 to 3 and
                // the spots start at 4. With spot channels 5 and 7 selected, channel 7 becomes
                // input 5.
                inks.channels.push_back(slot.rows.channels.at(p));
            } else {
                inks.channels.push_back({kProcessChannelNames[p], "", noInk_.data(), bytes, source_.Width() * bytes});
            }
        }
        for (const size_t index : selection_.spotChannels) inks.channels.push_back(slot.rows.channels.at(index));
    }

    void TransformBands() {
        for (;;) {
            Slot* slot = nullptr;
            {
                std::unique_lock lock(mutex_);
                // The end is tested first, since Next() means nothing past the last band. Bands
                // are claimed in order, so an older band in this slot is already past Read, and
                // Read here can only mean the band wanted.
                if (!WaitFor(lock, [&] { return nextTransform_ == bandCount_ || Next().state == Slot::State::Read; }))
                    return;
                if (nextTransform_ == bandCount_) return;
                // The slot is taken before the counter moves, as Next() depends on it. State and
                // counter change under one lock, so two workers cannot claim the same band.
                slot = &Next();
                slot->state = Slot::State::Transforming;
                ++nextTransform_;
            }
            // Runs outside the lock so that workers overlap. Bands may therefore finish out of
            // order, and ConsumeBands restores the order.
            ApplyBand(api_, transform_, slot->inks, outputSpace_, slot->output.data(),
                      size_t(source_.Width()) * outputChannels_, outputChannels_);
            std::lock_guard lock(mutex_);
            slot->state = Slot::State::Transformed;
            changed_.notify_all();
        }
    }

    // The slot of the next band to transform (valid while that band is not past the last).
    Slot& Next() { return slots_[nextTransform_ % slots_.size()]; }

    void ConsumeBands() {
        for (uint32_t band = 0; band < bandCount_; ++band) {
            Slot& slot = slots_[band % slots_.size()];
            {
                std::unique_lock lock(mutex_);
                if (!WaitFor(lock, [&] { return slot.state == Slot::State::Transformed && slot.band == band; })) return;
            }
            const OutputBand output{slot.inks.width, slot.inks.firstRow, slot.inks.rows, outputChannels_,
                                    slot.output.data(), size_t(slot.inks.width) * outputChannels_};
            // The sinks get pointers into the slot, so it is freed for the reader only after the
            // last of them has returned.
            for (BandSink* sink : sinks_) sink->Consume(slot.inks, output);
            progress_.Advance(slot.inks.rows);
            std::lock_guard lock(mutex_);
            slot.state = Slot::State::Free;
            changed_.notify_all();
        }
    }

    const tavhost::TavApi& api_;
    void* transform_;
    InkSource& source_;
    const InkSelection& selection_;
    uint32_t outputSpace_;
    uint32_t outputChannels_;
    ProgressBar& progress_;
    const std::vector<BandSink*>& sinks_;
    uint32_t bandRows_ = 1;
    uint32_t bandCount_ = 0;
    unsigned workers_ = 1;
    std::vector<uint8_t> noInk_;
    // Not resized after the constructor, because the threads hold references to its elements.
    std::vector<Slot> slots_;

    std::mutex mutex_;
    // Reader, workers and consumer all wait on this one variable for different conditions, so
    // every change must use notify_all.
    std::condition_variable changed_;
    std::exception_ptr failure_;
    uint32_t nextTransform_ = 0;
};

}  // namespace

uint32_t PipelineBandRows(uint32_t width, size_t inkChannels, uint32_t bitsPerSample, uint32_t outputChannels) {
    const size_t rowBytes = size_t(width) * (inkChannels * (bitsPerSample / 8) + outputChannels);
    // For 10000 pixels of four 8-bit inks and RGB a row takes 70000 bytes, so a band has 1048576 /
    // 70000 = 14 rows. At 200 pixels the quotient is 748 and the cap gives 256. A row larger than
    // the budget still gets a band of 1.
    return uint32_t(std::clamp<size_t>(kBandBytes / std::max<size_t>(rowBytes, 1), 1, kMaxBandRows));
}

void RunProofPipeline(const tavhost::TavApi& api, void* transform, InkSource& source, const InkSelection& selection,
                      uint32_t outputSpace, unsigned threads, ProgressBar& progress, const std::vector<BandSink*>& sinks) {
    if (source.Width() == 0 || source.Height() == 0) throw RunError(source.Name() + ": the image is empty (0 pixels)");
    try {
        Pipeline pipeline(api, transform, source, selection, outputSpace, threads, progress, sinks);
        pipeline.Run();
    } catch (const std::bad_alloc&) {
        // Covers the allocations of the constructor, which run outside Guarded.
        throw RunError(source.Name() + ": out of memory while proofing the image");
    }
}

}  // namespace tavproof
