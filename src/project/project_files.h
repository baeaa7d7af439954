#pragma once

#include <QByteArray>
#include <QString>

#include "files/json.h"

namespace tallimar {

// The two files a project keeps in its folder.
inline constexpr char project_config_file_name[] = "project_config.json";
inline constexpr char spec_status_file_name[] = ".spec_status.json";

// A whole UTF-8 JSON file. Throws FileRefusal (files/checked_file.h) for a link, a special file or
// one over read_size_limit, tallimar::Error when it cannot be read and JsonError when it is
// malformed.
Json read_json_file(const QString& path);

// The text form of both project files: pure ASCII, everything else as \uXXXX escapes.
QByteArray project_file_text(const Json& value);

// Replaces folder/file_name atomically with value in the project file form; throws tallimar::Error
// (a FileRefusal for a link or special file there).
void write_project_file(const QString& folder, const QString& file_name, const Json& value);

// The name of the copy keep_backup_copy makes beside a file.
inline constexpr char backup_suffix[] = ".bak";

// Keeps the bytes of the file at path as path + ".bak" beside it, replacing an older copy, through
// the same atomic write as every other file; throws tallimar::Error.
void keep_backup_copy(const QString& path);

}  // namespace tallimar
