#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QTextEdit;
class QVBoxLayout;
class QWidget;

namespace tallimar {

// An answer the comment dialog offers for the response: its text and where it was given.
struct AnswerOffer {
    QString text;
    QString source;  // "Project, date · clause"
};

// Where a point stands, for the answers offered at it.
struct AnswerPlace {
    int page_index = 0;
    double norm_x = 0;
    double norm_y = 0;
};

// Looks up answers for the point at place and what was typed of the response so far, and hands
// them to done on receiver's thread, never once receiver is gone.
using AnswerFinder = std::function<void(const AnswerPlace& place, const QString& typed, QObject* receiver,
                                        std::function<void(std::vector<AnswerOffer>)> done)>;

// The most answers offered at once, each under Alt and its number.
inline constexpr int offered_answers = 5;

// The answers offered under the response field of dialog: asked for at once, and again a moment
// after the response's words change; a click on one or Alt+1…5 puts its text into the response,
// below the header line when the response begins with it.
void add_answer_offers(QWidget* dialog, QVBoxLayout* layout, QTextEdit* response_field,
                       const QString& header_line, const AnswerPlace& place, const AnswerFinder& finder);

}  // namespace tallimar
