#pragma once

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>
#include <chrono>
#include <memory>
#include <vector>

namespace tallimar {

namespace pdf {
class Document;
class KeptRecording;
class WorkThread;
}  // namespace pdf

// Reads and draws the pages of one document on a thread of its own, with its own reading of the
// file, so that the window never waits for a page: neither for its recording, nor for its pixels,
// nor for its text. Each piece of work runs within a limit (pdf::RunLimit): it ends early when it is
// no longer wanted and when its time budget is spent. Work is done in the order it was asked for,
// drawings before searches; each answer comes back on the asking thread as a queued signal with
// the ticket it was asked with.
//
// The thread is never waited for without bound: letting the worker go stops its work and waits a
// moment at most; a page that MuPDF cannot be stopped on is left to finish on its own, and the
// thread ends itself once it does.
class RenderWorker : public QObject {
    Q_OBJECT

public:
    // The worker opens path again on its thread: MuPDF's documents are read by one thread at a time.
    explicit RenderWorker(const QString& path, QObject* parent = nullptr);
    ~RenderWorker() override;

    // How long letting a worker go waits for its thread at most.
    static constexpr int release_wait_ms = 150;

    // Recordings of pages that the window's reading of the same file holds (Document::
    // kept_recordings): the worker draws those pages from them, without reading them again.
    void lend(std::vector<std::shared_ptr<const pdf::KeptRecording>> recordings);

    // Draws the page at the zoom and turn. With a zero budget only stop() and letting the worker go
    // end it early.
    void draw(quint64 ticket, int page, double zoom, int rotation, std::chrono::milliseconds budget);
    // Finds needle on the page (see pdf::Document::find_text).
    void find(quint64 ticket, int page, const QString& needle, std::chrono::milliseconds budget);
    // The work asked for with this ticket is no longer wanted: it is skipped, or stopped if under way.
    void stop(quint64 ticket);
    // Work asked for with a smaller ticket is no longer wanted.
    void forget_before(quint64 ticket);
    // Waits at most wait_ms for the work asked for with `ticket` to be done, and then hands over
    // its answer, with those before it, at once instead of from the event loop. False when the
    // work is still under way.
    bool take_answers_up_to(quint64 ticket, int wait_ms);

    // Threads let go of while MuPDF could not be stopped, and still running: the process must not
    // wait for them when it ends.
    // (Every work thread of the process: see pdf::WorkThread.)
    static int threads_left_running();

    // Why a piece of work ended without an answer.
    enum class Failure { Broken, TooSlow, TooLarge, Stopped };

signals:
    void drawn(quint64 ticket, QImage image);
    void found(quint64 ticket, std::vector<std::vector<QRectF>> boxes);
    void failed(quint64 ticket, tallimar::RenderWorker::Failure failure, QString message);

public:
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<pdf::WorkThread> thread_;
};

}  // namespace tallimar
