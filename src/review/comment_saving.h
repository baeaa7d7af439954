#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "files/json.h"
#include "review/comment_file.h"
#include "review/point_merge.h"

namespace tallimar {

class ReviewSession;

// The one way the points reach their comment file. Every write goes through save_points: the
// automatic save, "Save Comments" and "Save As…" onto the document's own or a remembered file,
// imports, statuses, carry-over and merges. It takes the save lock (and writes nothing without it),
// refuses a file whose content the store has not seen, merges what colleagues saved meanwhile,
// honours read-only, records this window's deletions beside the file, and says what happened as an
// outcome; the window only turns the outcome into a bar or a question.

enum class SaveMode {
    Automatic,  // refuses a file the store did not read or write, and does not make a gone one again
    MakeAgain,  // the user asked to save here: a gone file is made again; others' files are refused
    Replace,    // the user chose to replace what is there
};

struct SaveRequest {
    QString path;
    SaveMode mode = SaveMode::Automatic;
    bool read_only = false;
    // The comment file was not there when the document opened: a file that appeared since holds
    // only what colleagues saved, merged against no points.
    bool started_without_file = false;
    int page_count = 0;
    QString document_file_name;  // in the response headers a renumbering follows
    QString reviewer;            // who this window's changes and deletions are by
    QString shown_from;          // the folder that messages name files relative to
};

struct SaveOutcome {
    enum class Kind {
        Saved,       // the points are in the file (written, or the file held them already)
        ReadOnly,    // nothing written: the window only reads
        Busy,        // another program holds the save lock: nothing written, try again shortly
        Unreadable,  // the changed file cannot be read yet (another computer replacing it): again shortly
        Refused,     // the file is not one this store may replace: refusal says why
        Failed,      // the write failed: message says why
    };
    Kind kind = Kind::Saved;
    std::optional<Refusal> refusal;
    QString message;
    // Said to the user after a merge: what came in, what was renumbered, deleted or kept.
    QString note;
    bool merged = false;
};

// Asked for each point changed differently here and in the file; returns the record to keep.
// colleague names who changed it there. Called without the save lock held.
using ConflictResolver = std::function<Json(const MergeConflict& conflict, const QString& colleague)>;

// Saves the session's points to request.path as described above. Never throws.
SaveOutcome save_points(ReviewSession& session, const SaveRequest& request, const ConflictResolver& resolve);

// What the bar says of a merge, given the file name and this window's reviewer.
QString merge_note(const MergeOutcome& outcome, const Json& base, const Json& theirs,
                   const QString& file_name, const QString& reviewer);

}  // namespace tallimar
