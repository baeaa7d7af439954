#pragma once

#include <QByteArray>
#include <QString>

namespace tallimar {

// The whole content of the file at path; throws tallimar::Error with the system's reason.
QByteArray read_whole_file(const QString& path);

}  // namespace tallimar
