#pragma once

#include <QString>

namespace tallimar {

inline const QString version = QStringLiteral("E 2.02");

// The folder of the running executable, computed afresh at each call (not the working folder).
QString get_base_path();

// relative_path joined to the program folder; whether the file exists is not tested.
QString get_resource_path(const QString& relative_path);

}  // namespace tallimar
