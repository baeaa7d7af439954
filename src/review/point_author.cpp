#include "review/point_author.h"

#include "review/comment_store.h"

#include <QStringList>

namespace tallimar {

QString author_time_text(const QDateTime& time) {
    // The conversion has to come first because the Z is only a literal here: 10:12:03 in a UTC+1
    // zone is written as 09:12:03Z.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

void stamp_created(Json& record, const QString& who, const QDateTime& time) {
    if (who.isEmpty() || !record.is_object()) return;
    record[author_key::created_by] = who.toStdString();
    record[author_key::created_at] = author_time_text(time).toStdString();
    stamp_edited(record, who, time);
}

void stamp_edited(Json& record, const QString& who, const QDateTime& time) {
    if (who.isEmpty() || !record.is_object()) return;
    // Each change of a point is later than the one before it, also within one second: a state of a
    // point never comes back the same (an undo and a redo in one second would), so that a state
    // seen before can only be an older copy, and the times order a point's states.
    QDateTime at = time.toUTC();
    const QDateTime before = QDateTime::fromString(edited_at(record), Qt::ISODate);
    if (before.isValid() && before.toSecsSinceEpoch() >= at.toSecsSinceEpoch()) at = before.addSecs(1);
    record[author_key::edited_by] = who.toStdString();
    record[author_key::edited_at] = author_time_text(at).toStdString();
}

QString reviewer_text(const QString& created_by, const QString& edited_by) {
    if (created_by.isEmpty()) return edited_by;
    if (edited_by.isEmpty() || edited_by == created_by) return created_by;
    return QStringLiteral("%1, edited by %2").arg(created_by, edited_by);
}

namespace {

// A key's time as this computer shows it, or the text as it stands when it is no time.
QString local_time(const QString& text) {
    // The final Z makes the parsed time UTC, which toLocalTime then shifts: 09:12:03Z shows as
    // 10:12 at UTC+1.
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : text;
}

QString by_on(const QString& what, const QString& who, const QString& when) {
    QString text = what + QStringLiteral(" by ") + who;
    if (!when.isEmpty()) text += QStringLiteral(" on ") + local_time(when);
    return text;
}

}  // namespace

QString authorship_text(const QString& created_by, const QString& created_at, const QString& edited_by,
                        const QString& edited_at) {
    // With Anna as maker and editor at equal times only "Made by Anna" remains; a later edited_at
    // adds "; changed by Anna". Without a maker the single part starts with a capital: "Changed by
    // Bert".
    QStringList parts;
    if (!created_by.isEmpty()) parts << by_on(QStringLiteral("Made"), created_by, created_at);
    // A point changed by nobody but its maker after it was made says when it was changed last.
    if (!edited_by.isEmpty() && (edited_by != created_by || edited_at != created_at))
        parts << by_on(parts.isEmpty() ? QStringLiteral("Changed") : QStringLiteral("changed"), edited_by,
                       edited_at);
    return parts.join(QStringLiteral("; "));
}

QString created_by(const Json& record) { return CommentStore::text(record, author_key::created_by); }
QString edited_by(const Json& record) { return CommentStore::text(record, author_key::edited_by); }
QString created_at(const Json& record) { return CommentStore::text(record, author_key::created_at); }
QString edited_at(const Json& record) { return CommentStore::text(record, author_key::edited_at); }

}  // namespace tallimar
