/*
 * Translates between a point's kind and the text under its record's compliance key, with kind_text
 * as the one spelling that reading and writing share.
 */
#include "review/point_kind.h"

#include "review/comment_store.h"

namespace tallimar {

QString kind_text(PointKind kind) {
    switch (kind) {
        case PointKind::Comment:
            return QStringLiteral("Comment");
        case PointKind::Clarification:
            return QStringLiteral("Clarification");
        case PointKind::Deviation:
            return QStringLiteral("Deviation");
        case PointKind::Alternative:
            return QStringLiteral("Alternative");
    }
    // Reached only by a value outside the enum.
    return QString();
}

std::optional<PointKind> kind_named(const QString& text) {
    const QString wanted = text.trimmed();
    for (const PointKind kind : all_kinds)
        if (wanted.compare(kind_text(kind), Qt::CaseInsensitive) == 0) return kind;
    return std::nullopt;
}

PointKind point_kind(const Json& record) {
    return kind_named(CommentStore::text(record, compliance_key)).value_or(PointKind::Comment);
}

Json with_kind(Json record, PointKind kind) {
    // A record that already has the key gets "Comment" written over the old value; the key is not
    // removed.
    if (!record.is_object() || (kind == PointKind::Comment && !record.contains(compliance_key)))
        return record;
    record[compliance_key] = kind_text(kind).toStdString();
    return record;
}

}  // namespace tallimar
