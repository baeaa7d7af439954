#pragma once

#include <QString>

namespace tallimar {

inline const QString version = QStringLiteral("E 2.02");

// The folder of the running executable, computed afresh at each call (not the working folder).
QString get_base_path();

// relative_path joined to the program folder; whether the file exists is not tested.
QString get_resource_path(const QString& relative_path);

// Whether the program runs from an installed tree (its folder's ../share/tallimar exists), where
// the program folder is a system folder that takes no files of ours.
bool is_installed_layout();

// The manual: beside the executable when it is there (a build or portable folder), otherwise in
// the installed tree's share/tallimar; when neither has it, the path beside the executable.
QString get_manual_path();

}  // namespace tallimar
