#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

namespace tallimar::pdf {

// How far one piece of MuPDF work on a page (recording, drawing, reading its text) may go: a time
// budget, a cap on the memory it holds, and a stop that any thread may pull. Made by whoever asks
// for the work, entered with a RunScope on the thread that does it. Pages of hostile or broken files
// can take minutes or gigabytes; within a limit they end early instead, and the work reports why.
//
// MuPDF's own checks (its cookie) are asked at every drawing operation; its allocations are counted
// and refused once the run is stopped, out of time or over its memory, which also ends the work that
// the cookie does not reach (loading a page's annotations). A copy shares the same run.
class RunLimit {
public:
    // No time budget: only stop() ends the run early.
    static constexpr std::chrono::milliseconds no_time_budget{0};
    // What one page's work may hold at most by default, apart from the page image itself.
    static constexpr std::size_t default_memory_budget = std::size_t(128) << 20;

    explicit RunLimit(std::chrono::milliseconds time_budget = no_time_budget,
                      std::size_t memory_budget = default_memory_budget);

    // Any thread: the work ends at its next check, with nothing kept of it.
    void stop() const;

    enum class Outcome { Running, Stopped, OutOfTime, OutOfMemory };
    // Why the run ended early, or Running while it has not. Stopped wins over the others: a run
    // that was let go is not a page's fault.
    Outcome outcome() const;
    bool interrupted() const { return outcome() != Outcome::Running; }

    struct State;

private:
    friend class RunScope;
    std::shared_ptr<State> state_;
};

// While one lives, MuPDF's work on this thread runs within the limit; the time budget starts when it
// is made. A scope entered inside another runs within both: the enclosing run's stop, time and memory
// still end the work (its stop() also marks the inner run as stopped), while the inner run's own
// budget counts only what is allocated while it is the innermost. When it ends, the enclosing run is
// in force again. The limit must outlive the scope.
class RunScope {
public:
    explicit RunScope(const RunLimit& limit);
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    RunLimit::State* run_;
};

}  // namespace tallimar::pdf
