/*
 * Runs one piece of work on a detached thread and lets the asking thread part from it after a
 * bounded wait. WorkThread starts run() with a shared pointer of its own, answers go back through
 * the receiver's event loop, and release() clears the receiver, asks for a stop and waits for
 * ended_. One mutex guards the receiver and both end flags.
 */
#include "pdf/work_thread.h"

#include <QMetaObject>
#include <atomic>
#include <thread>
#include <utility>

#include "pdf/page_recording.h"

namespace tallimar::pdf {

namespace {

std::atomic<int> left_running{0};

}  // namespace

WorkShared::WorkShared() : context_(std::make_unique<DrawingThreadContext>()) {}

WorkShared::~WorkShared() = default;

bool WorkShared::wanted() {
    const std::lock_guard<std::mutex> lock(mutex);
    return wanted_locked();
}

void WorkShared::answer(std::function<void()> deliver) {
    const std::lock_guard<std::mutex> lock(mutex);
    answer_locked(std::move(deliver));
}

void WorkShared::answer_locked(std::function<void()> deliver) {
    // A call queued on the receiver is dropped with it: nothing runs on an asker that is gone.
    if (receiver_) QMetaObject::invokeMethod(receiver_, std::move(deliver), Qt::QueuedConnection);
}

bool WorkShared::ended() {
    const std::lock_guard<std::mutex> lock(mutex);
    return ended_;
}

bool WorkShared::wait_for_end(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, wait, [&] { return ended_; });
}

void WorkShared::run() noexcept {
    context_->enter();
    work();
    context_->leave();
    const std::lock_guard<std::mutex> lock(mutex);
    ended_ = true;
    if (left_running_) --left_running;
    changed.notify_all();
}

WorkThread::WorkThread(std::shared_ptr<WorkShared> shared, QObject* receiver,
                       std::chrono::milliseconds release_wait)
    : shared_(std::move(shared)), release_wait_(release_wait) {
    // Must be set before the thread starts: a work() that looked first would find no receiver and
    // take itself for unwanted.
    shared_->receiver_ = receiver;
    std::thread([shared = shared_] { shared->run(); }).detach();
}

WorkThread::~WorkThread() { release(); }

bool WorkThread::release() {
    if (released_) return ended_in_time_;
    released_ = true;
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->receiver_ = nullptr;
    shared_->stop_locked();
    shared_->changed.notify_all();
    // The wait gives the mutex up, so that run() can set ended_. After a timeout left_running_ is
    // set under the same lock, so run() takes back exactly the one count added here.
    ended_in_time_ = shared_->changed.wait_for(lock, release_wait_, [&] { return shared_->ended_; });
    if (!ended_in_time_) {
        shared_->left_running_ = true;
        ++left_running;
    }
    return ended_in_time_;
}

int WorkThread::threads_left_running() { return left_running.load(); }

}  // namespace tallimar::pdf
