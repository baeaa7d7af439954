#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QMenu;

namespace tallimar {

// The documents opened last, newest first, kept between runs.
constexpr int recent_files_limit = 10;

// list with path put first: an earlier entry of the same path goes, and no more than
// recent_files_limit are kept.
QStringList with_recent_file(QStringList list, const QString& path);

QStringList recent_files();
// Notes an opened document (an absolute path) at the top of the list.
void remember_recent_file(const QString& path);
void clear_recent_files();

// Fills menu afresh: one entry per recent file (greyed out when the file is gone), then "Clear
// list". Choosing an entry calls open with its path.
void fill_recent_files_menu(QMenu* menu, const std::function<void(const QString&)>& open);

}  // namespace tallimar
