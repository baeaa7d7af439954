#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace tallimar {

// Shows why a report or export failed in a critical box ("{lead}{reason}") and keeps the same as an
// error record in the debug log.
void show_report_failure(QWidget* parent, const QString& title, const QString& lead, const QString& reason);

// Starts the desktop's default application for the file and returns at once: the window never
// waits for the opener, which may stay until the viewer it starts is closed. Returns the description
// of a failure to start it, empty on success. No shell is involved: the path is the opener's one
// argument, made absolute so that it can never read as an option.
QString open_with_default_application(const QString& path);

}  // namespace tallimar
