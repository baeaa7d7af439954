#include "app/first_paint.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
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

// Runs `work` from the event loop ahead of the other work waiting there: an event of high
// priority goes before the events and zero timers of normal priority posted earlier. A child of
// `owner`, so that work whose owner goes first never runs.
class RunAhead : public QObject {
public:
    RunAhead(QObject* owner, std::function<void()> work) : QObject(owner), work_(std::move(work)) {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        std::exchange(work_, nullptr)();
        deleteLater();
        return true;
    }

private:
    std::function<void()> work_;
};

// The image the window's first paint goes into, with the backing store sized to the window now,
// just before Qt would size it; null where the store paints into no image.
QImage* first_paint_image(QWidget* window) {
    QBackingStore* store = window->backingStore();
    if (!store) return nullptr;
    if (store->size() != window->size()) store->resize(window->size());
    return dynamic_cast<QImage*>(store->paintDevice());
}

}  // namespace

void prepare_first_paint(QWidget* window) {
    QWindow* handle = window->windowHandle();
    if (window->isWindow() && window->isVisible() && handle && !handle->isExposed())
        // The backing store's memory is mapped in one step.
        new FirstExposeWatch(handle, [window] {
            if (const QImage* image = first_paint_image(window)) pdf::make_resident(*image);
        });
}

void paint_first_only(QWidget* window, QWidget* first) {
    QWindow* handle = window->windowHandle();
    if (!window->isVisible() || !handle || handle->isExposed() || !window->isAncestorOf(first)) return;
    // The widgets beside the path from the window down to `first`: each one's whole subtree is left
    // out while its updates are off.
    QList<QPointer<QWidget>> left_out;
    for (QWidget* on_path = first; on_path != window; on_path = on_path->parentWidget())
        for (QObject* child : on_path->parentWidget()->children()) {
            auto* sibling = qobject_cast<QWidget*>(child);
            if (sibling && sibling != on_path && !sibling->isWindow() && sibling->updatesEnabled()) {
                sibling->setUpdatesEnabled(false);
                left_out << sibling;
            }
        }
    new FirstExposeWatch(handle, [window, left_out] {
        // What the left-out widgets cover shows the window's colour meanwhile, not what the new
        // backing store held.
        if (QImage* image = first_paint_image(window)) image->fill(window->palette().color(QPalette::Window));
        // Once this paint is done they come back and are painted first, before the rest of the
        // work put off until after it (see after_first_paint), so that the whole window stands as
        // soon as it can.
        new RunAhead(window, [window, left_out] {
            for (const QPointer<QWidget>& widget : left_out)
                if (widget) widget->setUpdatesEnabled(true);
            QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
        });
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
