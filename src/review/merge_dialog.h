#pragma once

#include <QString>

#include "files/json.h"
#include "review/point_merge.h"

class QWidget;

namespace tallimar {

// The question when a point was changed here and, differently, by a colleague in the comment file:
// both versions side by side, and the record the user keeps: theirs, mine, or a text written from
// both. The dialog cannot be closed without an answer, so nothing is saved before there is one.
// colleague names who changed it there ("Anna Müller"; "someone else" when the file does not say).
Json ask_merge_conflict(QWidget* parent, const MergeConflict& conflict, const QString& colleague);

}  // namespace tallimar
