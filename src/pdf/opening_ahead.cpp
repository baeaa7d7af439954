#include "pdf/opening_ahead.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "pdf/document.h"
#include "pdf/page_recording.h"
#include "pdf/run_limit.h"

namespace tallimar::pdf {

struct OpeningAhead::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    // The window no longer waits: the thread lets go of what it made itself.
    bool given_up = false;
    Opened opened;
    RunLimit limit;
    DrawingThreadContext context;

    void run(const QString& path) noexcept;
};

void OpeningAhead::Shared::run(const QString& path) noexcept {
    context.enter();
    Opened made;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        made.page_index = opened.page_index;
        made.zoom = opened.zoom;
        made.rotation = opened.rotation;
    }
    try {
        const RunScope scope(limit);
        made.document = Document::open(path);
        // A page the document no longer has is not where the window starts: it starts at the top.
        if (made.page_index < 0 || made.page_index >= made.document->page_count()) made.page_index = 0;
        made.image = made.document->record(made.page_index, made.zoom, made.rotation)->draw();
    } catch (...) {
        // The window's own open or drawing of the page meets the same failure and reports it.
        made.image = QImage();
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!given_up) {
            opened = std::move(made);
            done = true;
            changed.notify_all();
        }
    }
    // A document the window no longer waits for goes here, with this thread's context entered.
    made = {};
    context.leave();
}

OpeningAhead::OpeningAhead(QString path, int page_index, double zoom, int rotation)
    : path_(std::move(path)), shared_(std::make_shared<Shared>()) {
    shared_->opened.page_index = page_index;
    shared_->opened.zoom = zoom;
    shared_->opened.rotation = rotation;
    std::thread([shared = shared_, path = path_] { shared->run(path); }).detach();
}

OpeningAhead::~OpeningAhead() {
    shared_->limit.stop();
    Opened left;
    {
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->given_up = true;
        left = std::exchange(shared_->opened, {});
    }
}

OpeningAhead::Opened OpeningAhead::take(const QString& path) {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    if (!shared_->changed.wait_for(lock, std::chrono::milliseconds(take_wait_ms),
                                   [&] { return shared_->done; })) {
        shared_->limit.stop();
        if (!shared_->changed.wait_for(lock, std::chrono::milliseconds(stop_wait_ms),
                                       [&] { return shared_->done; })) {
            shared_->given_up = true;
            return {};
        }
    }
    if (path != path_ || !shared_->opened.document) return {};
    Opened taken = std::exchange(shared_->opened, {});
    // Drawn within its limit, or not at all: an image of a run that was cut short is not a page.
    if (shared_->limit.interrupted()) taken.image = QImage();
    return taken;
}

}  // namespace tallimar::pdf
