// Merging the comment file on disk with the points in memory, against the file as it was last read
// or written: point by point, keeping order, unknown keys and every remark.
#include <QTest>

#include "files/json_text.h"
#include "review/point_key.h"
#include "review/point_merge.h"

using namespace tallimar;

namespace {

// JSON written with single quotes, which the rows read more easily.
Json json(const QString& text) { return read_json_text(QString(text).replace('\'', '"').toStdString()); }

// The written form of a store, in which key order shows.
QString written(const Json& value) {
    // Expected and actual stores both go through this form before they are compared, so the
    // spacing in a row's text does not matter, while a key in another place makes the test fail.
    return QString::fromStdString(write_json_text(value, JsonEscaping::KeepNonAscii, "\n"));
}

// A record as the program makes it.
QString rec(const QString& internal, const QString& response = {}) {
    // It holds neither times nor a point key, so a merge cannot tell from the record when it was
    // made. The texts must not contain a single quote, since json() turns each one into a double
    // quote.
    return QStringLiteral("{'internal':'%1','response':'%2','norm_x':0.25,'norm_y':0.5}")
        .arg(internal, response);
}

// A record made, and last edited, by who at hh:mm of one day.
QString made(const QString& internal, const QString& who, const QString& hhmm, const QString& response = {}) {
    // Name and time are each used twice, so creation and last edit agree. The day is fixed, which
    // leaves hh:mm alone to say which of two records is the later one.
    return QStringLiteral(
               "{'internal':'%1','response':'%2','norm_x':0.25,'norm_y':0.5,'created_by':'%3',"
               "'created_at':'2026-03-02T%4:00Z','edited_by':'%3','edited_at':'2026-03-02T%4:00Z'}")
        .arg(internal, response, who, hhmm);
}

// Gives "page/id" with the page key as stored, counted from zero: point 1.2 on the first page
// reads "0/1.2". The order of the list is kept, so the tests check that as well.
QStringList listed(const std::vector<PointRef>& points) {
    QStringList texts;
    for (const PointRef& point : points) texts << QString::fromStdString(point.page_key + "/" + point.id);
    return texts;
}

// Gives the point, a space and the clashing keys joined by commas, as in "0/1.1 internal,note".
// The keys stay in the order the merge reported them.
QStringList listed(const std::vector<MergeConflict>& conflicts) {
    QStringList texts;
    for (const MergeConflict& conflict : conflicts) {
        QStringList keys;
        for (const std::string& key : conflict.keys) keys << QString::fromStdString(key);
        texts << QString::fromStdString(conflict.page_key + "/" + conflict.id + " ") + keys.join(',');
    }
    return texts;
}

// Gives "3/4.3>4.4 mine" for a point of this window that moved from 4.3 to 4.4 on page key 3;
// "theirs" marks a point that came from the file.
QStringList listed(const std::vector<Renumbered>& moves) {
    QStringList texts;
    for (const Renumbered& move : moves)
        texts << QString::fromStdString(move.page_key + "/" + move.old_id + ">" + move.new_id) +
                     (move.was_mine ? " mine" : " theirs");
    return texts;
}

// The name that begins a response header such as "Pump spec.pdf - Page 4 - Point 4.3 :". The merge
// is given it, and the rows with headers expect the id in such a header to follow a renumbered
// point.
const QString document = QStringLiteral("Pump spec.pdf");

// A record beside the file naming every point of base as deleted by a colleague: whatever theirs
// lacks, a colleague's save deleted.
DeletedPoints all_deleted(const Json& base) {
    // The result also names points that theirs still holds. The rows expect those to merge as
    // usual: a known point is deleted when it is recorded here and also absent from theirs.
    DeletedPoints deleted;
    for (const auto& [page_key, page] : base.items()) {
        // Some rows hold numbers where a page or a point is expected. They have no record to take
        // a key from, so they are passed over here and, below, for single points.
        if (!page.is_object()) continue;
        for (const auto& [id, record] : page.items()) {
            if (!record.is_object()) continue;
            // A key written in the record comes first; the derived one, made from page, id and
            // record, stands in only when there is none. Records made by rec() and made() take the
            // second way.
            std::string key = point_key_text(record);
            if (key.empty()) key = derived_point_key(page_key, id, record).toStdString();
            deleted[key] = {page_key, id, "Anna", {}};
        }
    }
    return deleted;
}

}  // namespace

// Each test is a pair of slots: Qt Test runs a function once for each row of the one with the same
// name and "_data". The three tests send base, theirs and mine through merge_comment_stores and
// differ in the record of deletions they pass: the first names each point of base, the second the
// keys given in its row, the third none. Results are compared as text, the stores in their written
// form and the reports through the listed() helpers.
class PointMergeTest : public QObject {
    Q_OBJECT

private slots:
    // Each row streams its values in the order of these columns: the three inputs, the merged
    // store, then the four reports. The types must match the columns too, which is why an empty
    // report is written as QStringList{}.
    void merges_point_by_point_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("merged");
        QTest::addColumn<QStringList>("conflicts");   // "page/id key,key"
        QTest::addColumn<QStringList>("renumbered");  // "page/old>new mine|theirs"
        QTest::addColumn<QStringList>("incoming");    // "page/id"
        QTest::addColumn<QStringList>("kept");        // "page/id", kept over a deletion

        // Plain records without times, used as the points both sides already know. What they say
        // does not matter, only that a and b differ.
        const QString a = rec("a"), b = rec("b");
        // Made at 09:00, five minutes before mine_new. In a clash over one id between these two,
        // mine is therefore the later one and has to move.
        const QString theirs_new = made("theirs new", "Anna", "09:00");
        const QString mine_new = made("mine new", "Ben", "09:05");

        // Neither 1.2 nor 1.3 is in base, so a side that lacks one of them has not deleted it.
        // Both are kept, and only 1.2 is reported as incoming, because this window already holds
        // 1.3.
        QTest::newRow("disjoint additions on one page")
            << QString("{'0':{'1.1':%1}}").arg(a) << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(a, theirs_new)
            << QString("{'0':{'1.1':%1,'1.3':%2}}").arg(a, mine_new)
            << QString("{'0':{'1.1':%1,'1.2':%2,'1.3':%3}}").arg(a, theirs_new, mine_new) << QStringList{}
            << QStringList{} << QStringList{"0/1.2"} << QStringList{};
        // The additions fall on different page keys, 0 and 1. Each page takes its points from the
        // side that has them, and an empty page on the other side removes nothing.
        QTest::newRow("disjoint additions on different pages")
            << "{'0':{},'1':{}}" << QString("{'0':{'1.1':%1},'1':{}}").arg(theirs_new)
            << QString("{'0':{},'1':{'2.1':%1}}").arg(mine_new)
            << QString("{'0':{'1.1':%1},'1':{'2.1':%2}}").arg(theirs_new, mine_new) << QStringList{}
            << QStringList{} << QStringList{"0/1.1"} << QStringList{};
        // Points are compared with base one at a time. 3.1 differs only in theirs and 5.2 only in
        // mine, so each takes the changed record, and 5.1 stays as it was.
        QTest::newRow("their edit of 3.1, my edit of 5.2")
            << QString("{'2':{'3.1':%1},'3':{},'4':{'5.1':%1,'5.2':%2}}").arg(a, b)
            << QString("{'2':{'3.1':%1},'3':{},'4':{'5.1':%2,'5.2':%3}}").arg(rec("a, edited by Anna"), a, b)
            << QString("{'2':{'3.1':%1},'3':{},'4':{'5.1':%1,'5.2':%2}}").arg(a, rec("b", "mine"))
            << QString("{'2':{'3.1':%1},'3':{},'4':{'5.1':%2,'5.2':%3}}")
                   .arg(rec("a, edited by Anna"), a, rec("b", "mine"))
            << QStringList{} << QStringList{} << QStringList{"2/3.1"} << QStringList{};
        // A point's kind is part of its record: it comes through a merge like its texts.
        const QString a_deviation = QString(a).replace("}", ",'compliance':'Deviation'}");
        // The added key is put in by replacing the closing brace of a copy of the record, which
        // has just one. The kind comes from mine and the new text of 1.2 from theirs, so only 1.2
        // is incoming.
        QTest::newRow("my kind of 1.1, their edit of 1.2")
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(a, b)
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(a, rec("b, edited by Anna"))
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(a_deviation, b)
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(a_deviation, rec("b, edited by Anna"))
            << QStringList{} << QStringList{} << QStringList{"0/1.2"} << QStringList{};
        // Mine still equals base, so the recorded deletion is carried out. The point is in neither
        // the incoming nor the kept list; a deletion has a list of its own in the outcome, which
        // the second test reads.
        QTest::newRow("theirs deleted, mine untouched")
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(a, b) << QString("{'0':{'1.2':%1}}").arg(b)
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(a, b) << QString("{'0':{'1.2':%1}}").arg(b)
            << QStringList{} << QStringList{} << QStringList{} << QStringList{};
        // My deletion holds because theirs left the point as it was in base. That theirs still has
        // 1.1 does not count as adding it again.
        QTest::newRow("mine deleted, theirs untouched")
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(a, b)
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(a, b) << QString("{'0':{'1.1':%1}}").arg(a)
            << QString("{'0':{'1.1':%1}}").arg(a) << QStringList{} << QStringList{} << QStringList{}
            << QStringList{};

        // The same new id: the one made later moves to the next free id at the end of its page.
        const QString base4 = QString("{'3':{'4.1':%1,'4.2':%2}}").arg(a, b);
        // Both sides made a 4.3 that base does not know, so these are two points and both must
        // survive. Theirs dates from 09:00 and keeps the id; mine, from 09:05, becomes 4.4.
        QTest::newRow("same new id, mine made later")
            << base4 << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3}}").arg(a, b, theirs_new)
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3}}").arg(a, b, mine_new)
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3,'4.4':%4}}").arg(a, b, theirs_new, mine_new)
            << QStringList{} << QStringList{"3/4.3>4.4 mine"} << QStringList{"3/4.3"} << QStringList{};
        const QString theirs_later = made("theirs new", "Anna", "09:10");
        // Here theirs dates from 09:10 and mine from 09:05, so the point from the file moves. It
        // is reported as incoming under 4.4, the id it has after the merge, not the one it has in
        // the file.
        QTest::newRow("same new id, theirs made later")
            << base4 << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3}}").arg(a, b, theirs_later)
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3}}").arg(a, b, mine_new)
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3,'4.4':%4}}").arg(a, b, mine_new, theirs_later)
            << QStringList{} << QStringList{"3/4.3>4.4 theirs"} << QStringList{"3/4.4"} << QStringList{};
        const QString mine_same_time = made("mine new", "Ben", "09:00");
        // With both made at 09:00 the time decides nothing, and the point already in the file
        // keeps its id: mine moves.
        QTest::newRow("same new id, made at the same time")
            << base4 << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3}}").arg(a, b, theirs_new)
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3}}").arg(a, b, mine_same_time)
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3,'4.4':%4}}").arg(a, b, theirs_new, mine_same_time)
            << QStringList{} << QStringList{"3/4.3>4.4 mine"} << QStringList{"3/4.3"} << QStringList{};
        // Records without a creation time are treated like a tie, so again mine is the one to
        // move.
        QTest::newRow("same new id, no times")
            << base4 << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3}}").arg(a, b, rec("theirs new"))
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3}}").arg(a, b, rec("mine new"))
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3,'4.4':%4}}")
                   .arg(a, b, rec("theirs new"), rec("mine new"))
            << QStringList{} << QStringList{"3/4.3>4.4 mine"} << QStringList{"3/4.3"} << QStringList{};
        // One time alone does not decide either. Theirs carries 09:10, yet it keeps 4.3 and the
        // point without a time moves.
        QTest::newRow("same new id, only theirs has a time")
            << base4 << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3}}").arg(a, b, theirs_later)
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3}}").arg(a, b, rec("mine new"))
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3,'4.4':%4}}").arg(a, b, theirs_later, rec("mine new"))
            << QStringList{} << QStringList{"3/4.3>4.4 mine"} << QStringList{"3/4.3"} << QStringList{};
        // Theirs is later and becomes 4.4, and the id in the header that opens its response
        // changes with it. "See 2.1" after the header is left alone, and so is the response of
        // mine, which keeps its id. The header says Page 4 for page key 3. The doubled backslash
        // leaves an escaped line break in the JSON.
        QTest::newRow("same new id, the response header follows the new id")
            << base4
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3}}")
                   .arg(a, b, made("t", "Anna", "09:10", "Pump spec.pdf - Page 4 - Point 4.3 :\\nSee 2.1"))
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3}}")
                   .arg(a, b, made("m", "Ben", "09:05", "Pump spec.pdf - Page 4 - Point 4.3 :\\nSee 7.3"))
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3,'4.4':%4}}")
                   .arg(a, b, made("m", "Ben", "09:05", "Pump spec.pdf - Page 4 - Point 4.3 :\\nSee 7.3"),
                        made("t", "Anna", "09:10", "Pump spec.pdf - Page 4 - Point 4.4 :\\nSee 2.1"))
            << QStringList{} << QStringList{"3/4.3>4.4 theirs"} << QStringList{"3/4.4"} << QStringList{};
        // Mine moves to 4.4, but its response begins with "As in", so the mention of 4.3 is text
        // of the user and not the header of this point. It must come through unchanged.
        QTest::newRow("same new id, a header that does not begin the response stays")
            << base4 << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3}}").arg(a, b, theirs_new)
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3}}")
                   .arg(a, b, made("m", "Ben", "09:05", "As in Pump spec.pdf - Page 4 - Point 4.3 :"))
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3,'4.4':%4}}")
                   .arg(a, b, theirs_new,
                        made("m", "Ben", "09:05", "As in Pump spec.pdf - Page 4 - Point 4.3 :"))
            << QStringList{} << QStringList{"3/4.3>4.4 mine"} << QStringList{"3/4.3"} << QStringList{};
        // The point lies on page key 3, which a header calls Page 4. This one says Page 3, so it
        // belongs to another page and is kept as written, although its id 4.3 is the one that
        // moves.
        QTest::newRow("same new id, the header of another page stays")
            << base4 << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3}}").arg(a, b, theirs_new)
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3}}")
                   .arg(a, b, made("m", "Ben", "09:05", "Pump spec.pdf - Page 3 - Point 4.3 :"))
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3,'4.4':%4}}")
                   .arg(a, b, theirs_new, made("m", "Ben", "09:05", "Pump spec.pdf - Page 3 - Point 4.3 :"))
            << QStringList{} << QStringList{"3/4.3>4.4 mine"} << QStringList{"3/4.3"} << QStringList{};
        // The new id is free among every point that stays, mine's other new points included.
        const QString mine_next = made("mine next", "Ben", "09:06");
        // 4.4 is free in theirs but taken by my other new point, which has no clash and stays. The
        // moved point therefore goes past it to 4.5 and stands last on the page.
        QTest::newRow("same new id beside my other new point")
            << base4 << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3}}").arg(a, b, theirs_new)
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3,'4.4':%4}}").arg(a, b, mine_new, mine_next)
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3,'4.4':%4,'4.5':%5}}")
                   .arg(a, b, theirs_new, mine_next, mine_new)
            << QStringList{} << QStringList{"3/4.3>4.5 mine"} << QStringList{"3/4.3"} << QStringList{};
        const QString theirs_next = made("theirs next", "Anna", "09:01");
        // Both of my points clash and both are later, so both move. They are numbered in their own
        // order above the highest id of either side: 4.3 becomes 4.5, then 4.4 becomes 4.6.
        QTest::newRow("two new ids taken on both sides")
            << base4
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3,'4.4':%4}}").arg(a, b, theirs_new, theirs_next)
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3,'4.4':%4}}").arg(a, b, mine_new, mine_next)
            << QString("{'3':{'4.1':%1,'4.2':%2,'4.3':%3,'4.4':%4,'4.5':%5,'4.6':%6}}")
                   .arg(a, b, theirs_new, theirs_next, mine_new, mine_next)
            << QStringList{} << QStringList{"3/4.3>4.5 mine", "3/4.4>4.6 mine"}
            << QStringList{"3/4.3", "3/4.4"} << QStringList{};
        // After a deletion the page's count is lower than its highest id.
        QTest::newRow("same new id after a deletion takes the lowest free number")
            << QString("{'3':{'4.2':%1}}").arg(b) << QString("{'3':{'4.2':%1,'4.3':%2}}").arg(b, theirs_new)
            << QString("{'3':{'4.2':%1,'4.3':%2}}").arg(b, mine_new)
            << QString("{'3':{'4.2':%1,'4.3':%2,'4.4':%3}}").arg(b, theirs_new, mine_new) << QStringList{}
            << QStringList{"3/4.3>4.4 mine"} << QStringList{"3/4.3"} << QStringList{};
        // Base has no page 1, yet both sides added one: the two page objects are joined, and the
        // clash over 2.1 is settled inside the page. Pages follow the order of theirs, and my page
        // 2 comes after them although mine lists it first.
        QTest::newRow("a page object added on both sides")
            << "{'0':{}}" << QString("{'0':{},'1':{'2.1':%1}}").arg(theirs_new)
            << QString("{'0':{},'2':{'3.1':%1},'1':{'2.1':%2}}").arg(a, mine_new)
            << QString("{'0':{},'1':{'2.1':%1,'2.2':%2},'2':{'3.1':%3}}").arg(theirs_new, mine_new, a)
            << QStringList{} << QStringList{"1/2.1>2.2 mine"} << QStringList{"1/2.1"} << QStringList{};

        // The same point changed on both sides.
        const QString full = "{'internal':'a','response':'r','norm_x':0.25,'norm_y':0.5,'status':'Open'}";
        // Begins with a comma so that it can follow the last key of a record. Name and time are
        // filled in first, and the finished text then takes the %1 of the record.
        const QString stamp = ",'edited_by':'%1','edited_at':'2026-03-02T%2:00Z'";
        // The internal text comes from theirs and the response from mine, without a conflict. Name
        // and time of the edit differ on both sides too, but they are taken as a pair from the
        // later edit: Anna at 10:00, not Ben at 09:00.
        QTest::newRow("edit against edit of different keys, theirs edited later")
            << QString("{'0':{'1.1':%1}}").arg(full)
            << QString(
                   "{'0':{'1.1':{'internal':'a2','response':'r','norm_x':0.25,'norm_y':0.5,'status':'Open'%1}"
                   "}}")
                   .arg(stamp.arg("Anna", "10:00"))
            << QString(
                   "{'0':{'1.1':{'internal':'a','response':'r2','norm_x':0.25,'norm_y':0.5,'status':'Open'%1}"
                   "}}")
                   .arg(stamp.arg("Ben", "09:00"))
            << QString(
                   "{'0':{'1.1':{'internal':'a2','response':'r2','norm_x':0.25,'norm_y':0.5,'status':'Open'%"
                   "1}}}")
                   .arg(stamp.arg("Anna", "10:00"))
            << QStringList{} << QStringList{} << QStringList{"0/1.1"} << QStringList{};
        // The mirror of the row above: Ben's edit at 11:00 is the later one, so his name and time
        // stay. The point is still incoming, because the status "Closed" came from the file.
        QTest::newRow("edit against edit of different keys, mine edited later")
            << QString("{'0':{'1.1':%1}}").arg(full)
            << QString(
                   "{'0':{'1.1':{'internal':'a','response':'r','norm_x':0.25,'norm_y':0.5,'status':'Closed'%"
                   "1}}}")
                   .arg(stamp.arg("Anna", "10:00"))
            << QString(
                   "{'0':{'1.1':{'internal':'a','response':'r','norm_x':0.75,'norm_y':0.5,'status':'Open'%1}}"
                   "}")
                   .arg(stamp.arg("Ben", "11:00"))
            << QString(
                   "{'0':{'1.1':{'internal':'a','response':'r','norm_x':0.75,'norm_y':0.5,'status':'Closed'%"
                   "1}}}")
                   .arg(stamp.arg("Ben", "11:00"))
            << QStringList{} << QStringList{} << QStringList{"0/1.1"} << QStringList{};
        // Both sides changed the internal text from "a", to "T" and to "M". Mine stays in the
        // merged store although Anna's edit is the later one: time settles who is named as editor,
        // not whose text holds. Response and status changed on one side each and still merge. The
        // point is listed as a conflict and not as incoming as well.
        QTest::newRow("edit against edit of the same key")
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(full, b)
            << QString(
                   "{'0':{'1.1':{'internal':'T','response':'r','norm_x':0.25,'norm_y':0.5,'status':'Accepted'"
                   "%1},"
                   "'1.2':%2}}")
                   .arg(stamp.arg("Anna", "10:00"), b)
            << QString(
                   "{'0':{'1.1':{'internal':'M','response':'r3','norm_x':0.25,'norm_y':0.5,'status':'Open'%1}"
                   ","
                   "'1.2':%2}}")
                   .arg(stamp.arg("Ben", "09:00"), b)
            << QString(
                   "{'0':{'1.1':{'internal':'M','response':'r3','norm_x':0.25,'norm_y':0.5,'status':'"
                   "Accepted'%1},"
                   "'1.2':%2}}")
                   .arg(stamp.arg("Anna", "10:00"), b)
            << QStringList{"0/1.1 internal"} << QStringList{} << QStringList{} << QStringList{};
        // Removing a key counts as a change like any other. Theirs dropped the status while mine
        // set it to "Closed", so the two clash, and mine stands until the user decides.
        QTest::newRow("a key removed on one side and changed on the other clashes")
            << QString("{'0':{'1.1':%1}}").arg(full)
            << "{'0':{'1.1':{'internal':'a','response':'r','norm_x':0.25,'norm_y':0.5}}}"
            << "{'0':{'1.1':{'internal':'a','response':'r','norm_x':0.25,'norm_y':0.5,'status':'Closed'}}}"
            << "{'0':{'1.1':{'internal':'a','response':'r','norm_x':0.25,'norm_y':0.5,'status':'Closed'}}}"
            << QStringList{"0/1.1 status"} << QStringList{} << QStringList{} << QStringList{};
        // Point 1.2 is new on both sides under the same id, but the two records are equal, so they
        // are taken as one point. Treating it as a clash would leave the remark twice, once as 1.2
        // and once as 1.3.
        QTest::newRow("identical changes on both sides")
            << QString("{'0':{'1.1':%1}}").arg(a)
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(rec("a", "same"), theirs_new)
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(rec("a", "same"), theirs_new)
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(rec("a", "same"), theirs_new) << QStringList{}
            << QStringList{} << QStringList{} << QStringList{};

        // Theirs differs from base, but its one change, the status "Closed", was made in mine as
        // well. A point is incoming only when the file brings something this window lacks.
        QTest::newRow("the same edit on both sides beside an edit of mine brings nothing in")
            << QString("{'0':{'1.1':%1}}").arg(full)
            << "{'0':{'1.1':{'internal':'a','response':'r','norm_x':0.25,'norm_y':0.5,'status':'Closed'}}}"
            << "{'0':{'1.1':{'internal':'a2','response':'r','norm_x':0.25,'norm_y':0.5,'status':'Closed'}}}"
            << "{'0':{'1.1':{'internal':'a2','response':'r','norm_x':0.25,'norm_y':0.5,'status':'Closed'}}}"
            << QStringList{} << QStringList{} << QStringList{} << QStringList{};

        // Deleted on one side, changed on the other: the remark stays.
        QTest::newRow("theirs edited, mine deleted")
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(a, b)
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(rec("a", "answered"), b)
            << QString("{'0':{'1.2':%1}}").arg(b)
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(rec("a", "answered"), b) << QStringList{}
            << QStringList{} << QStringList{"0/1.1"} << QStringList{"0/1.1"};
        // The edit outweighs the deletion, so 1.1 stays and is reported as kept. Order follows
        // theirs, which now has only 1.2, so the kept point is put after it. It is not incoming,
        // since this window had it.
        QTest::newRow("mine edited, theirs deleted")
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(a, b) << QString("{'0':{'1.2':%1}}").arg(b)
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(rec("a", "answered"), b)
            << QString("{'0':{'1.2':%1,'1.1':%2}}").arg(b, rec("a", "answered")) << QStringList{}
            << QStringList{} << QStringList{} << QStringList{"0/1.1"};
        // The only point of the page was left alone by mine, so nothing holds the page: the whole
        // key goes, not just the point in it.
        QTest::newRow("theirs removed the page, mine untouched")
            << QString("{'0':{},'1':{'2.1':%1}}").arg(a) << "{'0':{}}"
            << QString("{'0':{},'1':{'2.1':%1}}").arg(a) << "{'0':{}}" << QStringList{} << QStringList{}
            << QStringList{} << QStringList{};
        // The deletion is weighed for each point, not for the page. The untouched 2.1 goes, while
        // the edited 2.2 stays and brings its page object back to hold it.
        QTest::newRow("theirs removed the page, mine edited a point on it")
            << QString("{'0':{},'1':{'2.1':%1,'2.2':%2}}").arg(a, b) << "{'0':{}}"
            << QString("{'0':{},'1':{'2.1':%1,'2.2':%2}}").arg(a, rec("b", "answered"))
            << QString("{'0':{},'1':{'2.2':%1}}").arg(rec("b", "answered")) << QStringList{} << QStringList{}
            << QStringList{} << QStringList{"1/2.2"};

        // Unknown keys and the key order of both sides.
        QTest::newRow("unknown top-level keys on both sides")
            << "{'0':{},'meta':{'v':1},'01':{'x':{'internal':'a'}}}"
            << "{'from_theirs':true,'0':{},'meta':{'v':2},'01':{'x':{'internal':'b'}}}"
            << "{'0':{},'meta':{'v':3},'01':{'x':{'internal':'c'}},'from_mine':[1,null]}"
            << "{'from_theirs':true,'0':{},'meta':{'v':3},'01':{'x':{'internal':'c'}},'from_mine':[1,null]}"
            << QStringList{} << QStringList{} << QStringList{} << QStringList{};
        // A value that is no object is merged as a whole. Where both sides changed it, mine
        // stands, 7 over 6 and 3 over 2, without a conflict being reported. The new 'x' comes in
        // from theirs, but the incoming list leaves it out, as it is no point record.
        QTest::newRow("pages and points that are no objects")
            << "{'0':5,'1':{'2.1':1}}"
            << "{'0':6,'1':{'2.1':2,'2.2':'x'}}"
            << "{'0':7,'1':{'2.1':3}}"
            << "{'0':7,'1':{'2.1':3,'2.2':'x'}}" << QStringList{} << QStringList{} << QStringList{}
            << QStringList{};
        // The keys follow the order of theirs, with "response" ahead of "internal" and "t_key" at
        // the end; "m_key", which only mine has, is added after them. Neither unknown key is
        // dropped.
        QTest::newRow("unknown record keys on both sides, theirs' key order")
            << "{'0':{'1.1':{'internal':'a','response':'r','norm_x':0.25,'norm_y':0.5,'old':1}}}"
            << "{'0':{'1.1':{'response':'r','internal':'a','norm_x':0.25,'norm_y':0.5,'old':1,'t_key':'t'}}}"
            << "{'0':{'1.1':{'internal':'a','response':'r','norm_x':0.25,'norm_y':0.5,'old':1,'m_key':{'n':2}"
               "}}}"
            << "{'0':{'1.1':{'response':'r','internal':'a','norm_x':0.25,'norm_y':0.5,'old':1,'t_key':'t',"
               "'m_key':{'n':2}}}}"
            << QStringList{} << QStringList{} << QStringList{"0/1.1"} << QStringList{};
        // Theirs must come through with its own order, the unknown key 'x' at the front included.
        // The incoming list follows that order too, so the point on page 1 stands before the one
        // on page 0.
        QTest::newRow("mine unchanged: theirs as it stands")
            << QString("{'0':{'1.1':%1},'1':{}}").arg(a)
            << QString("{'x':0,'1':{'2.1':%1},'0':{'1.1':%2}}").arg(theirs_new, rec("a", "answered"))
            << QString("{'0':{'1.1':%1},'1':{}}").arg(a)
            << QString("{'x':0,'1':{'2.1':%1},'0':{'1.1':%2}}").arg(theirs_new, rec("a", "answered"))
            << QStringList{} << QStringList{} << QStringList{"1/2.1", "0/1.1"} << QStringList{};
        // My edit, my new point and my empty page 2 must all come through. No report has an entry,
        // because the file brings nothing that this window does not know.
        QTest::newRow("theirs unchanged: mine as it stands")
            << QString("{'0':{'1.1':%1},'1':{}}").arg(a) << QString("{'0':{'1.1':%1},'1':{}}").arg(a)
            << QString("{'0':{'1.1':%1,'1.2':%2},'1':{},'2':{}}").arg(rec("a", "answered"), mine_new)
            << QString("{'0':{'1.1':%1,'1.2':%2},'1':{},'2':{}}").arg(rec("a", "answered"), mine_new)
            << QStringList{} << QStringList{} << QStringList{} << QStringList{};
    }

    void merges_point_by_point() {
        QFETCH(QString, base);
        QFETCH(QString, theirs);
        QFETCH(QString, mine);
        QFETCH(QString, merged);
        QFETCH(QStringList, conflicts);
        QFETCH(QStringList, renumbered);
        QFETCH(QStringList, incoming);
        QFETCH(QStringList, kept);
        const MergeOutcome outcome =
            merge_comment_stores(json(base), json(theirs), json(mine), document, all_deleted(json(base)));
        // The expected store is read and written the same way as the result, so this compares key
        // order on each level as well as the values.
        QCOMPARE(written(outcome.merged), written(json(merged)));
        QCOMPARE(listed(outcome.conflicts), conflicts);
        QCOMPARE(listed(outcome.renumbered), renumbered);
        QCOMPARE(listed(outcome.incoming), incoming);
        QCOMPARE(listed(outcome.kept_over_delete), kept);
    }

    // Points are paired by key: a renumbered point is the same point; a point is deleted only when
    // the record beside the file says a colleague deleted it; an older state of the file changes
    // nothing that this window saw later.
    void pairs_by_key_and_deletes_only_recorded_deletions_data() {
        // Unlike the first test, a row here gives the recorded deletions itself. The notes join
        // several reports in one list, each entry beginning with the name of its report, in the
        // order in which the test function collects them.
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QStringList>("deleted");  // keys a colleague's save deleted
        QTest::addColumn<QString>("merged");
        QTest::addColumn<QStringList>("notes");

        // The key comes first in the call but second in the record, so arg() takes the two the
        // other way round. The time is that of the last edit, which the rows on older and newer
        // states turn on.
        const auto keyed = [](const QString& key, const QString& internal, const QString& edited = "09:00") {
            return QStringLiteral(
                       "{'internal':'%1','response':'','norm_x':0.25,'norm_y':0.5,'key':'%2',"
                       "'edited_at':'2026-03-02T%3:00Z'}")
                .arg(internal, key, edited);
        };
        // A key stays with its point whatever id it has: in the rows below x appears as 1.1, 1.2
        // and 1.3 and is still the same point.
        const QString x = keyed("kx", "x"), y = keyed("ky", "y"), z = keyed("kz", "z");
        // Theirs put y at 1.2 and moved x to 1.3, while mine edited x under its old id. Paired by
        // "kx", my edit lands on 1.3, and y is a new point. Paired by id, x and y would have met
        // at 1.2 as two versions of one point.
        QTest::newRow("renumbered by theirs, edited by mine: one point")
            << QString("{'0':{'1.2':%1}}").arg(x) << QString("{'0':{'1.2':%1,'1.3':%2}}").arg(y, x)
            << QString("{'0':{'1.2':%1}}").arg(keyed("kx", "x edited", "09:30")) << QStringList{}
            << QString("{'0':{'1.2':%1,'1.3':%2}}").arg(y, keyed("kx", "x edited", "09:30"))
            << QStringList{"incoming 0/1.2"};
        // The reverse: mine moved x to 1.3 and theirs edited it at 1.2. The id comes from the side
        // that changed it and the text from the side that edited it. x still stands before y, in
        // the place it has in theirs.
        QTest::newRow("renumbered by mine, edited by theirs: one point")
            << QString("{'0':{'1.2':%1}}").arg(x)
            << QString("{'0':{'1.2':%1}}").arg(keyed("kx", "x2", "09:30"))
            << QString("{'0':{'1.2':%1,'1.3':%2}}").arg(y, x) << QStringList{}
            << QString("{'0':{'1.3':%1,'1.2':%2}}").arg(keyed("kx", "x2", "09:30"), y)
            << QStringList{"incoming 0/1.3"};
        // Base and mine know 1.2 and 2.1, the file does not, and no deletion is recorded. Absence
        // alone must not delete, so both stay, page 1 with them, and are reported as missing.
        QTest::newRow("a file that lost points without a deletion keeps them")
            << QString("{'0':{'1.1':%1,'1.2':%2},'1':{'2.1':%3}}").arg(x, y, z)
            << QString("{'0':{'1.1':%1}}").arg(x)
            << QString("{'0':{'1.1':%1,'1.2':%2},'1':{'2.1':%3}}").arg(x, y, z) << QStringList{}
            << QString("{'0':{'1.1':%1,'1.2':%2},'1':{'2.1':%3}}").arg(x, y, z)
            << QStringList{"missing 0/1.2", "missing 1/2.1"};
        // The same gap in the file as in the row above, but now "ky" is recorded. That turns the
        // absence into a deletion, and the report names the colleague taken from the record.
        QTest::newRow("a recorded deletion deletes, and says who")
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(x, y) << QString("{'0':{'1.1':%1}}").arg(x)
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(x, y) << QStringList{"ky"}
            << QString("{'0':{'1.1':%1}}").arg(x) << QStringList{"deleted 0/1.2 by Anna"};
        // Only theirs holds y, which would normally make it a new point. Its key is among the
        // recorded deletions, so it is left out and reported instead of being added.
        QTest::newRow("an older copy does not bring a deleted point back")
            << QString("{'0':{'1.1':%1}}").arg(x) << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(x, y)
            << QString("{'0':{'1.1':%1}}").arg(x) << QStringList{"ky"} << QString("{'0':{'1.1':%1}}").arg(x)
            << QStringList{"left out 0/1.2"};
        // Theirs was last edited at 09:00, base at 10:00. The different text is therefore an
        // earlier state and not a new edit, and what this window has stays.
        QTest::newRow("an older state of a point changes nothing")
            << QString("{'0':{'1.1':%1}}").arg(keyed("kx", "new", "10:00"))
            << QString("{'0':{'1.1':%1}}").arg(keyed("kx", "old", "09:00"))
            << QString("{'0':{'1.1':%1}}").arg(keyed("kx", "new", "10:00")) << QStringList{}
            << QString("{'0':{'1.1':%1}}").arg(keyed("kx", "new", "10:00")) << QStringList{"older 0/1.1"};
        // The same three records as above but for the time in the file: 11:00 is later than the
        // 10:00 of base, so the text is a real edit and comes in.
        QTest::newRow("a newer state of a point comes in")
            << QString("{'0':{'1.1':%1}}").arg(keyed("kx", "new", "10:00"))
            << QString("{'0':{'1.1':%1}}").arg(keyed("kx", "newer", "11:00"))
            << QString("{'0':{'1.1':%1}}").arg(keyed("kx", "new", "10:00")) << QStringList{}
            << QString("{'0':{'1.1':%1}}").arg(keyed("kx", "newer", "11:00"))
            << QStringList{"incoming 0/1.1"};
        // A record that an older program wrote without its key is the point base knew under that id.
        QTest::newRow("a record without its key is base's point at its id")
            << QString("{'0':{'1.1':%1}}").arg(x)
            << "{'0':{'1.1':{'internal':'x2','response':'','norm_x':0.25,'norm_y':0.5}}}"
            << QString("{'0':{'1.1':%1,'1.2':%2}}").arg(x, y) << QStringList{}
            << "{'0':{'1.1':{'internal':'x2','response':'','norm_x':0.25,'norm_y':0.5,'key':'kx'},'1.2':" +
                   y + "}}"
            << QStringList{"incoming 0/1.1"};
    }

    void pairs_by_key_and_deletes_only_recorded_deletions() {
        QFETCH(QString, base);
        QFETCH(QString, theirs);
        QFETCH(QString, mine);
        QFETCH(QStringList, deleted);
        QFETCH(QString, merged);
        QFETCH(QStringList, notes);
        DeletedPoints recorded;
        // Deletions are looked up by point key, which is all a row has to give. The name is the
        // part of the entry that a report shows again, as "by Anna".
        for (const QString& key : deleted) recorded[key.toStdString()] = {"0", "", "Anna", {}};
        const MergeOutcome outcome =
            merge_comment_stores(json(base), json(theirs), json(mine), document, recorded);
        QCOMPARE(written(outcome.merged), written(json(merged)));
        QStringList seen;
        // Pointers keep the four lists from being copied into the pairs. The order here is the
        // order the notes of a row must have; the deletions, which also carry a name, follow in a
        // loop of their own.
        for (const auto& [list, name] : {std::pair{&outcome.incoming, "incoming"},
                                         {&outcome.missing_kept, "missing"},
                                         {&outcome.older_kept, "older"},
                                         {&outcome.deleted_left_out, "left out"}})
            for (const QString& point : listed(*list)) seen << QString(name) + " " + point;
        for (const MergedDeletion& gone : outcome.deleted)
            seen << QString::fromStdString("deleted " + gone.page_key + "/" + gone.id + " by ") + gone.by;
        QCOMPARE(seen, notes);
        // Holds for each row: a point that has another id on one side is matched by its key, so it
        // is neither a clash over an id nor one for the merge to renumber.
        QVERIFY(outcome.conflicts.empty());
        QVERIFY(outcome.renumbered.empty());
    }

    // A conflict carries the three records as they were, and ends as the side the user keeps or
    // as the text the user writes, with the keys that did not clash still merged.
    void a_conflict_ends_as_the_user_decides_data() {
        QTest::addColumn<QString>("decision");
        QTest::addColumn<QString>("record");
        // Theirs changed internal and status and dropped note; mine changed internal, response and note,
        // later. What only mine holds comes after theirs' keys.
        QTest::newRow("keep mine") << "mine"
                                   << "{'internal':'M','response':'r3','norm_x':0.25,'norm_y':0.5,'status':'"
                                      "Accepted','edited_by':'Ben',"
                                      "'edited_at':'2026-03-02T11:00:00Z','note':'t'}";
        // Only the clashing keys turn to theirs: the internal text is "T", and the note goes
        // because theirs had dropped it. The response "r3" is still mine, and Ben stays the
        // editor, his 11:00 being later than Anna's 10:00.
        QTest::newRow("keep theirs") << "theirs"
                                     << "{'internal':'T','response':'r3','norm_x':0.25,'norm_y':0.5,'status':"
                                        "'Accepted','edited_by':'Ben',"
                                        "'edited_at':'2026-03-02T11:00:00Z'}";
        // The two texts written by the user replace internal text and response, although the
        // response had not clashed. The other clashing key, the note, stays as in mine, and the
        // status is still merged in from theirs.
        QTest::newRow("combined text")
            << "combined"
            << "{'internal':'T and M','response':'both','norm_x':0.25,'norm_y':0.5,'status':'Accepted',"
               "'edited_by':'Ben','edited_at':'2026-03-02T11:00:00Z','note':'t'}";
    }

    void a_conflict_ends_as_the_user_decides() {
        QFETCH(QString, decision);
        QFETCH(QString, record);
        const Json base =
            json("{'0':{'1.1':{'internal':'a','response':'r','norm_x':0.25,'norm_y':0.5,'note':'b'}}}");
        const Json theirs = json(
            "{'0':{'1.1':{'internal':'T','response':'r','norm_x':0.25,'norm_y':0.5,'status':'Accepted',"
            "'edited_by':'Anna','edited_at':'2026-03-02T10:00:00Z'}}}");
        const Json mine = json(
            "{'0':{'1.1':{'internal':'M','response':'r3','norm_x':0.25,'norm_y':0.5,'note':'t','edited_by':'"
            "Ben',"
            "'edited_at':'2026-03-02T11:00:00Z'}}}");
        const MergeOutcome outcome = merge_comment_stores(base, theirs, mine, document, {});
        // Internal text and note were changed on both sides. The response changed only in mine and
        // the status only in theirs, so they merge, and the editor's name and time never count as
        // a clash here although they differ.
        QCOMPARE(listed(outcome.conflicts), QStringList{"0/1.1 internal,note"});
        // Refers into the outcome, which has to live as long as the conflict is used.
        const MergeConflict& conflict = outcome.conflicts.front();
        // The conflict must keep the three records untouched by the merge, since the merged record
        // already mixes both sides and could no longer show the user what each of them wrote.
        QCOMPARE(written(conflict.base), written(base["0"]["1.1"]));
        QCOMPARE(written(conflict.theirs), written(theirs["0"]["1.1"]));
        QCOMPARE(written(conflict.mine), written(mine["0"]["1.1"]));
        // Until the user decides, the merged store holds what keeping mine gives.
        QCOMPARE(written(outcome.merged["0"]["1.1"]), written(resolved_record(conflict, MergeSide::Mine)));

        // The merge runs once, before the decision. Each way of ending the conflict builds its
        // record from the conflict alone, so the user can decide at any later time without merging
        // again.
        Json result;
        if (decision == "mine")
            result = resolved_record(conflict, MergeSide::Mine);
        else if (decision == "theirs")
            result = resolved_record(conflict, MergeSide::Theirs);
        else
            result = combined_record(conflict, "T and M", "both");
        QCOMPARE(written(result), written(json(record)));
    }
};

// Runs without a graphical application: the merge works on JSON and strings and needs no window.
QTEST_GUILESS_MAIN(PointMergeTest)
#include "point_merge_test.moc"
