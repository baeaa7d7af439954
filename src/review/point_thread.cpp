/*
 * Reads and writes the exchange kept inside a point's JSON record. The functions that add to it
 * build an item with entry and store it in the array that thread_of hands out; the reading ones go
 * through point_thread, which copies the array into plain structs and passes over items that are
 * not objects. Rounds are not counted anywhere apart: customer_rounds derives them from the
 * replies already stored, so the order in which replies and responses are added decides their
 * numbers.
 */
#include "review/point_thread.h"

#include <QStringList>

#include "review/comment_store.h"
#include "review/point_author.h"

namespace tallimar {

namespace {

// These words are saved in the records and compared on reading, so a changed word would no longer
// match entries already stored.
constexpr char reply_kind[] = "reply";
constexpr char response_kind[] = "response";
constexpr char reopened_kind[] = "reopened";
// Who a reply is by: the customer, whatever file brought it.
constexpr char customer[] = "customer";

// Makes the array on first use and replaces a value of another type under the key. The record must
// be an object, which the callers check first.
Json& thread_of(Json& record) {
    Json& thread = record[thread_key::thread];
    if (!thread.is_array()) thread = Json::array();
    return thread;
}

Json entry(int round, const char* kind, const QString& text, const QString& at) {
    Json item = Json::object();
    item["round"] = round;
    item["kind"] = kind;
    item["text"] = text.toStdString();
    item["at"] = at.toStdString();
    return item;
}

}  // namespace

std::vector<ThreadEntry> point_thread(const Json& record) {
    std::vector<ThreadEntry> entries;
    if (!record.is_object()) return entries;
    const auto it = record.find(thread_key::thread);
    if (it == record.end() || !it->is_array()) return entries;
    for (const Json& item : *it) {
        if (!item.is_object()) continue;
        ThreadEntry one;
        const auto round = item.find("round");
        // Without a whole number here the round stays 0, which can never raise the maximum in
        // customer_rounds.
        if (round != item.end() && round->is_number_integer()) one.round = round->get<int>();
        one.kind = CommentStore::text(item, "kind");
        one.status = CommentStore::text(item, "status");
        one.text = CommentStore::text(item, "text");
        one.by = CommentStore::text(item, "by");
        one.at = CommentStore::text(item, "at");
        entries.push_back(std::move(one));
    }
    return entries;
}

// The highest round among the replies, not the number of entries: a reply of round 1 followed by a
// response of round 2 still gives 1.
int customer_rounds(const Json& record) {
    int rounds = 0;
    for (const ThreadEntry& one : point_thread(record))
        if (one.kind == QLatin1String(reply_kind)) rounds = std::max(rounds, one.round);
    return rounds;
}

void add_customer_reply(Json& record, PointStatus status, const QString& reply, const QDateTime& at) {
    if (!record.is_object()) return;
    Json item = entry(customer_rounds(record) + 1, reply_kind, reply, author_time_text(at));
    item["status"] = status_text(status).toStdString();
    item["by"] = customer;
    thread_of(record).push_back(std::move(item));
}

void note_response_change(Json& record, const QString& response, const QString& who, const QDateTime& at) {
    if (!record.is_object()) return;
    const int rounds = customer_rounds(record);
    if (rounds == 0) return;
    // After a reply of round 1 the response gets round 2, and so does the customer's next reply,
    // so a response and the answer to it share a number.
    Json item = entry(rounds + 1, response_kind, response, author_time_text(at));
    if (!who.isEmpty()) item["by"] = who.toStdString();
    Json& thread = thread_of(record);
    // Only the last entry is replaced. When a "reopened" entry has come after the earlier
    // response, the new one is added behind it.
    if (!thread.empty() && thread.back().is_object() &&
        CommentStore::text(thread.back(), "kind") == QLatin1String(response_kind) &&
        thread.back().value("round", 0) == rounds + 1)
        thread.back() = std::move(item);
    else
        thread.push_back(std::move(item));
}

bool reopen_after_text_change(Json& record, const QString& new_document, const QDate& date,
                              const QDateTime& at) {
    if (!record.is_object()) return false;
    const PointStatus was = point_status(record);
    if (was == PointStatus::Open) return false;
    // The round is that of the last reply, or 0 when the status was set without one.
    Json item = entry(customer_rounds(record), reopened_kind,
                      QStringLiteral("text changed in %1").arg(new_document), author_time_text(at));
    item["status"] = status_text(was).toStdString();
    thread_of(record).push_back(std::move(item));
    record[status_key::status] = status_text(PointStatus::Open).toStdString();
    record[status_key::date] = date.toString(Qt::ISODate).toStdString();
    return true;
}

QString reopened_note(const Json& record) {
    if (point_status(record) != PointStatus::Open) return QString();
    const std::vector<ThreadEntry> thread = point_thread(record);
    // Any later reply or response ends the note, since only the last entry counts.
    if (thread.empty() || thread.back().kind != QLatin1String(reopened_kind)) return QString();
    return QStringLiteral("was %1, %2").arg(thread.back().status, thread.back().text);
}

QString thread_text(const Json& record) {
    QStringList lines;
    for (const ThreadEntry& one : point_thread(record)) {
        // The stored time is UTC and the day shown is local, so the two can differ around
        // midnight. A time that does not parse is shown as stored.
        const QDateTime time = QDateTime::fromString(one.at, Qt::ISODate);
        const QString day =
            time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) : one.at;
        QString who = one.by;
        if (one.kind == QLatin1String(reopened_kind)) who = QStringLiteral("reopened");
        QString line = QStringLiteral("Round %1, %2, %3: ").arg(one.round).arg(who, day);
        if (!one.status.isEmpty())
            line += one.kind == QLatin1String(reopened_kind) ? QStringLiteral("was %1, ").arg(one.status)
                                                             : one.status + QStringLiteral(". ");
        lines << line + one.text;
    }
    return lines.join(u'\n');
}

}  // namespace tallimar
