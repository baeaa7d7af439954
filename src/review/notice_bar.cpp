/*
 * Keeps one text label in a hidden bar, swaps the row of buttons beside it for each new notice,
 * and styles itself the first time it is shown.
 */
#include "review/notice_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tallimar {

NoticeBar::NoticeBar(const QString& object_name, QWidget* parent) : QFrame(parent) {
    setObjectName(object_name);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(10, 4, 10, 4);
    message_ = new QLabel;
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    // The stretch of 1 gives the label the spare width, so the buttons added after it stand at the
    // right.
    layout_->addWidget(message_, 1);
    hide();
}

void NoticeBar::setVisible(bool visible) {
    // An empty style sheet marks the first showing. The selector takes the object name, which must
    // be set by then.
    if (visible && styleSheet().isEmpty())
        setStyleSheet(QStringLiteral("#%1 { background-color: #fff4cc; border-top: 2px solid #c9a227; "
                                     "border-bottom: 2px solid #c9a227; }")
                          .arg(objectName()));
    QFrame::setVisible(visible);
}

void NoticeBar::show_notice(const QString& text, const std::vector<Answer>& answers, bool closable) {
    // The answer being clicked may be the one that shows the next notice: its button goes later.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->hide();
        button->setParent(nullptr);
        button->deleteLater();
    }
    message_->setText(text);
    for (const Answer& answer : answers) {
        auto* button = new QPushButton(answer.text);
        // The connection keeps its own copy of run, so answers need not outlive this call.
        connect(button, &QPushButton::clicked, this, answer.run);
        layout_->addWidget(button);
    }
    if (closable) {
        auto* close = new QPushButton("Close");
        connect(close, &QPushButton::clicked, this, &QWidget::hide);
        layout_->addWidget(close);
    }
    show();
}

QString NoticeBar::text() const { return message_->text(); }

}  // namespace tallimar
