#pragma once

#include <QDateTime>
#include <QString>

#include "files/json.h"

namespace tallimar {

// Who made a point and who changed it last, and when. Kept in keys of its record that the comment
// file's other readers keep and ignore:
//   "created_by"  the reviewer who placed the point, by the user's own name (see reviewer_name.h)
//   "created_at"  when, in UTC: "2026-12-17T09:12:03Z"
//   "edited_by"   the reviewer who last changed its texts, position or status
//   "edited_at"   when, in the same form
// A record from before has none of them: nobody is named and no time is known.
namespace author_key {
inline constexpr char created_by[] = "created_by";
inline constexpr char created_at[] = "created_at";
inline constexpr char edited_by[] = "edited_by";
inline constexpr char edited_at[] = "edited_at";
}  // namespace author_key

// The keys' time form, in UTC to the second; sorting the texts sorts the times.
QString author_time_text(const QDateTime& time);

// A new point: made, and last edited, by who at time. An empty who names nobody (the keys are left out).
void stamp_created(Json& record, const QString& who, const QDateTime& time);
// A changed point: last edited by who at time, or a second after its last change when that was not
// earlier; the keys that a record lacked are appended at its end.
void stamp_edited(Json& record, const QString& who, const QDateTime& time);

// The keys' texts; empty where a record has none (or holds something else there).
QString created_by(const Json& record);
QString edited_by(const Json& record);
QString created_at(const Json& record);
QString edited_at(const Json& record);

// Who wrote a point, for a list or a table: "Anna", "Anna, edited by Bert" when someone else changed
// it last, "Bert" for a point whose maker is not known; empty when nobody is named.
QString reviewer_text(const QString& created_by, const QString& edited_by);
// The same with the times, in this computer's time zone: "Made by Anna on 2026-12-17 10:12; changed by
// Bert on 2026-12-18 08:03".
QString authorship_text(const QString& created_by, const QString& created_at, const QString& edited_by,
                        const QString& edited_at);

}  // namespace tallimar
