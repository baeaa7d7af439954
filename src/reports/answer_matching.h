#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

#include "reports/customer_answers.h"
#include "review/comment_store.h"
#include "review/review_session.h"

namespace tallimar {

// The customer's answers set against the open document's points: what each would change, and what
// cannot be matched, with the reason.
struct AnswerMatch {
    struct Row {
        QString point;
        QString where;
        PointStatus old_status = PointStatus::Open;
        PointStatus new_status = PointStatus::Open;
        QString old_reply;
        QString new_reply;
        QStringList cut;  // the answer's texts that were cut to their limit (CustomerAnswer::cut)
    };
    std::vector<Row> rows;                             // the points whose status or reply changes
    std::vector<ReviewSession::StatusChange> changes;  // the same, as the session applies them
    QStringList unmatched;                             // "row 9, point 9.9: no such point in …"
};

// An answer applies to the document named document_name (an answer naming no document applies to
// it too), to the point the store holds:
//   - under the answer's key (a key that two points have names neither);
//   - else, when the answer has no key or one that no point has, under its id, when that point's
//     response is the one the answer shows (shows_response_of). An answer whose source shows no
//     response (a table of the customer's own, without a "Response" column) names its point by the
//     id alone, as it was written against it. One whose point has another response now is left
//     out, said so: after a deletion or a renumbering its id may be another point's.
// An answer naming another document, an earlier revision of this one, applies to the point carried
// over from it: the one with the answer's key, else the one whose "previous_document" is the
// answer's document (in any case) and whose "previous_id" is the answer's id. Any other answer
// naming another document is left out, said so.
// Its status, where it gives one, and its reply, where it gives one, replace the point's, dated date.
// A row names the point by its id now, and where the answer named it by another, that one too:
// "4.4 (was 4.3)", "2.1 (was 3.2 of Spec A.pdf)". A second answer to one point is left out, said
// so; an answer that changes nothing (the same answers imported again) is no row.
//
// Whether the response the answer shows is response, line ends and the characters a workbook
// cannot hold aside, trimmed; true when it shows none.
bool shows_response_of(const CustomerAnswer& answer, const QString& response);

AnswerMatch match_answers(const CustomerAnswers& answers, const CommentStore& store, int page_count,
                          const QString& document_name, const QDate& date);

}  // namespace tallimar
