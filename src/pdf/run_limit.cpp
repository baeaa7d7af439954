#include "pdf/run_limit.h"

#include <malloc.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "pdf/run_limit_impl.h"

namespace tallimar::pdf {

using Clock = std::chrono::steady_clock;

struct RunLimit::State {
    fz_cookie cookie{};
    std::atomic<bool> stop_asked{false};
    std::atomic<bool> out_of_time{false};
    std::atomic<bool> out_of_memory{false};
    std::chrono::milliseconds time_budget;
    std::size_t memory_budget;
    // Set when the run is entered.
    Clock::time_point deadline{};
    // Counted on the running thread only.
    std::size_t held = 0;
    unsigned allocations = 0;
    // The run this one was entered inside, on the running thread; null for an outermost run.
    State* outer = nullptr;
    // The run entered inside this one while it lasts, so that ending this run reaches it too.
    std::mutex inner_mutex;
    State* inner = nullptr;

    // This run's cookie and those of the runs inside it.
    void abort_cookie() {
        __atomic_store_n(&cookie.abort, 1, __ATOMIC_RELAXED);
        const std::lock_guard<std::mutex> lock(inner_mutex);
        if (inner) inner->abort_cookie();
    }
    void ask_stop() {
        stop_asked = true;
        __atomic_store_n(&cookie.abort, 1, __ATOMIC_RELAXED);
        const std::lock_guard<std::mutex> lock(inner_mutex);
        if (inner) inner->ask_stop();
    }
    bool ended() const { return stop_asked || out_of_time || out_of_memory; }
    bool timed() const { return time_budget.count() > 0; }
};

namespace {

thread_local RunLimit::State* current_run = nullptr;

// Runs with a time budget, watched by one thread that aborts their cookies when their time is up:
// a drawing loop that neither allocates nor reaches an operator would not notice it otherwise.
// Made once and never destroyed: the watching thread may outlive every other object.
struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    std::unordered_set<RunLimit::State*> runs;
};

Watch& watch() {
    static Watch* const w = [] {
        auto* made = new Watch;
        std::thread([made] {
            std::unique_lock<std::mutex> lock(made->mutex);
            for (;;) {
                made->changed.wait_for(lock, std::chrono::milliseconds(20));
                const auto now = Clock::now();
                for (RunLimit::State* run : made->runs)
                    if (now >= run->deadline && !run->out_of_time.exchange(true)) run->abort_cookie();
            }
        }).detach();
        return made;
    }();
    return *w;
}

bool refuses(RunLimit::State* run, std::size_t size) {
    for (const RunLimit::State* r = run; r; r = r->outer)
        if (r->stop_asked.load(std::memory_order_relaxed) || r->out_of_time.load(std::memory_order_relaxed) ||
            r->out_of_memory.load(std::memory_order_relaxed))
            return true;
    // The clock is read now and then: allocations come by the million.
    if ((++run->allocations & 63) == 0) {
        const auto now = Clock::now();
        for (RunLimit::State* r = run; r; r = r->outer)
            if (r->timed() && now >= r->deadline) {
                r->out_of_time = true;
                r->abort_cookie();
                return true;
            }
    }
    if (size > run->memory_budget - std::min(run->held, run->memory_budget)) {
        run->out_of_memory = true;
        run->abort_cookie();
        return true;
    }
    return false;
}

// What a run holds is counted from the allocator's own sizes, without a header of ours: MuPDF makes
// millions of small objects, and a header would add half again to a large document's memory. A
// block made before the run and freed during it counts against the run's allocations, so a run may
// exceed its budget by what it frees of older work (the shared cache, mostly): a cap, not a meter.
std::size_t block_size(void* block) { return block ? malloc_usable_size(block) : 0; }

void held_less(RunLimit::State* run, std::size_t size) { run->held -= std::min(run->held, size); }

void* limited_malloc(void*, std::size_t size) {
    RunLimit::State* run = current_run;
    if (run && refuses(run, size)) return nullptr;
    void* block = std::malloc(size);
    if (block && run) run->held += block_size(block);
    return block;
}

void limited_free(void*, void* block) {
    if (!block) return;
    if (RunLimit::State* run = current_run) held_less(run, block_size(block));
    std::free(block);
}

void* limited_realloc(void* user, void* block, std::size_t size) {
    if (!block) return limited_malloc(user, size);
    if (size == 0) {
        limited_free(user, block);
        return nullptr;
    }
    RunLimit::State* run = current_run;
    const std::size_t old_size = run ? block_size(block) : 0;
    if (run && size > old_size && refuses(run, size - old_size)) return nullptr;
    void* moved = std::realloc(block, size);
    if (moved && run) {
        held_less(run, old_size);
        run->held += block_size(moved);
    }
    return moved;
}

const fz_alloc_context allocator = {nullptr, limited_malloc, limited_realloc, limited_free};

}  // namespace

RunLimit::RunLimit(std::chrono::milliseconds time_budget, std::size_t memory_budget)
    : state_(std::make_shared<State>()) {
    state_->time_budget = time_budget;
    state_->memory_budget = memory_budget;
}

void RunLimit::stop() const { state_->ask_stop(); }

RunLimit::Outcome RunLimit::outcome() const {
    if (state_->stop_asked) return Outcome::Stopped;
    if (state_->out_of_time) return Outcome::OutOfTime;
    if (state_->out_of_memory) return Outcome::OutOfMemory;
    return Outcome::Running;
}

RunScope::RunScope(const RunLimit& limit) : run_(limit.state_.get()) {
    RunLimit::State* run = run_;
    run->held = 0;
    run->deadline = Clock::now() + run->time_budget;
    if (run->timed()) {
        Watch& w = watch();
        const std::lock_guard<std::mutex> lock(w.mutex);
        w.runs.insert(run);
    }
    run->outer = current_run;
    if (RunLimit::State* outer = run->outer) {
        const std::lock_guard<std::mutex> lock(outer->inner_mutex);
        outer->inner = run;
        // Ended before this run came: it ends at once.
        if (outer->stop_asked) run->ask_stop();
        if (outer->ended() || outer->cookie.abort) __atomic_store_n(&run->cookie.abort, 1, __ATOMIC_RELAXED);
    }
    current_run = run;
}

RunScope::~RunScope() {
    RunLimit::State* run = run_;
    current_run = run->outer;
    if (RunLimit::State* outer = run->outer) {
        const std::lock_guard<std::mutex> lock(outer->inner_mutex);
        outer->inner = nullptr;
    }
    run->outer = nullptr;
    if (run->timed()) {
        Watch& w = watch();
        const std::lock_guard<std::mutex> lock(w.mutex);
        w.runs.erase(run);
    }
}

const fz_alloc_context* limited_allocator() { return &allocator; }

fz_cookie* current_cookie() { return current_run ? &current_run->cookie : nullptr; }

bool current_run_interrupted() {
    for (const RunLimit::State* run = current_run; run; run = run->outer)
        if (run->ended() || run->cookie.abort) return true;
    return false;
}

}  // namespace tallimar::pdf
