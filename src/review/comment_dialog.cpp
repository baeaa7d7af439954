// The comment dialog that takes the two texts of a point.
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>
#include <functional>

#include "review/customer_response.h"
#include "review/review_commands.h"

namespace tallimar {

namespace {

// Longer runs without a blank than any word a person types: a pasted hash, encoded block or URL.
constexpr qsizetype longest_wrapped_word = 1000;

bool has_unbroken_run(const QString& text) {
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > longest_wrapped_word) return true;
    }
    return false;
}

// Past this size a field's text takes a noticeable time to lay out.
constexpr qsizetype long_text = 100'000;

// Breaking lines at word boundaries costs time that grows with the square of the longest run it
// cannot break: a one-line megabyte of such text took minutes to show. Such text is broken anywhere
// instead, which stays linear; ordinary text keeps its word wrapping.
// A long text also keeps its scroll bar from the start: when the bar appears only once the text is
// found to overflow, the narrower field lays the whole text out a second time.
void keep_wrapping_linear(QTextEdit* field) {
    const auto choose = [field] {
        const QString text = field->toPlainText();
        const QTextOption::WrapMode mode =
            has_unbroken_run(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
        if (field->wordWrapMode() != mode) field->setWordWrapMode(mode);
        const Qt::ScrollBarPolicy bar =
            text.size() > long_text ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
        if (field->verticalScrollBarPolicy() != bar) field->setVerticalScrollBarPolicy(bar);
    };
    choose();
    QObject::connect(field, &QTextEdit::textChanged, field, choose);
}

// Tab and Shift+Tab move between the fields, as in any form; Ctrl+Tab types a tab.
class TypedTab : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
                if (auto* field = qobject_cast<QTextEdit*>(watched))
                    field->insertPlainText(QStringLiteral("\t"));
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Esc, the window's close button and Cancel ask before they throw away texts that were changed:
// a long typed remark is never lost without the user deciding it.
class CommentDialog : public QDialog {
public:
    CommentDialog(QWidget* parent, QString point_id) : QDialog(parent), point_id_(std::move(point_id)) {}
    std::function<bool()> changed;

    void reject() override {
        if (changed && changed()) {
            QMessageBox box(QMessageBox::Question, "Discard changes",
                            QStringLiteral("Discard what you typed for point %1?").arg(point_id_),
                            QMessageBox::Discard | QMessageBox::Cancel, this);
            box.button(QMessageBox::Cancel)->setText("Keep editing");
            box.setDefaultButton(QMessageBox::Cancel);
            if (box.exec() != QMessageBox::Discard) return;
        }
        QDialog::reject();
    }

private:
    QString point_id_;
};

}  // namespace

std::tuple<QString, QString, bool> ReviewCommands::ask_for_large_comment(
    const QString& internal, const QString& response, const QString& title, const QString& point_id,
    const QString& file_name, int page_number, PointStatus* status, PointKind* kind,
    const AnswerPlace* place) {
    CommentDialog dialog(parent_, point_id);
    dialog.setWindowTitle(title);
    dialog.resize(600, 500);
    auto* layout = new QVBoxLayout(&dialog);

    // File names may hold "<" or "&"; escaped, they show as they are instead of as markup.
    const QString header =
        QStringLiteral("%1 - Pagina %2 - Punt %3").arg(file_name, QString::number(page_number), point_id);
    layout->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(header.toHtmlEscaped()), &dialog));

    const QFont field_font("Arial", 14);
    layout->addWidget(new QLabel("Internal Remarks:", &dialog));
    auto* internal_field = new QTextEdit(&dialog);
    internal_field->setFont(field_font);
    keep_wrapping_linear(internal_field);
    internal_field->setPlainText(internal);
    layout->addWidget(internal_field);

    layout->addWidget(new QLabel("Response to Specification:", &dialog));
    auto* response_field = new QTextEdit(&dialog);
    response_field->setFont(field_font);
    keep_wrapping_linear(response_field);
    response_field->setPlainText(response.isEmpty() ? response_header(file_name, page_number, point_id) +
                                                          QStringLiteral("\n\n")
                                                    : response);
    response_field->moveCursor(QTextCursor::End);
    layout->addWidget(response_field);
    if (place)
        add_answer_offers(&dialog, layout, response_field, response_header(file_name, page_number, point_id),
                          *place, find_answers_);
    auto* typed_tab = new TypedTab(&dialog);
    for (QTextEdit* field : {internal_field, response_field}) {
        field->setTabChangesFocus(true);
        field->installEventFilter(typed_tab);
    }
    const QString internal_shown = internal_field->toPlainText();
    const QString response_shown = response_field->toPlainText();
    dialog.changed = [=] {
        return internal_field->toPlainText() != internal_shown ||
               response_field->toPlainText() != response_shown;
    };

    QComboBox* status_field = nullptr;
    QComboBox* kind_field = nullptr;
    if (status || kind) {
        auto* row = new QHBoxLayout;
        if (kind) {
            row->addWidget(new QLabel("Kind:", &dialog));
            kind_field = new QComboBox(&dialog);
            kind_field->setObjectName("kind_field");
            kind_field->setToolTip("What the point says of its clause, for the compliance statement");
            for (const PointKind each : all_kinds) kind_field->addItem(kind_text(each));
            kind_field->setCurrentText(kind_text(*kind));
            row->addWidget(kind_field);
        }
        if (status) {
            row->addWidget(new QLabel("Status:", &dialog));
            status_field = new QComboBox(&dialog);
            for (const PointStatus each : all_statuses) status_field->addItem(status_text(each));
            status_field->setCurrentText(status_text(*status));
            row->addWidget(status_field);
        }
        row->addStretch(1);
        layout->addLayout(row);
    }

    auto* save_button = new QPushButton("Save", &dialog);
    save_button->setToolTip("Save the point (Ctrl+Enter)");
    QObject::connect(save_button, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Ctrl+Enter saves from either field, where Enter alone starts a new line; Esc cancels.
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        QObject::connect(new QShortcut(key, &dialog), &QShortcut::activated, &dialog, &QDialog::accept);
    layout->addWidget(save_button);
    // What the keys do, where the user looks for it.
    auto* keys = new QLabel(
        "Ctrl+Enter saves · Esc cancels · Tab moves to the next field (Ctrl+Tab types a tab)", &dialog);
    keys->setObjectName("dialog_keys");
    keys->setEnabled(false);
    layout->addWidget(keys);

    // A colleague's save is merged once the dialog is answered, not under it.
    busy_ = true;
    const int answer = dialog.exec();
    busy_ = false;
    if (answer != QDialog::Accepted) return {QString(), QString(), false};
    if (status_field) *status = status_named(status_field->currentText()).value_or(*status);
    if (kind_field) *kind = kind_named(kind_field->currentText()).value_or(*kind);
    return {internal_field->toPlainText(), response_field->toPlainText(), true};
}

}  // namespace tallimar
