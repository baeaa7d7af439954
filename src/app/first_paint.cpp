#include "app/first_paint.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "pdf/image_memory.h"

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

// Sizes the window's backing store on its first expose, just before Qt would, and maps its memory.
class FirstPaintMemory : public QObject {
public:
    FirstPaintMemory(QWidget* widget, QWindow* window) : QObject(window), widget_(widget) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            if (QBackingStore* store = widget_->backingStore()) {
                if (store->size() != widget_->size()) store->resize(widget_->size());
                if (const auto* image = dynamic_cast<const QImage*>(store->paintDevice()))
                    pdf::make_resident(*image);
            }
            deleteLater();
        }
        return false;
    }

private:
    QWidget* widget_;
};

}  // namespace

void prepare_first_paint(QWidget* window) {
    QWindow* handle = window->windowHandle();
    if (window->isWindow() && window->isVisible() && handle && !handle->isExposed())
        new FirstPaintMemory(window, handle);
}

void after_first_paint(QWidget* window, std::function<void()> work) {
    QWindow* handle = window->window()->windowHandle();
    if (!window->isVisible() || !handle || handle->isExposed()) {
        work();
        return;
    }
    new FirstPaintWatch(handle, std::move(work));
}

}  // namespace tallimar
