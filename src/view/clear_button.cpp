/*
 * Puts off enabling a line edit's clear button until the field gains focus or text: a helper
 * object owned by the field watches for either, enables the button once and then deletes itself.
 */
#include "view/clear_button.h"

#include <QEvent>
#include <QLineEdit>

namespace tallimar {

namespace {

class ClearButtonOnUse : public QObject {
public:
    explicit ClearButtonOnUse(QLineEdit* field) : QObject(field), field_(field) {
        field->installEventFilter(this);
        connection_ = connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (!text.isEmpty()) add();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == field_ && event->type() == QEvent::FocusIn) add();
        return false;
    }

private:
    void add() {
        // Both triggers go first, because deleteLater() leaves this object alive until control
        // returns to the event loop, and add() must not run again meanwhile.
        field_->removeEventFilter(this);
        disconnect(connection_);
        field_->setClearButtonEnabled(true);
        deleteLater();
    }

    QLineEdit* field_;
    QMetaObject::Connection connection_;
};

}  // namespace

void add_clear_button_when_used(QLineEdit* field) {
    if (field->hasFocus() || !field->text().isEmpty())
        field->setClearButtonEnabled(true);
    else
        new ClearButtonOnUse(field);
}

}  // namespace tallimar
