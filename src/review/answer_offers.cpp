/*
 * Fills a fixed set of hidden buttons with earlier answers and puts a chosen one into the response
 * field. The field's text without its header goes to the finder; what the finder hands back lands
 * in one shared list, from which the buttons are labelled and shown. A click or a shortcut reads
 * that same list, and the text it inserts counts as a change of the field, so the timer starts and
 * the lookup comes round again.
 */
#include "review/answer_offers.h"

#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace tallimar {

namespace {

// How long the typed words rest before answers are looked up for them again.
constexpr int retype_delay_ms = 600;
// Characters of an answer that its button shows.
constexpr int preview_limit = 90;

QString preview(const QString& text) {
    QString line = text.simplified();
    // A text of 90 characters stays whole; one of 91 becomes its first 89 and an ellipsis, 90 in
    // all.
    if (line.size() > preview_limit) line = line.left(preview_limit - 1) + QChar(0x2026);
    return line;
}

// The response without its header line, as typed so far.
QString typed_part(const QString& response, const QString& header_line) {
    // The header must match to the letter: once the user edits it, the whole response counts as
    // typed.
    if (!header_line.isEmpty() && response.startsWith(header_line))
        return response.mid(header_line.size()).trimmed();
    return response.trimmed();
}

void insert_answer(QTextEdit* field, const QString& header_line, const QString& answer) {
    const QString response = field->toPlainText();
    const bool has_header = !header_line.isEmpty() && response.startsWith(header_line);
    QTextCursor cursor = field->textCursor();
    if (has_header && typed_part(response, header_line).isEmpty()) {
        // Only the header so far: the answer goes on the line below it.
        cursor.setPosition(int(header_line.size()));
        // The selection runs from the header's end to the end of the text, so blank lines left
        // there are replaced along with it.
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral("\n") + answer);
    } else {
        // Inserting at a cursor inside the header would split it, and right at its end would
        // lengthen it. With a header of 10 characters, position 10 still moves to the end and
        // position 11 stays.
        if (has_header && cursor.position() <= header_line.size()) cursor.movePosition(QTextCursor::End);
        cursor.insertText(answer);
    }
    // textCursor() gave a copy, so the field's own cursor follows only when it is set back.
    field->setTextCursor(cursor);
    field->setFocus();
}

}  // namespace

void add_answer_offers(QWidget* dialog, QVBoxLayout* layout, QTextEdit* response_field,
                       const QString& header_line, const AnswerPlace& place, const AnswerFinder& finder) {
    // An empty finder cannot be called, so the dialog gets no title, buttons or shortcuts.
    if (!finder) return;
    auto* title = new QLabel("Earlier answers (Alt+1…5 inserts one):", dialog);
    title->setObjectName("earlier_answers_title");
    title->hide();
    layout->addWidget(title);
    // The lambdas below capture by value; through the shared pointer their copies all see one
    // list, which lives as long as any of them.
    auto offers = std::make_shared<std::vector<AnswerOffer>>();
    std::vector<QPushButton*> buttons;
    for (int i = 0; i < offered_answers; ++i) {
        auto* button = new QPushButton(dialog);
        button->setObjectName(QStringLiteral("earlier_answer_%1").arg(i + 1));
        button->setFlat(true);
        button->setStyleSheet("text-align: left");
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
        layout->addWidget(button);
        buttons.push_back(button);
        const auto take = [=] {
            // The shortcut still fires while its button is hidden, so the number is checked
            // against the list of the moment.
            if (i < int(offers->size()))
                insert_answer(response_field, header_line, (*offers)[std::size_t(i)].text);
        };
        QObject::connect(button, &QPushButton::clicked, dialog, take);
        auto* key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + i)), dialog);
        QObject::connect(key, &QShortcut::activated, dialog, take);
    }
    const auto show = [=](std::vector<AnswerOffer> found) {
        *offers = std::move(found);
        // Seven answers found leave the first five, one for each button.
        if (int(offers->size()) > offered_answers) offers->resize(offered_answers);
        title->setVisible(!offers->empty());
        for (int i = 0; i < offered_answers; ++i) {
            if (i < int(offers->size())) {
                // Both texts go in through a single arg call, so a "%3" inside an answer is not
                // taken for the source's place.
                const AnswerOffer& offer = (*offers)[std::size_t(i)];
                // The button keeps the dialog's width; the whole answer and its source are in the tooltip.
                buttons[std::size_t(i)]->setText(QStringLiteral("Alt+%1  %2 — %3")
                                                     .arg(i + 1)
                                                     .arg(preview(offer.text), preview(offer.source)));
                buttons[std::size_t(i)]->setToolTip(offer.text + QStringLiteral("\n\n") + offer.source);
            }
            // Runs for all five buttons, so those filled by a longer earlier result are hidden
            // again.
            buttons[std::size_t(i)]->setVisible(i < int(offers->size()));
        }
    };
    const auto ask = [=] {
        finder(place, typed_part(response_field->toPlainText(), header_line), dialog, show);
    };
    ask();
    auto* again = new QTimer(dialog);
    again->setSingleShot(true);
    again->setInterval(retype_delay_ms);
    QObject::connect(again, &QTimer::timeout, dialog, ask);
    // Starting a running timer begins its wait anew, so a lookup follows 600 ms after the last
    // change and not after each key.
    QObject::connect(response_field, &QTextEdit::textChanged, again, qOverload<>(&QTimer::start));
}

}  // namespace tallimar
