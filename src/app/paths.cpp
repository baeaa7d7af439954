#include "app/paths.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace tallimar {

QString get_base_path() {
    // /proc/self/exe is the running executable even before a QCoreApplication exists.
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) return QString::fromStdString(exe.parent_path().string());
    return QFileInfo(QDir::currentPath()).absoluteFilePath();
}

QString get_resource_path(const QString& relative_path) {
    return QDir::toNativeSeparators(get_base_path() + QDir::separator() + relative_path);
}

}  // namespace tallimar
