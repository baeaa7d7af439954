#pragma once

#include <QDate>
#include <QString>
#include <optional>

#include "files/json.h"

namespace tallimar {

// Where a point stands with the customer. Kept in keys of its record that the comment file's other
// readers keep and ignore:
//   "status"          status_text of the status; a record without it is Open
//   "customer_reply"  the customer's own words on the point, as they came
//   "status_date"     the day the status or the reply came, "YYYY-MM-DD"
namespace status_key {
inline constexpr char status[] = "status";
inline constexpr char customer_reply[] = "customer_reply";
inline constexpr char date[] = "status_date";
}  // namespace status_key

enum class PointStatus { Open, Accepted, Rejected, Clarify, Closed };
inline constexpr PointStatus all_statuses[] = {PointStatus::Open, PointStatus::Accepted,
                                               PointStatus::Rejected, PointStatus::Clarify,
                                               PointStatus::Closed};

// "Open", "Accepted", "Rejected", "Clarify", "Closed".
QString status_text(PointStatus status);
// The status whose status_text the text is, in any case and with blanks around; nothing otherwise.
std::optional<PointStatus> status_named(const QString& text);
// The status a record holds: Open for a record without one, or with a value this program does not know.
PointStatus point_status(const Json& record);
QString customer_reply(const Json& record);
QDate status_date(const Json& record);  // null when there is none

class CommentStore;
// How the document's points stand: "14 points: 9 open, 3 accepted, 2 rejected" (the statuses no
// point has left out); "1 point: 1 open"; empty without points.
QString status_summary(const CommentStore& store, int page_count);

}  // namespace tallimar
