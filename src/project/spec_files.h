#pragma once

#include <QString>
#include <QStringList>

#include "files/json.h"

namespace tallimar {

// A specification file's name ends in ".pdf", ".docx" or ".txt", compared case-sensitively.
bool is_spec_file_name(const QString& name);

// The specification files of folder (sub-folders with such names included) in the order the file
// system lists them; empty when the folder cannot be listed.
QStringList list_spec_files(const QString& folder);

// The review-status object of folder's status file. A missing file, or one that cannot be read or
// is not a JSON object, gives an empty status: the marks are rewritten whole at the next save, so
// a damaged file must not keep the setup dialog from opening. A file that is refused (a link, a
// special file, one too large: files/checked_file.h) leaves why in *refusal when given.
Json read_spec_status(const QString& folder, QString* refusal = nullptr);

// Whether status marks name as reviewed: the name's value is true, or any other value except
// false, null, a zero number, empty text, an empty array or an empty object.
bool marks_reviewed(const Json& status, const QString& name);

}  // namespace tallimar
