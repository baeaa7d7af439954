#include "review/point_author.h"

namespace tallimar {

namespace {

QString text_of(const Json& record, const char* key) {
    if (!record.is_object()) return QString();
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace

QString author_time_text(const QDateTime& time) {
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
    record[author_key::edited_by] = who.toStdString();
    record[author_key::edited_at] = author_time_text(time).toStdString();
}

QString created_by(const Json& record) { return text_of(record, author_key::created_by); }
QString edited_by(const Json& record) { return text_of(record, author_key::edited_by); }
QString created_at(const Json& record) { return text_of(record, author_key::created_at); }
QString edited_at(const Json& record) { return text_of(record, author_key::edited_at); }

}  // namespace tallimar
