#include "app/paths.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace tallimar {

namespace {

constexpr char manual_name[] = "manual_E.md";

// The installed tree's data folder, as seen from the program folder (bin/ beside share/).
QString installed_data_path() { return QDir::cleanPath(get_base_path() + "/../share/tallimar"); }

}  // namespace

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

bool is_installed_layout() { return QFileInfo(installed_data_path()).isDir(); }

QString get_manual_path() {
    const QString beside = get_resource_path(manual_name);
    if (QFileInfo::exists(beside)) return beside;
    const QString installed = QDir::toNativeSeparators(installed_data_path() + "/" + manual_name);
    if (QFileInfo::exists(installed)) return installed;
    return beside;
}

}  // namespace tallimar
