/*
 * Logs a failure before showing it, so the record already exists while the critical box waits for
 * the user.
 */
#include "reports/report_messages.h"

#include <QMessageBox>

#include "base/debug_log.h"

namespace tallimar {

void show_report_failure(QWidget* parent, const QString& title, const QString& lead, const QString& reason) {
    QString record = lead + reason;
    record.replace(u'\n', u' ');  // one line per log record
    DebugLog::write(LogLevel::Error, record);
    QMessageBox::critical(parent, title, lead + reason);
}

}  // namespace tallimar
