#pragma once

#include <QString>
#include <QStringList>

#include "files/json.h"
#include "revision/carry_over.h"
#include "revision/revision_changes.h"

class QWidget;

namespace tallimar {

struct CarryRun {
    CarryOver carried;
    RevisionChanges changes;
    QStringList unreadable;  // said to the user: pages of either revision whose text could not be read
};

// Reads both revisions on a thread of its own (with its own MuPDF context), carries the points of
// old_store over to the new revision and lists the changes, while a progress dialog offers
// "Cancel" (see run_export). Throws ExportCancelled when cancelled, with nothing kept, and
// tallimar::Error when a revision cannot be opened.
CarryRun run_carry_over(QWidget* parent, const QString& old_path, const Json& old_store,
                        const QString& new_path);
// Only the changes, for a document opened again later.
RevisionChanges run_comparison(QWidget* parent, const QString& old_path, const QString& new_path);

}  // namespace tallimar
