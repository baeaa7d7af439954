#pragma once

#include <QObject>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tallimar::pdf {

class DrawingThreadContext;

// What the asking thread and one thread of page or file work share: the work's own state derives
// from this. The work runs in work(), on a thread of its own with its own MuPDF context entered, and
// sends its answers back with answer(): they run on the asking thread, from its event loop, for as
// long as the asker wants them.
class WorkShared {
public:
    // Made on the asking thread, which owns the documents the thread's context is cloned from.
    WorkShared();
    virtual ~WorkShared();
    WorkShared(const WorkShared&) = delete;
    WorkShared& operator=(const WorkShared&) = delete;

    // Guards everything shared, the derived state's own fields too; `changed` is told of each change.
    std::mutex mutex;
    std::condition_variable changed;

    // Whether the asker still wants the work; once it is let go, work() should end at its next look.
    bool wanted();
    bool wanted_locked() const { return receiver_ != nullptr; }
    // Runs `deliver` on the asking thread from its event loop, unless the asker lets the work go
    // before then. answer_locked with `mutex` held.
    void answer(std::function<void()> deliver);
    void answer_locked(std::function<void()> deliver);
    // Whether work() has returned and the thread has left its context.
    bool ended();
    // On the asking thread: waits at most `wait` for work() to end. True once it has.
    bool wait_for_end(std::chrono::milliseconds wait);

protected:
    // The work, on its thread. What it holds of MuPDF must go before it returns: the context is left
    // then.
    virtual void work() noexcept = 0;
    // Called with `mutex` held when the asker lets the work go: stops what is under way.
    virtual void stop_locked() {}

private:
    friend class WorkThread;
    void run() noexcept;

    QObject* receiver_ = nullptr;
    bool ended_ = false;
    // Counted among the threads left running, until it ends.
    bool left_running_ = false;
    std::unique_ptr<DrawingThreadContext> context_;
};

// Starts a WorkShared's work on a thread of its own and lets it go again, never waiting for it
// without bound: a MuPDF call that cannot be stopped must not hold the window. The thread keeps the
// shared state alive for as long as it runs, also after the handle has gone.
class WorkThread {
public:
    // Answers go to `receiver` (on its thread; null: the asker takes no answers). Letting the work go
    // waits `release_wait` at most for its thread.
    WorkThread(std::shared_ptr<WorkShared> shared, QObject* receiver, std::chrono::milliseconds release_wait);
    // Lets the work go, unless that was done already.
    ~WorkThread();
    WorkThread(const WorkThread&) = delete;
    WorkThread& operator=(const WorkThread&) = delete;

    // No more answers are sent (those on their way go with the receiver when it is deleted); the work
    // is stopped, and its thread waited for at most release_wait. False when it still runs: it then ends
    // alone, counted among threads_left_running until it does.
    bool release();

    // Work threads let go of while MuPDF could not be stopped, and still running: the process must not
    // wait for them when it ends.
    static int threads_left_running();

private:
    std::shared_ptr<WorkShared> shared_;
    std::chrono::milliseconds release_wait_;
    bool released_ = false;
    bool ended_in_time_ = true;
};

}  // namespace tallimar::pdf
