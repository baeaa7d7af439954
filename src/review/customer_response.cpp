#include "review/customer_response.h"

#include <QRegularExpression>

namespace tallimar {

QString response_header(const QString& file_name, int page_number, const QString& point_id) {
    return QStringLiteral("%1 - Page %2 - Point %3 :").arg(file_name, QString::number(page_number), point_id);
}

QString replace_response_header(const QString& response, const QString& from, const QString& to) {
    if (!response.startsWith(from)) return response;
    if (response.size() > from.size() && response[from.size()] != u'\n' && response[from.size()] != u'\r')
        return response;
    return to + response.mid(from.size());
}

QString customer_response(const QString& point_id, const QString& response) {
    const QString trimmed = response.trimmed();
    // The file name part is anything on the one line: a document may have been renamed since.
    const QRegularExpression header(QStringLiteral("^[^\\n\\r\\x{2028}\\x{2029}]* - Page \\d+ - Point %1 :$")
                                        .arg(QRegularExpression::escape(point_id)));
    return header.match(trimmed).hasMatch() ? QString() : trimmed;
}

}  // namespace tallimar
