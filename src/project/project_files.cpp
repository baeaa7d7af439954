#include "project/project_files.h"

#include <QDir>
#include <QFile>

#include "base/error.h"
#include "files/atomic_file.h"
#include "files/json_text.h"

namespace tallimar {

Json read_json_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QString("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QString("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    return read_json_text(std::string_view(bytes.constData(), size_t(bytes.size())));
}

QByteArray project_file_text(const Json& value) {
    const std::string text = write_json_text(value, JsonEscaping::AsciiOnly);
    return QByteArray(text.data(), qsizetype(text.size()));
}

void write_project_file(const QString& folder, const QString& file_name, const Json& value) {
    write_file_atomically(QDir(folder).filePath(file_name), project_file_text(value));
}

}  // namespace tallimar
