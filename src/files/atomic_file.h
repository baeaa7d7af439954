#pragma once

#include <QByteArray>
#include <QString>

namespace tallimar {

// Replaces the file at path with bytes through a temporary file in the same folder and an atomic
// rename, so a crash or a full disk never leaves a truncated file behind. Throws tallimar::Error with
// the system's description of the failure; the old file is then untouched.
void write_file_atomically(const QString& path, const QByteArray& bytes);

}  // namespace tallimar
