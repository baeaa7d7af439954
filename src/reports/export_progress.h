#pragma once

#include <atomic>

namespace tallimar {

// How far an export's work has come: advanced by the work on its own thread, read by the window
// that shows it. A total of 0 means the work cannot say how far it is.
class ExportProgress {
public:
    void set_total(int steps) { total_.store(steps, std::memory_order_relaxed); }
    void advance(int steps = 1) { done_.fetch_add(steps, std::memory_order_relaxed); }
    int total() const { return total_.load(std::memory_order_relaxed); }
    int done() const { return done_.load(std::memory_order_relaxed); }

    // The user gave the export up: the work may end early, and whatever it returns is dropped.
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

private:
    std::atomic<int> total_{0};
    std::atomic<int> done_{0};
    std::atomic<bool> cancelled_{false};
};

}  // namespace tallimar
