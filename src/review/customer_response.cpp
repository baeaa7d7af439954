/*
 * Writes the header line of a response, swaps it for a new one and strips it from what the
 * customer reads. Swapping needs the exact old header, while stripping accepts any file name and
 * page number but only the given point id.
 */
#include "review/customer_response.h"

#include <QRegularExpression>

namespace tallimar {

QString response_header(const QString& file_name, int page_number, const QString& point_id) {
    return QStringLiteral("%1 - Page %2 - Point %3 :").arg(file_name, QString::number(page_number), point_id);
}

QString replace_response_header(const QString& response, const QString& from, const QString& to) {
    if (!response.startsWith(from)) return response;
    // Text going on in the header's own line, such as "… :yes", means the user changed it.
    if (response.size() > from.size() && response[from.size()] != u'\n' && response[from.size()] != u'\r')
        return response;
    return to + response.mid(from.size());
}

namespace {

// Unescaped, the dot of "1.2" would also match "1x2".
bool is_response_header(const QString& point_id, const QString& line) {
    // The file name part is anything on the one line: a document may have been renamed since.
    const QRegularExpression header(QStringLiteral("^[^\\n\\r\\x{2028}\\x{2029}]* - Page \\d+ - Point %1 :$")
                                        .arg(QRegularExpression::escape(point_id)));
    return header.match(line).hasMatch();
}

}  // namespace

QString customer_response(const QString& point_id, const QString& response) {
    const QString trimmed = response.trimmed();
    return is_response_header(point_id, trimmed) ? QString() : trimmed;
}

QString customer_response_text(const QString& point_id, const QString& response) {
    const QString trimmed = customer_response(point_id, response);
    const qsizetype end = trimmed.indexOf(u'\n');
    // Trimming drops the "\r" of a "\r\n" line end, which the pattern would not match.
    if (end < 0 || !is_response_header(point_id, trimmed.left(end).trimmed())) return trimmed;
    return trimmed.mid(end + 1).trimmed();
}

}  // namespace tallimar
