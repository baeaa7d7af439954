#include "project/project_folder.h"

#include <QDir>
#include <QFileInfo>

#include "files/json_text.h"
#include "project/project_files.h"

namespace tallimar {

QString project_folder_of(const QString& document_path) {
    const QString folder = QFileInfo(document_path).absolutePath();
    // A regular file only: a pipe or a device of that name is no record and must not be read.
    return QFileInfo(QDir(folder).filePath(project_config_file_name)).isFile() ? folder : QString();
}

bool same_folder(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    const QString real_a = QFileInfo(a).canonicalFilePath();
    const QString real_b = QFileInfo(b).canonicalFilePath();
    if (!real_a.isEmpty() && !real_b.isEmpty()) return real_a == real_b;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

ProjectRecord read_project_record(const QString& folder) {
    const QString path = QDir(folder).filePath(project_config_file_name);
    ProjectRecord record;
    try {
        Json config = read_json_file(path);
        if (const QString fault = ProjectInfo::record_fault(config); !fault.isEmpty()) {
            record.fault = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), fault);
            return record;
        }
        record.info = ProjectInfo(std::move(config));
    } catch (const JsonError& error) {
        record.fault = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                                    QString::fromStdString(error.plain()));
    } catch (const std::exception& error) {
        record.fault = QString::fromUtf8(error.what());
    }
    return record;
}

QString project_status_text(const QString& folder, const ProjectInfo& info) {
    if (folder.isEmpty()) return QString();
    QString name = info.field(key_project_name).trimmed();
    if (name.isEmpty()) name = QFileInfo(folder).fileName();
    const QString reference = info.field(key_internal_ref).trimmed();
    return reference.isEmpty() ? QStringLiteral("Project: %1").arg(name)
                               : QStringLiteral("Project: %1 · %2").arg(name, reference);
}

}  // namespace tallimar
