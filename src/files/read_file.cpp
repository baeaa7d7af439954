/*
 * Loads a file in one piece, turning a failed open or read into an exception.
 */
#include "files/read_file.h"

#include <QFile>

#include "base/error.h"

namespace tallimar {

QByteArray read_whole_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QString("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    QByteArray bytes = file.readAll();
    // readAll() reports no failure itself, so without this check partial bytes would pass as the
    // whole file.
    if (file.error() != QFileDevice::NoError)
        throw Error(QString("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    return bytes;
}

}  // namespace tallimar
