/*
 * Runs page drawing and text search on a separate thread that opens its own reading of the
 * document, so callers only queue jobs and receive signals. Jobs go into one of two queues under
 * the shared mutex; the work loop takes them one at a time, runs each under a time and memory
 * limit, and answers with drawn, found or failed. Tickets tie answers to requests and are compared
 * by size, so callers need to hand them out in rising order, starting above 0.
 */
#include "view/render_worker.h"

#include <QCoreApplication>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "pdf/document.h"
#include "pdf/page_recording.h"
#include "pdf/run_limit.h"
#include "pdf/work_thread.h"

namespace tallimar {

namespace {

// What a drawing may hold at most when it has no time budget: the user asked for that page.
constexpr std::size_t unbudgeted_memory = std::size_t(1) << 30;

}  // namespace

// Owned jointly by the worker and its thread, so it can outlive the worker when a job is slow to
// end.
struct RenderWorker::Shared : pdf::WorkShared {
    struct Job {
        quint64 ticket;
        bool draw;
        int page;
        double zoom;
        int rotation;
        QString needle;
        std::chrono::milliseconds budget;
    };

    explicit Shared(RenderWorker* worker) : owner(worker) {}

    // Answers are emitted by it, on its thread, only while it wants them.
    RenderWorker* const owner;
    QString path;
    std::deque<Job> draws;
    std::deque<Job> finds;
    // Queued jobs with a smaller ticket are skipped, not run; it only rises.
    quint64 oldest_wanted = 0;
    // The job under way and its limit.
    quint64 running = 0;
    // Set by next_job and cleared by answer, both under the mutex. The job runs on a copy, so
    // stopping it from here relies on copies sharing their state.
    std::optional<pdf::RunLimit> running_limit;
    // The last ticket answered or skipped.
    quint64 done = 0;
    // Recordings of the window's own reading of the file, kept by the thread's reading when it
    // next looks for work.
    std::vector<std::shared_ptr<const pdf::KeptRecording>> lent;

    void work() noexcept override;
    void stop_locked() override;
    std::vector<std::shared_ptr<const pdf::KeptRecording>> take_lent();
    std::optional<Job> next_job();
    void answer(quint64 ticket, std::function<void(RenderWorker*)> emit_answer);
};

// Sleeps until there is a job, and returns nothing once the thread is no longer wanted. Draws go
// before finds, whatever their tickets. With oldest_wanted 5 and draws 3, 4 and 7 queued, 3 and 4
// are dropped, done becomes at least 4, and 7 is returned.
std::optional<RenderWorker::Shared::Job> RenderWorker::Shared::next_job() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (!wanted_locked()) return std::nullopt;
        for (std::deque<Job>* queue : {&draws, &finds}) {
            // Looking at the front alone is enough while tickets are queued in rising order. A
            // skipped job counts as done, so that nobody waits for it in vain.
            while (!queue->empty() && queue->front().ticket < oldest_wanted) {
                done = std::max(done, queue->front().ticket);
                queue->pop_front();
                changed.notify_all();
            }
            if (!queue->empty()) {
                Job job = std::move(queue->front());
                queue->pop_front();
                running = job.ticket;
                running_limit.emplace(job.budget, job.budget.count() > 0
                                                      ? pdf::RunLimit::default_memory_budget
                                                      : unbudgeted_memory);
                return job;
            }
        }
        changed.wait(lock);
    }
}

// Empties the list under the lock, so the recordings are then handled without holding up the
// window's calls.
std::vector<std::shared_ptr<const pdf::KeptRecording>> RenderWorker::Shared::take_lent() {
    const std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(lent, {});
}

void RenderWorker::Shared::answer(quint64 ticket, std::function<void(RenderWorker*)> emit_answer) {
    const std::lock_guard<std::mutex> lock(mutex);
    answer_locked([owner = owner, emit_answer = std::move(emit_answer)] { emit_answer(owner); });
    running = 0;
    running_limit.reset();
    // A high-water mark: when draw 9 is answered before find 6, it stays 9 after 6.
    done = std::max(done, ticket);
    changed.notify_all();
}

// Needs the mutex held. Queued jobs go without an answer; the running one is only told to stop,
// and ends through answer.
void RenderWorker::Shared::stop_locked() {
    draws.clear();
    finds.clear();
    if (running_limit) running_limit->stop();
}

// No exception may leave here, as that would end the process; errors become text instead. If the
// document does not open, the loop still runs and answers each job with the opening error.
void RenderWorker::Shared::work() noexcept {
    std::unique_ptr<pdf::Document> doc;
    QString open_error;
    try {
        doc = pdf::Document::open(path);
    } catch (const std::exception& error) {
        open_error = QString::fromUtf8(error.what());
    }
    while (const std::optional<Job> job = next_job()) {
        for (const auto& recording : take_lent())
            if (doc) doc->keep(*recording);
        // Copied under the lock, then used without it, so that stop can take the mutex while the
        // job runs. The optional is filled here, since only this thread clears it.
        pdf::RunLimit limit = [&] {
            const std::lock_guard<std::mutex> lock(mutex);
            return *running_limit;
        }();
        QImage image;
        std::vector<std::vector<QRectF>> boxes;
        QString error = open_error;
        if (doc) {
            try {
                const pdf::RunScope scope(limit);
                if (job->draw)
                    image = doc->render(job->page, job->zoom, job->rotation);
                else
                    boxes = doc->find_text(job->page, job->needle);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
        }
        const quint64 ticket = job->ticket;
        // Stands when the limit did not cut in: the document did not open, or the job threw an
        // error of its own.
        Failure failure = Failure::Broken;
        switch (limit.outcome()) {
            case pdf::RunLimit::Outcome::Running:
                break;
            case pdf::RunLimit::Outcome::Stopped:
                failure = Failure::Stopped;
                break;
            case pdf::RunLimit::Outcome::OutOfTime:
                failure = Failure::TooSlow;
                break;
            case pdf::RunLimit::Outcome::OutOfMemory:
                failure = Failure::TooLarge;
                break;
        }
        // A job cut short may still return without throwing; its partial result must not pass for
        // a whole one.
        if (limit.interrupted() && error.isEmpty()) error = QStringLiteral("the work was cut short");
        if (!error.isEmpty())
            answer(ticket,
                   [ticket, failure, error](RenderWorker* w) { emit w->failed(ticket, failure, error); });
        else if (job->draw)
            answer(ticket,
                   [ticket, image = std::move(image)](RenderWorker* w) { emit w->drawn(ticket, image); });
        else
            answer(ticket,
                   [ticket, boxes = std::move(boxes)](RenderWorker* w) { emit w->found(ticket, boxes); });
    }
    // The document and the recordings lent go while this thread's own context is entered.
    take_lent();
    doc.reset();
}

RenderWorker::RenderWorker(const QString& path, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>(this)) {
    qRegisterMetaType<std::vector<std::vector<QRectF>>>();
    qRegisterMetaType<tallimar::RenderWorker::Failure>();
    // Set before the thread exists, so it needs no lock.
    shared_->path = path;
    thread_ = std::make_unique<pdf::WorkThread>(shared_, this, std::chrono::milliseconds(release_wait_ms));
}

// A page that MuPDF does not stop on is left to end alone; the thread then ends itself.
RenderWorker::~RenderWorker() { thread_->release(); }

int RenderWorker::threads_left_running() { return pdf::WorkThread::threads_left_running(); }

// Wakes nobody: the recordings are picked up with the next job.
void RenderWorker::lend(std::vector<std::shared_ptr<const pdf::KeptRecording>> recordings) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    for (auto& recording : recordings) shared_->lent.push_back(std::move(recording));
}

void RenderWorker::draw(quint64 ticket, int page, double zoom, int rotation,
                        std::chrono::milliseconds budget) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->draws.push_back({ticket, true, page, zoom, rotation, {}, budget});
    shared_->changed.notify_all();
}

void RenderWorker::find(quint64 ticket, int page, const QString& needle, std::chrono::milliseconds budget) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->finds.push_back({ticket, false, page, 0, 0, needle, budget});
    shared_->changed.notify_all();
}

// A running job still gives its answer later, while a queued one vanishes without a signal. An
// unknown ticket changes nothing.
void RenderWorker::stop(quint64 ticket) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->running == ticket && shared_->running_limit) shared_->running_limit->stop();
    for (std::deque<Shared::Job>* queue : {&shared_->draws, &shared_->finds})
        for (auto it = queue->begin(); it != queue->end(); ++it)
            if (it->ticket == ticket) {
                queue->erase(it);
                shared_->done = std::max(shared_->done, ticket);
                shared_->changed.notify_all();
                return;
            }
}

// The ticket itself stays wanted. With 4 running and 5 and 8 queued, forget_before(8) stops 4, has
// next_job skip 5, and leaves 8 to run.
void RenderWorker::forget_before(quint64 ticket) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->oldest_wanted = std::max(shared_->oldest_wanted, ticket);
    if (shared_->running != 0 && shared_->running < ticket && shared_->running_limit)
        shared_->running_limit->stop();
    shared_->changed.notify_all();
}

// Returns false when the wait runs out, without delivering anything itself. The lock is released
// before delivery because slots run inside it and may call draw or stop, which take the same
// mutex.
bool RenderWorker::take_answers_up_to(quint64 ticket, int wait_ms) {
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        if (!shared_->changed.wait_for(lock, std::chrono::milliseconds(wait_ms),
                                       [&] { return shared_->done >= ticket; }))
            return false;
    }
    // The answer was posted before the ticket was marked done.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return true;
}

}  // namespace tallimar
