#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <filesystem>

namespace tallimar::test {

// Makes the link a table row names inside folder: "name>target" a symbolic link (target as written,
// relative to the link), "name=target" a hard link; an empty text makes none.
inline void make_link(const QDir& folder, const QString& link) {
    namespace fs = std::filesystem;
    if (link.contains('>')) {
        const QStringList parts = link.split('>');
        fs::create_symlink(parts[1].toStdString(), folder.filePath(parts[0]).toStdString());
    } else if (link.contains('=')) {
        const QStringList parts = link.split('=');
        fs::create_hard_link(folder.filePath(parts[1]).toStdString(),
                             folder.filePath(parts[0]).toStdString());
    }
}

}  // namespace tallimar::test
