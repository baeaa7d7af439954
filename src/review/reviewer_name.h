#pragma once

#include <QString>

namespace tallimar {

// Who this user is on the points they make or change, on the lock that tells colleagues the
// document is open, and on the comments they export: a name of the user's own, kept in the user's
// settings. The project's "Reviewed by" is the project's record (who answers for the review, often
// a whole team) and never stands for the person at the keyboard.

// The full name in a passwd entry's GECOS field: its first part, up to the first comma, trimmed.
QString name_from_gecos(const QString& gecos);
// The account's full name where the system keeps one (the GECOS field on Unix systems), else the
// account name.
QString account_full_name();

// The user's own name: as last set, else the account's full name.
QString own_reviewer_name();
// Keeps name, trimmed, as the user's own name. A blank name is refused: false, and the name stays
// what it was.
bool set_own_reviewer_name(const QString& name);

// The status bar's text: "Reviewer: Anna Berg".
QString reviewer_status_text(const QString& name);

}  // namespace tallimar
