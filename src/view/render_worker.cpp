#include "view/render_worker.h"

#include "pdf/document.h"
#include "pdf/page_recording.h"

#include <QCoreApplication>
#include <chrono>
#include <limits>

namespace tallimar {

RenderWorker::RenderWorker(QObject* parent)
    : QObject(parent), context_(std::make_unique<pdf::DrawingThreadContext>()), drawer_(new QObject) {
    thread_.setObjectName("Page drawing");
    drawer_->moveToThread(&thread_);
    // Both run on the drawing thread itself: it has its MuPDF context for as long as it runs.
    connect(&thread_, &QThread::started, drawer_, [this] { context_->enter(); }, Qt::DirectConnection);
    connect(&thread_, &QThread::finished, drawer_, [this] { context_->leave(); }, Qt::DirectConnection);
    thread_.start();
}

RenderWorker::~RenderWorker() {
    forget_before(std::numeric_limits<quint64>::max());
    thread_.quit();
    thread_.wait();
    // Drawings still queued go with the drawer; their recordings are let go here, with this
    // thread's context, after the drawing thread's has been left.
    delete drawer_;
}

void RenderWorker::mark_done(quint64 ticket) {
    {
        const std::lock_guard<std::mutex> lock(done_mutex_);
        done_ = ticket;
    }
    done_changed_.notify_all();
}

bool RenderWorker::take_answers_up_to(quint64 ticket, int wait_ms) {
    {
        std::unique_lock<std::mutex> lock(done_mutex_);
        if (!done_changed_.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return done_ >= ticket; }))
            return false;
    }
    // The answer was posted before the ticket was marked done.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return true;
}

void RenderWorker::draw(quint64 ticket, std::shared_ptr<const pdf::PageRecording> recording) {
    QMetaObject::invokeMethod(
        drawer_,
        [this, ticket, recording = std::move(recording)]() mutable {
            if (ticket < oldest_wanted_.load()) {
                mark_done(ticket);
                return;
            }
            QImage image;
            QString error;
            try {
                image = recording->draw();
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            // The recording holds MuPDF objects: it is let go on this thread, with its context.
            recording.reset();
            if (error.isEmpty())
                QMetaObject::invokeMethod(this, [this, ticket, image = std::move(image)] { emit drawn(ticket, image); },
                                          Qt::QueuedConnection);
            else
                QMetaObject::invokeMethod(this, [this, ticket, error] { emit failed(ticket, error); },
                                          Qt::QueuedConnection);
            mark_done(ticket);
        },
        Qt::QueuedConnection);
}

}  // namespace tallimar
