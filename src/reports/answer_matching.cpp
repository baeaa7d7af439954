#include "reports/answer_matching.h"

#include <map>
#include <set>

#include "reports/comment_notes.h"
#include "review/document_points.h"

namespace tallimar {

namespace {

struct PlacedPoint {
    int page_index = 0;
    const DocumentPoint* point = nullptr;
};

// A response as it can come back through a spreadsheet or a PDF reader: line ends made one, the
// characters a workbook cannot hold left out (as the matrix export leaves them out), trimmed.
QString comparable(const QString& text) {
    QString out = xml_safe_text(text);
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(u'\r', u'\n');
    return out.trimmed();
}

}  // namespace

bool shows_response_of(const CustomerAnswer& answer, const QString& response) {
    return !answer.response || comparable(*answer.response) == comparable(response);
}

AnswerMatch match_answers(const CustomerAnswers& answers, const CommentStore& store, int page_count,
                          const QString& document_name, const QDate& date) {
    AnswerMatch match;
    std::map<QString, PlacedPoint> by_id;
    std::map<QString, PlacedPoint> by_key;
    std::set<QString> shared_keys;  // keys that more than one point has name none of them
    const std::vector<PagePoints> pages = document_points(store, page_count);
    for (const PagePoints& page : pages)
        for (const DocumentPoint& point : page.points) {
            by_id[point.id] = {page.page_index, &point};
            if (!by_key.emplace(point.key, PlacedPoint{page.page_index, &point}).second)
                shared_keys.insert(point.key);
        }
    for (const QString& key : shared_keys) by_key.erase(key);
    // The points carried over from an earlier revision, by that revision's file name (in lower case,
    // as document names compare) and their id in it. Two points carried from one are neither's.
    std::map<std::pair<QString, QString>, PlacedPoint> by_previous;
    std::set<std::pair<QString, QString>> shared_previous;
    std::set<QString> carried_from;
    for (const PagePoints& page : pages)
        for (const DocumentPoint& point : page.points) {
            if (point.previous_document.isEmpty() || point.previous_id.isEmpty()) continue;
            const std::pair<QString, QString> previous{point.previous_document.toLower(),
                                                       point.previous_id.trimmed()};
            carried_from.insert(previous.first);
            if (!by_previous.emplace(previous, PlacedPoint{page.page_index, &point}).second)
                shared_previous.insert(previous);
        }
    for (const auto& previous : shared_previous) by_previous.erase(previous);

    std::map<std::pair<int, QString>, QString> answered;  // point -> where its answer stood
    for (const CustomerAnswer& answer : answers.answers) {
        const QString place = answer.where.isEmpty() ? QString() : answer.where + QStringLiteral(", ");
        const QString id = answer.point.trimmed();
        const QString key = answer.key.trimmed();
        const auto keyed = key.isEmpty() ? by_key.end() : by_key.find(key);
        // The key names the point whatever became of its id; without one, or with one that no point
        // has (the point was deleted, or the key was lost on the way), the id names it only when
        // the point still has the response the answer was given to: an id freed by a deletion or
        // moved by a renumbering may belong to another point now.
        PlacedPoint found;
        QString was;  // how the answer named the point, where that is not its id now
        if (!answer.document.isEmpty() && answer.document.compare(document_name, Qt::CaseInsensitive) != 0) {
            // Written against another document: an earlier revision whose points were carried over
            // here, found by the key they kept or by where they were carried from. Nothing else of
            // another document is taken.
            if (keyed != by_key.end()) {
                found = keyed->second;
            } else if (const auto carried = by_previous.find({answer.document.toLower(), id});
                       carried != by_previous.end()) {
                found = carried->second;
            } else if (shared_previous.count({answer.document.toLower(), id}) > 0) {
                match.unmatched << QStringLiteral(
                                       "%1point %2: of %3, whose point %2 was carried over to "
                                       "more than one point of %4")
                                       .arg(place, answer.point, answer.document, document_name);
                continue;
            } else if (carried_from.count(answer.document.toLower()) > 0) {
                match.unmatched << QStringLiteral(
                                       "%1point %2: of %3, and no point of %4 was carried over "
                                       "from its point %2")
                                       .arg(place, answer.point, answer.document, document_name);
                continue;
            } else {
                match.unmatched << QStringLiteral("%1point %2: of another document, %3")
                                       .arg(place, answer.point, answer.document);
                continue;
            }
            was = QStringLiteral("%1 of %2").arg(id, answer.document);
        } else if (keyed != by_key.end()) {
            found = keyed->second;
        } else if (const auto at = by_id.find(id); at == by_id.end()) {
            match.unmatched << QStringLiteral(
                                   "%1point %2: no such point in %3 (deleted since, or never there)")
                                   .arg(place, answer.point, document_name);
            continue;
        } else if (!shows_response_of(answer, at->second.point->response)) {
            match.unmatched << QStringLiteral(
                                   "%1point %2: point %2 of %3 has another response now than the one "
                                   "answered (it may be another point since)")
                                   .arg(place, answer.point, document_name);
            continue;
        } else {
            found = at->second;
        }

        const auto [page_index, point] = found;
        if (was.isEmpty() && point->id != id) was = id;
        const QString shown = was.isEmpty() ? point->id : QStringLiteral("%1 (was %2)").arg(point->id, was);
        if (const auto earlier = answered.find({page_index, point->id}); earlier != answered.end()) {
            match.unmatched << QStringLiteral("%1point %2: answered already at %3; this answer is left out")
                                   .arg(place, shown, earlier->second);
            continue;
        }
        answered[{page_index, point->id}] = answer.where;
        const PointStatus status = answer.status.value_or(point->status);
        const QString reply = answer.reply.isEmpty() ? point->customer_reply : answer.reply;
        if (status == point->status && reply == point->customer_reply) continue;
        match.rows.push_back(
            {shown, answer.where, point->status, status, point->customer_reply, reply, answer.cut});
        match.changes.push_back({page_index, point->id, status,
                                 answer.reply.isEmpty() ? std::nullopt : std::optional<QString>(answer.reply),
                                 date});
    }
    return match;
}

}  // namespace tallimar
