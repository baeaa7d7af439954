#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tallimar {

namespace pdf {
class PageRecording;
class DrawingThreadContext;
}  // namespace pdf

// Draws recorded pages on a thread of its own, so that the window never waits for a page's
// pixels. Drawings are done in the order they were asked for; each answer comes back on the
// asking thread as a queued signal with the ticket it was asked with.
class RenderWorker : public QObject {
    Q_OBJECT

public:
    explicit RenderWorker(QObject* parent = nullptr);
    // Waits for the drawing under way, if any; the ones still queued are dropped.
    ~RenderWorker() override;

    void draw(quint64 ticket, std::shared_ptr<const pdf::PageRecording> recording);
    // Drawings asked for with a smaller ticket are no longer wanted: the thread skips them.
    void forget_before(quint64 ticket) { oldest_wanted_.store(ticket); }
    // Waits at most wait_ms for the drawing asked for with `ticket` to be done, and then hands over
    // its answer, with those before it, at once instead of from the event loop. False when the
    // drawing is still under way.
    bool take_answers_up_to(quint64 ticket, int wait_ms);

signals:
    void drawn(quint64 ticket, QImage image);
    void failed(quint64 ticket, QString message);

private:
    std::unique_ptr<pdf::DrawingThreadContext> context_;
    QThread thread_;
    QObject* drawer_;  // lives in thread_
    std::atomic<quint64> oldest_wanted_{0};
    // The last ticket answered or skipped, on the drawing thread.
    void mark_done(quint64 ticket);
    std::mutex done_mutex_;
    std::condition_variable done_changed_;
    quint64 done_ = 0;
};

}  // namespace tallimar
