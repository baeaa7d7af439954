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
    };
    std::vector<Row> rows;                             // the points whose status or reply changes
    std::vector<ReviewSession::StatusChange> changes;  // the same, as the session applies them
    QStringList unmatched;                             // "row 9, point 9.9: no such point in …"
};

// An answer applies to a point of the document named document_name (an answer naming no document
// applies to it too; one naming another is left out, said so) that the store holds; its status,
// where it gives one, and its reply, where it gives one, replace the point's, dated date. An answer
// that changes nothing (the same answers imported again) is no row.
AnswerMatch match_answers(const CustomerAnswers& answers, const CommentStore& store, int page_count,
                          const QString& document_name, const QDate& date);

}  // namespace tallimar
