#include "project/project_files.h"

#include <QDir>

#include "base/error.h"
#include "files/atomic_file.h"
#include "files/checked_file.h"
#include "files/json_text.h"

namespace tallimar {

Json read_json_file(const QString& path) {
    const QByteArray bytes = read_regular_file(path);
    return read_json_text(std::string_view(bytes.constData(), size_t(bytes.size())));
}

QByteArray project_file_text(const Json& value) {
    const std::string text = write_json_text(value, JsonEscaping::AsciiOnly);
    return QByteArray(text.data(), qsizetype(text.size()));
}

void write_project_file(const QString& folder, const QString& file_name, const Json& value) {
    write_file_atomically(QDir(folder).filePath(file_name), project_file_text(value));
}

void keep_backup_copy(const QString& path) {
    // A link or a special file is neither read nor replaced; a regular file of any sensible size
    // is copied, even one too large to be a record.
    refuse_unsafe_target(path);
    constexpr qint64 backup_read_limit = qint64(1) << 30;
    write_file_atomically(path + QLatin1String(backup_suffix), read_regular_file(path, backup_read_limit));
}

}  // namespace tallimar
