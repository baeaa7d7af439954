#include "project/project_folder.h"

#include <QDir>
#include <QFileInfo>

#include "files/checked_file.h"
#include "files/json_text.h"
#include "project/project_files.h"

namespace tallimar {

QString project_folder_of(const QString& document_path) {
    const QString folder = QFileInfo(document_path).absolutePath();
    // A pipe or a device of that name is no record and must not be read. A link of that name makes
    // the folder a project whose record is refused, so that the user hears why.
    const QFileInfo record(QDir(folder).filePath(project_config_file_name));
    return record.isFile() || record.isSymLink() ? folder : QString();
}

bool same_folder(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    const QString real_a = QFileInfo(a).canonicalFilePath();
    const QString real_b = QFileInfo(b).canonicalFilePath();
    if (!real_a.isEmpty() && !real_b.isEmpty()) return real_a == real_b;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

namespace {

QString fault_at(const QString& path, std::string_view text, std::size_t offset, const QString& what) {
    const QString shown = QDir::toNativeSeparators(path);
    if (offset == std::string_view::npos) return QStringLiteral("%1\n%2").arg(shown, what);
    const TextPlace place = place_in_text(text, offset);
    return QStringLiteral("%1\nline %2, column %3: %4")
        .arg(shown)
        .arg(place.line)
        .arg(place.column)
        .arg(what);
}

}  // namespace

ProjectRecord read_project_record(const QString& folder) {
    const QString path = QDir(folder).filePath(project_config_file_name);
    ProjectRecord record;
    QByteArray bytes;
    try {
        bytes = read_regular_file(path);
    } catch (const std::exception& error) {
        record.fault = error_text_in(error, folder);
        return record;
    }
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    Json config;
    try {
        config = read_json_text(text);
    } catch (const JsonError& error) {
        record.fault = fault_at(path, text, error.offset(), QString::fromStdString(error.plain()));
        return record;
    }
    if (!config.is_object()) {
        record.fault = fault_at(path, text, text.find_first_not_of(" \t\r\n"),
                                QStringLiteral("the record is not a JSON object"));
        return record;
    }
    // Every reader relies on texts: a value of another kind is left out, and named.
    Json texts = Json::object();
    for (const auto& [key, value] : config.items()) {
        if (value.is_string()) {
            texts[key] = value;
        } else if (record.fault.isEmpty()) {
            record.fault = fault_at(
                path, text, member_value_offset(text, key),
                QStringLiteral("the value of \"%1\" is not a text").arg(QString::fromStdString(key)));
        }
    }
    record.info = ProjectInfo(std::move(texts));
    return record;
}

QString project_record_fault(const QString& folder) {
    // No folder is no project, not the working directory; a folder of that name fails in the write
    // itself, with its own reason. A link or a special file is a record that cannot be read.
    if (folder.isEmpty()) return QString();
    const QFileInfo file(QDir(folder).filePath(project_config_file_name));
    if (!file.isSymLink() && (!file.exists() || file.isDir())) return QString();
    return read_project_record(folder).fault;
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
