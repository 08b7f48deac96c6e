// The one link from the command reader to the search: stop and ponderhit, each applying to
// every go sent before it. Every go gets a number in the order sent; the reader counts the go
// lines it passes on, the engine the ones it runs, and the two counts name the same go. The
// search polls the flags at its period; a search that holds its bestmove waits on them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class SearchSignal {
public:
    // The reader's side. A go line was passed on to the engine.
    void go_sent() { sent_.fetch_add(1, std::memory_order_acq_rel); }
    // stop and ponderhit for every go sent so far.
    void stop() { raise(stop_through_); }
    void ponderhit() { raise(ponderhit_through_); }
    // No more lines will come: a search that only stop or ponderhit could end must end.
    void end_of_input() {
        {
            std::lock_guard lock(mutex_);
            input_ended_.store(true, std::memory_order_release);
        }
        changed_.notify_all();
    }

    // While some go sent has not answered: waits until every go told to stop has answered and
    // the first go still pending is searching, then writes what answer writes and returns true,
    // so that the answer follows those bestmoves and that go's start, and never waits for a go
    // that only the end of another can start. Otherwise returns false at once. Decided under the
    // lock the engine's answers are written under: whoever has seen a bestmove finds its go done.
    template <class Answer> bool answer_during_search(Answer&& write) {
        std::unique_lock lock(mutex_);
        if (done_.load(std::memory_order_acquire) >= sent_.load(std::memory_order_acquire)) return false;
        changed_.wait(lock, [&] {
            const uint64_t done = done_.load(std::memory_order_acquire);
            if (done < stop_through_.load(std::memory_order_acquire)) return false;
            return live_.load(std::memory_order_acquire) > done || done >= sent_.load(std::memory_order_acquire);
        });
        write();
        return true;
    }

    // The engine's side: the number of the go it starts, the start of its search, and its end
    // (once its bestmove is out).
    uint64_t go_started() { return ++started_; }
    void go_live(uint64_t id) { mark(live_, id); }
    // Writes the go's answer (its bestmove) and marks it done in one step: whoever has seen
    // the bestmove finds the go done, and its next lines wait their turn again.
    template <class Answer> void answer(uint64_t id, Answer&& write) {
        {
            std::lock_guard lock(mutex_);
            write();
            done_.store(id, std::memory_order_release);
            live_.store(id, std::memory_order_release);
        }
        changed_.notify_all();
    }
    bool stopped(uint64_t id) const { return stop_through_.load(std::memory_order_relaxed) >= id; }
    bool ponderhit_for(uint64_t id) const { return ponderhit_through_.load(std::memory_order_relaxed) >= id; }
    bool input_ended() const { return input_ended_.load(std::memory_order_relaxed); }
    // Waits at most ms milliseconds, or until a stop or ponderhit arrives.
    void wait(int ms) {
        std::unique_lock lock(mutex_);
        const uint64_t stop = stop_through_.load(), hit = ponderhit_through_.load();
        const bool ended = input_ended_.load();
        changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            return stop_through_.load() != stop || ponderhit_through_.load() != hit || input_ended_.load() != ended;
        });
    }

private:
    void mark(std::atomic<uint64_t>& at, uint64_t id) {
        {
            std::lock_guard lock(mutex_);
            at.store(id, std::memory_order_release);
        }
        changed_.notify_all();
    }
    void raise(std::atomic<uint64_t>& through) {
        {
            std::lock_guard lock(mutex_);
            through.store(sent_.load(std::memory_order_acquire), std::memory_order_release);
        }
        changed_.notify_all();
    }
    std::atomic<uint64_t> sent_{0}, live_{0}, done_{0}, stop_through_{0}, ponderhit_through_{0};
    std::atomic<bool> input_ended_{false};
    uint64_t started_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
};
