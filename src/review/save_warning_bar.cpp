/*
 * Shows what keeps the points from being saved, with the buttons that fit the case, and passes
 * clicks on as signals without touching a file itself. The buttons are made once, in the
 * constructor; show_state then picks among them by the state's kind and shows or hides the whole
 * bar. Each new state has to go through show_state, since text and buttons change nowhere else.
 */
#include "review/save_warning_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tallimar {

SaveWarningBar::SaveWarningBar(QWidget* parent) : QFrame(parent) {
    // The style sheet in setVisible selects the frame by this name; change both together.
    setObjectName("save_warning_bar");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    message_ = new QLabel;
    message_->setWordWrap(true);
    // Reasons and file names are shown literally, never interpreted as markup.
    message_->setTextFormat(Qt::PlainText);
    layout->addWidget(message_, 1);
    // Signal is connected straight to signal; the layout makes the bar the button's parent, which
    // then owns it.
    const auto add = [this, layout](const QString& text, void (SaveWarningBar::*signal)()) {
        auto* button = new QPushButton(text);
        connect(button, &QPushButton::clicked, this, signal);
        layout->addWidget(button);
        return button;
    };
    open_it_ = add("Open it", &SaveWarningBar::open_other_file);
    choose_ = add("Choose…", &SaveWarningBar::open_other_file);
    start_new_ = add("Start a new file", &SaveWarningBar::start_new_file);
    save_here_again_ = add("Save here again", &SaveWarningBar::save_here_again);
    retry_ = add("Retry", &SaveWarningBar::retry);
    save_as_ = add("Save As…", &SaveWarningBar::save_as);
    reload_from_disk_ = add("Reload from disk", &SaveWarningBar::reload);
    replace_ = add("Replace the file on disk", &SaveWarningBar::replace_on_disk);
    reload_ = add("Reload", &SaveWarningBar::reload);
    keep_mine_ = add("Keep mine", &SaveWarningBar::keep_mine);
    // Until the first show_state every button counts as visible, so the bar must start hidden.
    hide();
}

void SaveWarningBar::setVisible(bool visible) {
    // The bar's own style sheet doubles as the flag that the colours are set.
    if (visible && styleSheet().isEmpty()) {
        setStyleSheet(
            "#save_warning_bar { background-color: #fde2e1; border-top: 3px solid #c62828; "
            "border-bottom: 3px solid #c62828; }");
        message_->setStyleSheet("color: #8e0000; font-weight: bold;");
    }
    QFrame::setVisible(visible);
}

void SaveWarningBar::show_state(const SaveState& state) {
    using Kind = SaveState::Kind;
    message_->setText(save_warning_text(state));
    setToolTip(state.file);
    retry_->setVisible(state.kind == Kind::WriteFailed || state.kind == Kind::Refused ||
                       state.kind == Kind::Waiting);
    save_as_->setVisible(state.kind == Kind::WriteFailed || state.kind == Kind::Refused ||
                         state.kind == Kind::Missing);
    save_here_again_->setVisible(state.kind == Kind::Missing);
    // One other file gives "Open it", two or more give "Choose…", and none leaves just "Start a
    // new file".
    open_it_->setVisible(state.kind == Kind::OtherFiles && state.others.size() == 1);
    choose_->setVisible(state.kind == Kind::OtherFiles && state.others.size() > 1);
    start_new_->setVisible(state.kind == Kind::OtherFiles);
    reload_from_disk_->setVisible(state.kind == Kind::Refused);
    replace_->setVisible(state.kind == Kind::Refused);
    reload_->setVisible(state.kind == Kind::ChangedOutside);
    keep_mine_->setVisible(state.kind == Kind::ChangedOutside);
    // Comes last, so the bar appears with its text and buttons already right.
    setVisible(state.needs_warning());
}

}  // namespace tallimar
