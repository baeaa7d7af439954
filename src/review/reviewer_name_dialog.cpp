/*
 * Runs a modal dialog that asks for one name and hands it back trimmed, storing nothing itself.
 * One check for blank text, run at each edit, drives both the OK button and the warning line.
 */
#include "review/reviewer_name_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallimar {

namespace {

// Far more than any person's name, and small enough that the lock file that carries it stays well
// inside what colleagues' windows read of a lock.
constexpr int name_length_limit = 200;

}  // namespace

std::optional<QString> ask_reviewer_name(QWidget* parent, const QString& current) {
    // Widgets added to the layout become the dialog's children and are destroyed with it, so the
    // field is read before returning.
    QDialog dialog(parent);
    dialog.setWindowTitle(your_name_title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(your_name_label_text);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* field = new QLineEdit(current);
    field->setObjectName("reviewer_name");
    // A longer current name is cut to the limit here, which would also drop a selection, so
    // selectAll comes after.
    field->setMaxLength(name_length_limit);
    field->selectAll();
    label->setBuddy(field);
    layout->addWidget(field);
    auto* blank = new QLabel(your_name_blank_text);
    blank->setObjectName("reviewer_name_blank");
    blank->setStyleSheet("color: #b00020;");
    layout->addWidget(blank);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    const auto follow_field = [field, blank, ok] {
        const bool empty = field->text().trimmed().isEmpty();
        ok->setEnabled(!empty);
        blank->setVisible(empty);
    };
    // textChanged reports only later edits, so the state for the initial text is set by hand.
    follow_field();
    QObject::connect(field, &QLineEdit::textChanged, &dialog, follow_field);
    // Tests the text itself, so acceptance doesn't rest on the button's state.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, field] {
        if (!field->text().trimmed().isEmpty()) dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.setMinimumWidth(420);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QString name = field->text().trimmed();
    if (name.isEmpty()) return std::nullopt;
    return name;
}

}  // namespace tallimar
