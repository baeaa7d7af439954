#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "files/json.h"
#include "review/point_status.h"

namespace tallimar {

// A point's exchange with the customer over the rounds of a tender, oldest first, kept in the extra
// key "thread" of its record (an array that other readers keep and ignore):
//   {"round": 1, "kind": "reply",    "status": "Accepted", "text": "…", "by": "customer", "at": "…"}
//   {"round": 2, "kind": "response", "text": "…", "by": "Anna Berg", "at": "…"}
//   {"round": 1, "kind": "reopened", "status": "Accepted", "text": "text changed in Spec B.pdf", "at": "…"}
// A reply is the customer's answer of its round; a response is ours as changed after that answer
// (the latest change of a round only); "reopened" notes the status a point had when a revision
// changed its text, and the point went back to Open. "at" is UTC, as the author keys write it.
namespace thread_key {
inline constexpr char thread[] = "thread";
}  // namespace thread_key

struct ThreadEntry {
    int round = 0;
    QString kind;  // "reply", "response", "reopened"
    QString status;
    QString text;
    QString by;
    QString at;
};

std::vector<ThreadEntry> point_thread(const Json& record);
// How many of the customer's replies the point has had: the round its last reply answered.
int customer_rounds(const Json& record);

// The customer's reply of a new round, with the status it gave.
void add_customer_reply(Json& record, PointStatus status, const QString& reply, const QDateTime& at);
// Our response changed after a reply of the customer: noted for the next round (a second change in
// the same round replaces the first). Nothing before the customer's first reply.
void note_response_change(Json& record, const QString& response, const QString& who, const QDateTime& at);
// A revision changed the point's text: a status other than Open is noted in the thread and the point
// goes back to Open, dated date. Whether it was reopened.
bool reopen_after_text_change(Json& record, const QString& new_document, const QDate& date,
                              const QDateTime& at);

// "was Accepted, text changed in Spec B.pdf" while the point is Open since a revision reopened it;
// empty otherwise.
QString reopened_note(const Json& record);
// The thread for a reader, one line an entry: "Round 1, customer, 2027-01-04: Accepted. We agree."
QString thread_text(const Json& record);

}  // namespace tallimar
