/*
 * Indexes the store's points by id, then walks the customer's answers once in their order. An
 * answer ends up in unmatched with its reason, or in rows and changes together, or nowhere when it
 * alters nothing. The store is only read; applying the changes is left to the caller.
 */
#include "reports/answer_matching.h"

#include <map>

#include "review/document_points.h"

namespace tallimar {

AnswerMatch match_answers(const CustomerAnswers& answers, const CommentStore& store, int page_count,
                          const QString& document_name, const QDate& date) {
    AnswerMatch match;
    // The map points into pages, so pages has to stay alive and unchanged until the loop below is
    // done.
    std::map<QString, std::pair<int, const DocumentPoint*>> points;
    const std::vector<PagePoints> pages = document_points(store, page_count);
    for (const PagePoints& page : pages)
        for (const DocumentPoint& point : page.points) points[point.id] = {page.page_index, &point};
    std::map<QString, QString> answered;  // point -> where its answer stood
    for (const CustomerAnswer& answer : answers.answers) {
        const QString place = answer.where.isEmpty() ? QString() : answer.where + QStringLiteral(", ");
        if (!answer.document.isEmpty() && answer.document.compare(document_name, Qt::CaseInsensitive) != 0) {
            match.unmatched << QStringLiteral("%1point %2: of another document, %3")
                                   .arg(place, answer.point, answer.document);
            continue;
        }
        const auto found = points.find(answer.point.trimmed());
        if (found == points.end()) {
            match.unmatched << QStringLiteral(
                                   "%1point %2: no such point in %3 (deleted since, or never there)")
                                   .arg(place, answer.point, document_name);
            continue;
        }
        const auto [page_index, point] = found->second;
        // The first answer for a point wins, even one that changed nothing: if row 4 repeats the
        // present status and row 9 says Rejected, row 9 is listed as left out.
        if (const auto earlier = answered.find(point->id); earlier != answered.end()) {
            match.unmatched << QStringLiteral("%1point %2: answered already at %3; this answer is left out")
                                   .arg(place, point->id, earlier->second);
            continue;
        }
        answered[point->id] = answer.where;
        const PointStatus status = answer.status.value_or(point->status);
        const QString reply = answer.reply.isEmpty() ? point->customer_reply : answer.reply;
        if (status == point->status && reply == point->customer_reply) continue;
        match.rows.push_back({point->id, answer.where, point->status, status, point->customer_reply, reply});
        // Without a reply of its own the change carries nullopt, while the row shows the old reply
        // as the new one.
        match.changes.push_back({page_index, point->id, status,
                                 answer.reply.isEmpty() ? std::nullopt : std::optional<QString>(answer.reply),
                                 date});
    }
    return match;
}

}  // namespace tallimar
