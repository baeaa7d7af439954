#pragma once

#include <QString>
#include <optional>

#include "files/json.h"

namespace tallimar {

// What a point says of the clause it stands on, for the bidder's compliance statement. Kept in the
// extra key "compliance" of its record, which the comment file's other readers keep and ignore; a
// record without it (or with a value this program does not know) is a Comment.
inline constexpr char compliance_key[] = "compliance";

// In the order of their weight: a clause's compliance is its strongest kind.
enum class PointKind { Comment, Clarification, Alternative, Deviation };
inline constexpr PointKind all_kinds[] = {PointKind::Comment, PointKind::Clarification, PointKind::Deviation,
                                          PointKind::Alternative};

// "Comment", "Clarification", "Deviation", "Alternative": the values of the key, and what the window
// and the matrices show.
QString kind_text(PointKind kind);
// The kind whose kind_text the text is, in any case and with blanks around; nothing otherwise.
std::optional<PointKind> kind_named(const QString& text);
PointKind point_kind(const Json& record);
// The record with the kind; a Comment on a record without the key leaves it without one, and a
// record that is no object is left as it is.
Json with_kind(Json record, PointKind kind);

}  // namespace tallimar
