#include "files/atomic_file.h"

#include <QSaveFile>

#include "base/error.h"

namespace tallimar {

namespace {

[[noreturn]] void fail(QSaveFile& file, const QString& path, const char* what) {
    const QString reason = file.errorString();
    file.cancelWriting();
    throw Error(QStringLiteral("Could not %1 %2: %3").arg(QLatin1String(what), path, reason).toStdString());
}

}  // namespace

void write_file_atomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) fail(file, path, "open for writing");
    // commit() alone can report success after a short write on a full disk, so every step is
    // checked before the rename is allowed to happen.
    if (file.write(bytes) != bytes.size()) fail(file, path, "write");
    if (!file.flush()) fail(file, path, "write");
    if (file.error() != QFileDevice::NoError) fail(file, path, "write");
    if (!file.commit()) {
        throw Error(QStringLiteral("Could not replace %1: %2").arg(path, file.errorString()).toStdString());
    }
}

}  // namespace tallimar
