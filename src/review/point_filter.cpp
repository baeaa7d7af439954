/*
 * Decides whether a point passes a typed filter and cuts texts to one line for listings; needle
 * and point text both go through fold_for_matching, as they only compare when folded alike.
 */
#include "review/point_filter.h"

namespace tallimar {

QString fold_for_matching(const QString& text) {
    // Decomposition splits "ä" into "a" and a separate mark that the loop can drop.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        folded += c;
    }
    return folded.toCaseFolded();
}

bool point_matches(const DocumentPoint& point, const QString& filter) {
    const QString needle = fold_for_matching(filter.trimmed());
    if (needle.isEmpty()) return true;
    for (const QString* text : {&point.id, &point.internal, &point.response})
        if (fold_for_matching(*text).contains(needle)) return true;
    return false;
}

QString first_line(const QString& text) {
    // Trimming before the search skips leading blank lines, which would otherwise give an empty
    // result.
    const QString trimmed = text.trimmed();
    const qsizetype end = trimmed.indexOf(QLatin1Char('\n'));
    return (end < 0 ? trimmed : trimmed.left(end)).trimmed();
}

}  // namespace tallimar
