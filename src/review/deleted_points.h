#pragma once

#include <QString>
#include <string>
#include <unordered_map>

namespace tallimar {

// The points that a window deleted from a comment file, kept beside it in
// "{folder}/.{comment file name}.deleted" so that a point missing from the file is taken for a
// deletion only when someone's save deleted it. A file restored from a backup, or a sync client's
// older copy, lacks points too, but without such a record: those points are kept.
//
// The file is one JSON object, point key -> {"page": page key, "id": its id then, "by": who deleted
// it, "at": when, in UTC}. Older programs neither read nor write it; the comment file stays as it is.
struct DeletedPoint {
    std::string page_key;
    std::string id;
    QString by;
    QString at;
};
using DeletedPoints = std::unordered_map<std::string, DeletedPoint>;

QString deleted_points_path(const QString& comment_file);

// What the record beside comment_file holds; empty when there is none. Throws tallimar::Error (a
// FileRefusal for a link, a special file or one far too large) when one is there but cannot be
// read; a record that is no JSON object of such entries counts as empty, since a record lost makes
// points be kept, never deleted.
DeletedPoints read_deleted_points(const QString& comment_file);

// Writes the record atomically; throws tallimar::Error. An empty record removes the file.
void write_deleted_points(const QString& comment_file, const DeletedPoints& points);

}  // namespace tallimar
