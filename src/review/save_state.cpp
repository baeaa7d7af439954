/*
 * Turns a SaveState into the two lines a window can show, one for the status bar and one for the
 * warning bar. Both functions depend on nothing but the state passed in, so they can be called in
 * any order. The kinds that get a warning text here are the ones needs_warning() accepts, so a new
 * kind has to be placed in both switches and in that test together.
 */
#include "review/save_state.h"

#include <QFileInfo>

namespace tallimar {

namespace {

// An invalid time gives an empty string, so Loaded and Saved need `at` set.
QString clock(const QTime& at) { return at.toString(QStringLiteral("HH:mm:ss")); }

}  // namespace

QString save_status_text(const SaveState& state) {
    const QString name = QFileInfo(state.file).fileName();
    switch (state.kind) {
        case SaveState::Kind::Loaded:
            // Both values go into one arg call: a file name that itself contains "%2" is not
            // filled in with the time.
            return QStringLiteral("Points loaded from %1 at %2").arg(name, clock(state.at));
        case SaveState::Kind::Saved:
            return QStringLiteral("All points saved to %1 at %2").arg(name, clock(state.at));
        case SaveState::Kind::WriteFailed:
        case SaveState::Kind::Refused:
        case SaveState::Kind::ChangedOutside:
        case SaveState::Kind::Missing:
            // The reason is left to save_warning_text.
            return QStringLiteral("Points are not saved");
        case SaveState::Kind::OtherFiles:
            return QStringLiteral("Points are not saved until a comment file is chosen");
        case SaveState::Kind::Waiting:
            return QStringLiteral("Points are waiting to be saved");
        case SaveState::Kind::None:
            break;
    }
    return QString();
}

QString save_warning_text(const SaveState& state) {
    switch (state.kind) {
        case SaveState::Kind::WriteFailed:
        case SaveState::Kind::Refused:
            return QStringLiteral("Points are not being saved: %1").arg(state.why);
        case SaveState::Kind::Waiting:
            return QStringLiteral("Points are not saved yet: %1").arg(state.why);
        case SaveState::Kind::ChangedOutside:
            return QStringLiteral("The comment file was changed outside Tallimar");
        case SaveState::Kind::Missing:
            return QStringLiteral("The comment file was deleted or moved");
        case SaveState::Kind::OtherFiles:
            // Said of a file the document left under an earlier name.
            if (!state.why.isEmpty()) return state.why;
            // With file "/d/A.json" and others B.json and C.json it ends "no comment file A.json
            // yet, but this document has points in B.json, C.json".
            return QStringLiteral("There is no comment file %1 yet, but this document has points in %2")
                .arg(QFileInfo(state.file).fileName(), state.others.join(QStringLiteral(", ")));
        case SaveState::Kind::None:
        case SaveState::Kind::Loaded:
        case SaveState::Kind::Saved:
            break;
    }
    return QString();
}

}  // namespace tallimar
