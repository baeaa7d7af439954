#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace tallimar {

// Shows why a report or export failed in a critical box ("{lead}{reason}") and keeps the same as an
// error record in the debug log.
void show_report_failure(QWidget* parent, const QString& title, const QString& lead, const QString& reason);

}  // namespace tallimar
