/*
 * Answers modal dialogs from inside their own event loop. when_modal starts a poll that repeats
 * every 10 ms or so until a visible modal widget appears, then records its title and message-box
 * details and hands it to the answer; press and choose_file supply such answers. The poll shares
 * alive_ with the driver and must check it before touching a member.
 */
#include "modal_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>
#include <memory>

namespace tallimar::test {

void ModalDriver::when_modal(std::function<void(QWidget*)> answer, int timeout_ms) {
    answered_ = false;
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, answer, timer, timeout_ms, poll, alive = alive_] {
        // The poll holds itself; it lets go once answered, timed out or its driver is gone.
        if (!*alive) {
            *poll = nullptr;
            return;
        }
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            title_ = modal->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                text_ = box->text();
                informative_text_ = box->informativeText();
                icon_ = box->icon();
            }
            // Title and texts are read before answer runs, because answer may close the dialog.
            answered_ = true;
            answer(modal);
            *poll = nullptr;
            return;
        }
        if (timer->elapsed() < timeout_ms)
            QTimer::singleShot(10, *poll);
        else
            *poll = nullptr;
    };
    // singleShot keeps its own copy of the function, so setting *poll to null does not destroy the
    // closure that is running.
    QTimer::singleShot(0, *poll);
}

void ModalDriver::press(QMessageBox::StandardButton button) {
    when_modal([button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box && box->button(button))
            box->button(button)->click();
        else
            modal->close();
    });
}

void ModalDriver::choose_file(const QString& path) {
    when_modal([path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog || path.isEmpty()) {
            modal->close();
            return;
        }
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

}  // namespace tallimar::test
