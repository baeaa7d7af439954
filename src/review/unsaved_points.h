#pragma once

#include <QString>
#include <QStringList>

#include "files/json.h"

namespace tallimar {

// How the points shown differ from what their comment file holds.
struct UnsavedPoints {
    QStringList not_on_disk;   // ids of points the file lacks or holds otherwise, in store order
    QStringList only_on_disk;  // ids the file holds that are not shown here (deleted here, or added there)
    bool empty() const { return not_on_disk.isEmpty() && only_on_disk.isEmpty(); }
};

// Compares two comment-file objects point by point (page key and id); a value that is no object
// holds no points.
UnsavedPoints unsaved_points(const Json& shown, const Json& on_disk);

// The closing question's text: "2 points (3.1, 5.2) are not saved to SPEC_TR-1.json." and, for
// points only the file holds, "SPEC_TR-1.json holds 1 point that is not shown here (4.1)."
QString unsaved_points_text(const UnsavedPoints& points, const QString& file_name);

}  // namespace tallimar
