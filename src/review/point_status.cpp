/*
 * Translates between a point's status and the word its record holds, and counts the statuses over
 * a document. One set of words serves both directions: status_named compares against what
 * status_text returns, so changing a word there also changes which stored records are recognised,
 * and the rest read as Open.
 */
#include "review/point_status.h"

#include <QStringList>
#include <iterator>

#include "review/document_points.h"

namespace tallimar {

QString status_text(PointStatus status) {
    switch (status) {
        case PointStatus::Open:
            return QStringLiteral("Open");
        case PointStatus::Accepted:
            return QStringLiteral("Accepted");
        case PointStatus::Rejected:
            return QStringLiteral("Rejected");
        case PointStatus::Clarify:
            return QStringLiteral("Clarify");
        case PointStatus::Closed:
            return QStringLiteral("Closed");
    }
    return QString();
}

std::optional<PointStatus> status_named(const QString& text) {
    const QString wanted = text.trimmed();
    for (const PointStatus status : all_statuses)
        if (wanted.compare(status_text(status), Qt::CaseInsensitive) == 0) return status;
    return std::nullopt;
}

PointStatus point_status(const Json& record) {
    return status_named(CommentStore::text(record, status_key::status)).value_or(PointStatus::Open);
}

QString customer_reply(const Json& record) { return CommentStore::text(record, status_key::customer_reply); }

QString status_summary(const CommentStore& store, int page_count) {
    // Indexed by the enum's integer value, so all_statuses must list each enumerator and the
    // enumerators must count up from zero without gaps.
    int counts[std::size(all_statuses)] = {};
    int total = 0;
    for (const PagePoints& page : document_points(store, page_count))
        for (const DocumentPoint& point : page.points) {
            ++counts[int(point.status)];
            ++total;
        }
    if (total == 0) return QString();
    QStringList parts;
    // Goes by the order of all_statuses, not by size, so the parts keep their order as the counts
    // change.
    for (const PointStatus status : all_statuses)
        if (counts[int(status)] > 0)
            parts << QStringLiteral("%1 %2").arg(counts[int(status)]).arg(status_text(status).toLower());
    return QStringLiteral("%1 %2: %3")
        .arg(total)
        .arg(total == 1 ? "point" : "points", parts.join(QStringLiteral(", ")));
}

// A text that is no ISO date gives a null QDate, so test isValid before showing it.
QDate status_date(const Json& record) {
    return QDate::fromString(CommentStore::text(record, status_key::date), Qt::ISODate);
}

}  // namespace tallimar
