/*
 * Puts both versions of a doubly changed point before the user and returns the record made from
 * the answer. Each text gets an editable box that starts with this window's wording, beside
 * read-only boxes with the two versions. Each button builds its record through resolved_record or
 * combined_record and then accepts the dialog, which ends exec. The handlers write to a local
 * result by reference, which holds because exec returns before the function does.
 */
#include "review/merge_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "review/comment_store.h"

namespace tallimar {

namespace {

// A dialog that only its buttons end: Esc and the window's close button do nothing.
class AnswerRequiredDialog : public QDialog {
public:
    using QDialog::QDialog;
    // QDialog sends Esc and close events through reject(); as the window is still visible
    // afterwards, the close is ignored. accept() is untouched, so the buttons still end the
    // dialog.
    void reject() override {}
};

// The box is made without a parent; the layout it is added to hands it to the dialog, which
// deletes it.
QPlainTextEdit* text_box(const QString& text, bool read_only, const QString& name) {
    auto* box = new QPlainTextEdit(text);
    box->setReadOnly(read_only);
    box->setObjectName(name);
    box->setTabChangesFocus(true);
    return box;
}

}  // namespace

Json ask_merge_conflict(QWidget* parent, const MergeConflict& conflict, const QString& colleague) {
    AnswerRequiredDialog dialog(parent);
    dialog.setObjectName("merge_conflict");
    dialog.setWindowTitle(QStringLiteral("Point %1 changed twice").arg(QString::fromStdString(conflict.id)));
    dialog.setWindowFlag(Qt::WindowCloseButtonHint, false);
    dialog.resize(900, 560);
    auto* layout = new QGridLayout(&dialog);
    auto* lead = new QLabel(QStringLiteral("Point %1 was changed here and, differently, by %2 in the comment "
                                           "file. Keep one of them, or write the text to keep below.")
                                .arg(QString::fromStdString(conflict.id), colleague));
    lead->setWordWrap(true);
    // The name comes from the comment file. Without this, a text that looks like markup would be
    // shown as rich text.
    lead->setTextFormat(Qt::PlainText);
    layout->addWidget(lead, 0, 0, 1, 3);
    layout->addWidget(new QLabel("Yours"), 1, 1);
    auto* theirs_title = new QLabel(colleague.isEmpty() ? QStringLiteral("Theirs") : colleague);
    theirs_title->setTextFormat(Qt::PlainText);
    layout->addWidget(theirs_title, 1, 2);
    layout->addWidget(new QLabel("To keep"), 1, 0);
    // The order matters: kept[0] is the internal remark and kept[1] the response, and
    // combined_record is given them in that order.
    const struct {
        const char* title;
        QString (*read)(const Json&);
        const char* name;
    } texts[] = {{"Internal remark", &CommentStore::internal, "internal"},
                 {"Response", &CommentStore::response, "response"}};
    QPlainTextEdit* kept[2] = {};
    // Rows 0 and 1 hold the lead and the column titles. Each text then takes a title row and a box
    // row (2 and 3, 4 and 5), which leaves row 6 for the buttons.
    int row = 2;
    for (int i = 0; i < 2; ++i) {
        layout->addWidget(new QLabel(QString::fromLatin1(texts[i].title)), row++, 0, 1, 3);
        kept[i] = text_box(texts[i].read(conflict.mine), false, QStringLiteral("kept_") + texts[i].name);
        layout->addWidget(kept[i], row, 0);
        layout->addWidget(
            text_box(texts[i].read(conflict.mine), true, QStringLiteral("mine_") + texts[i].name), row, 1);
        layout->addWidget(
            text_box(texts[i].read(conflict.theirs), true, QStringLiteral("theirs_") + texts[i].name), row,
            2);
        ++row;
    }
    auto* buttons = new QDialogButtonBox;
    // A button with ActionRole makes the box emit neither accepted nor rejected, so closing is
    // left to the click handlers below.
    QPushButton* keep_mine = buttons->addButton("Keep mine", QDialogButtonBox::ActionRole);
    QPushButton* keep_theirs = buttons->addButton(
        QStringLiteral("Keep %1").arg(colleague.isEmpty() ? QStringLiteral("theirs")
                                                          : colleague + QStringLiteral("'s")),
        QDialogButtonBox::ActionRole);
    // The caption depends on the editable boxes standing in column 0.
    QPushButton* keep_text = buttons->addButton("Keep the text on the left", QDialogButtonBox::ActionRole);
    keep_mine->setObjectName("keep_mine");
    keep_theirs->setObjectName("keep_theirs");
    keep_text->setObjectName("keep_text");
    layout->addWidget(buttons, row, 0, 1, 3);

    // Set before any click, so the caller gets this window's version should the event loop end
    // without an answer.
    Json result = resolved_record(conflict, MergeSide::Mine);
    QObject::connect(keep_mine, &QPushButton::clicked, &dialog, [&] {
        result = resolved_record(conflict, MergeSide::Mine);
        dialog.accept();
    });
    QObject::connect(keep_theirs, &QPushButton::clicked, &dialog, [&] {
        result = resolved_record(conflict, MergeSide::Theirs);
        dialog.accept();
    });
    QObject::connect(keep_text, &QPushButton::clicked, &dialog, [&] {
        result = combined_record(conflict, kept[0]->toPlainText(), kept[1]->toPlainText());
        dialog.accept();
    });
    dialog.exec();
    return result;
}

}  // namespace tallimar
