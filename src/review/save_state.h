#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

namespace tallimar {

// Where the open document's points stand with respect to their comment file, as the window shows
// it: a line in the status bar while all is well, a warning bar above the pages while it is not.
struct SaveState {
    enum class Kind {
        None,            // no document, or nothing read or written yet
        Loaded,          // the points are those of file, read at `at`
        Saved,           // all points were written to file at `at`
        WriteFailed,     // the last save to file failed, or file is a link or special file: why
        Refused,         // file holds content the points were never loaded from: why
        ChangedOutside,  // another program changed file after it was last read or written here
        Missing,         // file, read or written here, was deleted or moved away
        OtherFiles,      // file does not exist, but the document's points are in `others`
        Waiting,         // the save waits for another program's save of file to end: why
    };
    SaveState() = default;
    SaveState(Kind kind, QString file, QString why, QTime at, QStringList others = {})
        : kind(kind), file(std::move(file)), why(std::move(why)), at(at), others(std::move(others)) {}

    Kind kind = Kind::None;
    QString file;  // the comment file's path
    QString why;
    QTime at;
    // OtherFiles: the comment files of the document under other references, or the one it left
    // under an earlier name, which `why` then tells of.
    QStringList others;

    // Whether the points may not be on disk and the warning bar must stand.
    bool needs_warning() const {
        return kind == Kind::WriteFailed || kind == Kind::Refused || kind == Kind::ChangedOutside ||
               kind == Kind::Missing || kind == Kind::OtherFiles || kind == Kind::Waiting;
    }
};

// The status bar's line: "All points saved to Spec A_P-17.json at 14:03:52" and the like.
QString save_status_text(const SaveState& state);
// The warning bar's line: "Points are not being saved: {why}", or the note of an outside change.
QString save_warning_text(const SaveState& state);

}  // namespace tallimar
