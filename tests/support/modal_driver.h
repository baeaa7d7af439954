#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace tallimar::test {

// Answers the next modal dialog: once QApplication::activeModalWidget() shows up (polled from the
// event loop, so it works inside the dialog's own exec()), answer runs on it. Call before the action
// that opens the dialog. A dialog that never appears fails the test when wait_until_answered runs.
class ModalDriver {
public:
    ModalDriver() = default;
    // A driver that goes before its dialog came stops waiting for it.
    ~ModalDriver() { *alive_ = false; }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    void when_modal(std::function<void(QWidget*)> answer, int timeout_ms = 5000);
    // Presses the standard button of the next message box; returns its text, title and informative text.
    void press(QMessageBox::StandardButton button);
    // Puts path into the next file dialog and accepts it; an empty path cancels it.
    void choose_file(const QString& path);

    bool answered() const { return answered_; }
    QString title() const { return title_; }
    QString text() const { return text_; }
    QString informative_text() const { return informative_text_; }
    QMessageBox::Icon icon() const { return icon_; }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool answered_ = false;
    QString title_, text_, informative_text_;
    QMessageBox::Icon icon_ = QMessageBox::NoIcon;
};

}  // namespace tallimar::test
