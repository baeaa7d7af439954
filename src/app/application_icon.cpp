#include "app/application_icon.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace tallimar {

QIcon application_icon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/apps/tallimar.png").arg(size), QSize(size, size));
    return icon;
}

void set_desktop_entry() { QGuiApplication::setDesktopFileName("com.vorn.tallimar"); }

void set_application_icon() { QApplication::setWindowIcon(application_icon()); }

namespace {

// Waits for the window's first expose, which paints it, and sets the icon from the event loop
// right after.
class IconOnceShown : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, [] { set_application_icon(); });
            deleteLater();
        }
        return false;
    }
};

}  // namespace

void set_application_icon_once_shown(QWidget* window) {
    QWindow* handle = window->windowHandle();
    if (!handle || handle->isExposed()) {
        set_application_icon();
        return;
    }
    handle->installEventFilter(new IconOnceShown(handle));
}

}  // namespace tallimar
