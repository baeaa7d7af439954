/*
 * Builds a search bar that turns typing, buttons and keys into signals and leaves the searching to
 * whoever connects to them. An event filter on the field catches Enter, Shift+Enter and Escape and
 * emits the same signals as the buttons. The status label shows whatever text set_status() is
 * given.
 */
#include "view/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "view/clear_button.h"

namespace tallimar {

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 3, 5, 3);
    layout->addWidget(new QLabel("Find:", this));
    field_ = new QLineEdit(this);
    field_->setPlaceholderText("Text in the document");
    add_clear_button_when_used(field_);
    field_->setMaximumWidth(360);
    field_->installEventFilter(this);
    layout->addWidget(field_, 1);
    auto* previous_button = new QPushButton("Previous", this);
    previous_button->setToolTip("Go to the previous hit (Shift+Enter, Shift+F3).");
    auto* next_button = new QPushButton("Next", this);
    next_button->setToolTip("Go to the next hit (Enter, F3).");
    auto* close_button = new QPushButton("Close", this);
    close_button->setToolTip("Close the find bar (Esc).");
    status_ = new QLabel(this);
    layout->addWidget(previous_button);
    layout->addWidget(next_button);
    layout->addWidget(status_);
    layout->addStretch();
    layout->addWidget(close_button);
    // textEdited fires for the user's typing but not for setText(), so filling the field from code
    // does not emit text_edited.
    connect(field_, &QLineEdit::textEdited, this, &FindBar::text_edited);
    connect(previous_button, &QPushButton::clicked, this, &FindBar::previous);
    connect(next_button, &QPushButton::clicked, this, &FindBar::next);
    connect(close_button, &QPushButton::clicked, this, &FindBar::closed);
    // A child hidden explicitly stays hidden when its parent is shown, so the bar waits for
    // open().
    hide();
}

QString FindBar::text() const { return field_->text(); }

void FindBar::open() {
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void FindBar::set_status(const QString& status) { status_->setText(status); }

QString FindBar::status() const { return status_->text(); }

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                emit previous();
            else
                emit next();
            // True ends the key's handling here, so the field does not act on it as well.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            emit closed();
            return true;
        }
    }
    // Other events go on, including the focus event that the clear button's filter on the same
    // field waits for.
    return QWidget::eventFilter(watched, event);
}

}  // namespace tallimar
