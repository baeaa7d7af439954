/*
 * Runs searches on a worker thread so that the thread calling ask() never waits for one. ask()
 * leaves a numbered question in Shared, run() takes it, searches with a reader that it alone uses,
 * and answer() posts the result back as a queued call that emits the signal. A question can be
 * answered twice: first with a limited number of hits, then with all of them. The mutex guards the
 * fields of Shared, but is not held during a search.
 */
#include "search/query_thread.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tallimar {

struct QueryThread::Shared {
    struct Question {
        quint64 number = 0;
        QString index_path;
        QString typed;
        int first_hits = 0;
    };

    std::mutex mutex;
    std::condition_variable changed;
    QueryThread* receiver = nullptr;
    // One slot, not a queue: a newer question overwrites one not yet taken, so fast typing builds
    // up no backlog.
    std::optional<Question> waiting;
    quint64 latest = 0;
    bool reopen = false;
    bool ended = false;

    void run() noexcept;
    // Hands an answer to the receiver while the question is still the latest.
    void answer(quint64 number, std::function<void(QueryThread*)> emit_answer);
};

void QueryThread::Shared::answer(quint64 number, std::function<void(QueryThread*)> emit_answer) {
    const std::lock_guard<std::mutex> lock(mutex);
    // Checked and posted under the mutex that the destructor takes to clear receiver, so nothing
    // is posted to an object already gone.
    if (!receiver || number != latest) return;
    QMetaObject::invokeMethod(
        receiver, [receiver = receiver, emit_answer = std::move(emit_answer)] { emit_answer(receiver); },
        Qt::QueuedConnection);
}

void QueryThread::Shared::run() noexcept {
    std::unique_ptr<SearchIndex> reader;
    QString open_path;
    for (;;) {
        Question question;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return !receiver || waiting; });
            if (!receiver) break;
            question = std::move(*waiting);
            waiting.reset();
            // Dropped here, on the thread that uses it; the next search then opens the file
            // afresh.
            if (reopen || question.index_path != open_path) reader.reset();
            reopen = false;
        }
        try {
            if (!reader) {
                reader = std::make_unique<SearchIndex>(question.index_path, SearchIndex::Check::Version);
                open_path = question.index_path;
            }
            const SearchQuery query = parse_search_query(question.typed);
            std::vector<SearchHit> first = reader->search(query, question.first_hits);
            // Fewer hits than asked for: they are all here.
            const bool more = int(first.size()) >= question.first_hits;
            answer(question.number, [typed = question.typed, first = std::move(first), more](QueryThread* q) {
                emit q->answered(typed, first, !more);
            });
            if (more) {
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    // A newer question has come in, so the costly full search is skipped.
                    if (question.number != latest) continue;
                }
                std::vector<SearchHit> all = reader->search(query);
                answer(question.number, [typed = question.typed, all = std::move(all)](QueryThread* q) {
                    emit q->answered(typed, all, true);
                });
            }
        } catch (const std::exception& error) {
            reader.reset();
            const QString message = QString::fromUtf8(error.what());
            answer(question.number,
                   [typed = question.typed, message](QueryThread* q) { emit q->failed(typed, message); });
        }
    }
    // Closed before ended is set, so the index file is released by the time the destructor
    // returns.
    reader.reset();
    const std::lock_guard<std::mutex> lock(mutex);
    ended = true;
    changed.notify_all();
}

QueryThread::QueryThread(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->receiver = this;
    // Detached, so the thread holds its own reference to Shared, which may outlive this object.
    std::thread([shared = shared_] { shared->run(); }).detach();
}

QueryThread::~QueryThread() {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->receiver = nullptr;
    shared_->changed.notify_all();
    // A search under way is not interrupted: this blocks until it finishes.
    shared_->changed.wait(lock, [&] { return shared_->ended; });
}

void QueryThread::ask(const QString& index_path, const QString& typed, int first_hits) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->waiting = Shared::Question{++shared_->latest, index_path, typed, first_hits};
    shared_->changed.notify_all();
}

void QueryThread::reopen() {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    // No wake-up needed: the flag is read when the next question is taken.
    shared_->reopen = true;
}

}  // namespace tallimar
