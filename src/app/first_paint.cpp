#include "app/first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace tallimar {

namespace {

// Watches the window for its first expose, which paints it, and then hands the work to the event
// loop. A child of the window, so that it goes, and runs work still waiting, with the window.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWindow* window, std::function<void()> work) : QObject(window), work_(std::move(work)) {
        window->installEventFilter(this);
    }
    ~FirstPaintWatch() override {
        if (work_) work_();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && work_ && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, std::exchange(work_, nullptr));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> work_;
};

}  // namespace

void after_first_paint(QWidget* window, std::function<void()> work) {
    QWindow* handle = window->window()->windowHandle();
    if (!window->isVisible() || !handle || handle->isExposed()) {
        work();
        return;
    }
    new FirstPaintWatch(handle, std::move(work));
}

}  // namespace tallimar
