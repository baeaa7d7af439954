#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "widget_lookup.h"

namespace tallimar::test {

// Answers the next modal dialog of type T once it is the active modal widget, waiting past any
// other modal dialog in between. Several can be queued at once for a chain of dialogs (the setup
// dialog, then the folder dialog it opens). A dialog that never comes leaves the flag false; after the
// timeout whatever modal dialog is left open is closed, so a wrong path fails instead of hanging.
struct ModalAnswer {
    bool answered = false;
    bool cancelled = false;  // set it to stop waiting for a dialog that did not come
};

template <typename T>
std::shared_ptr<ModalAnswer> when_modal_of(std::function<void(T*)> answer, int timeout_ms = 5000) {
    auto state = std::make_shared<ModalAnswer>();
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    auto poll = std::make_shared<std::function<void()>>();
    // The wait ends with the caller's handle: a dialog that comes only after the test that waited
    // for it has ended is not answered with what that test left behind.
    const std::weak_ptr<ModalAnswer> handle = state;
    *poll = [handle, answer, timer, timeout_ms, poll] {
        const std::shared_ptr<ModalAnswer> state = handle.lock();
        if (!state || state->cancelled) {
            *poll = nullptr;
            return;
        }
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget()); modal && modal->isVisible()) {
            state->answered = true;
            *poll = nullptr;  // the running copy belongs to the timer
            answer(modal);
            return;
        }
        if (timer->elapsed() < timeout_ms) {
            QTimer::singleShot(10, *poll);
            return;
        }
        if (QWidget* left = QApplication::activeModalWidget()) left->close();
        *poll = nullptr;
    };
    QTimer::singleShot(0, *poll);
    return state;
}

// Picks folder in the next folder dialog (an empty folder cancels it); title receives its title.
inline std::shared_ptr<ModalAnswer> choose_folder(const QString& folder, QString* title = nullptr) {
    return when_modal_of<QFileDialog>([folder, title](QFileDialog* dialog) {
        if (title) *title = dialog->windowTitle();
        if (folder.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(folder);
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

}  // namespace tallimar::test
