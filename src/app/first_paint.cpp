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

// Runs `at_expose` when the window is first exposed, before Qt paints it. A child of the window,
// so that it goes with the window; `if_gone` runs then if the window was never exposed.
class FirstExposeWatch : public QObject {
public:
    FirstExposeWatch(QWindow* window, std::function<void()> at_expose, std::function<void()> if_gone = {})
        : QObject(window), at_expose_(std::move(at_expose)), if_gone_(std::move(if_gone)) {
        window->installEventFilter(this);
    }
    ~FirstExposeWatch() override {
        if (if_gone_) if_gone_();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && at_expose_ && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            if_gone_ = nullptr;
            std::exchange(at_expose_, nullptr)();
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> at_expose_;
    std::function<void()> if_gone_;
};

}  // namespace

void prepare_first_paint(QWidget* window) {
    QWindow* handle = window->windowHandle();
    if (window->isWindow() && window->isVisible() && handle && !handle->isExposed())
        // The backing store is sized just before Qt would size it, and its memory mapped.
        new FirstExposeWatch(handle, [window] {
            if (QBackingStore* store = window->backingStore()) {
                if (store->size() != window->size()) store->resize(window->size());
                if (const auto* image = dynamic_cast<const QImage*>(store->paintDevice()))
                    pdf::make_resident(*image);
            }
        });
}

void after_first_paint(QWidget* window, std::function<void()> work) {
    QWindow* handle = window->window()->windowHandle();
    if (!window->isVisible() || !handle || handle->isExposed()) {
        work();
        return;
    }
    // The expose paints the window; the work follows from the event loop. Work still waiting
    // when the window goes runs then.
    new FirstExposeWatch(
        handle, [work] { QTimer::singleShot(0, qApp, work); }, work);
}

}  // namespace tallimar
