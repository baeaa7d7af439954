// A point's thread with the customer over the rounds: replies, our responses after them, and a
// status that a revision's changed text reopened.
#include <QTest>

#include "files/json_text.h"
#include "review/point_thread.h"

using namespace tallimar;

namespace {

const QDateTime day1(QDate(2027, 1, 4), QTime(9, 0), Qt::UTC);
const QDateTime day2(QDate(2027, 2, 1), QTime(9, 0), Qt::UTC);

QStringList entries(const Json& record) {
    QStringList lines;
    for (const ThreadEntry& one : point_thread(record))
        lines << QStringLiteral("%1 %2 %3 %4 %5").arg(one.round).arg(one.kind, one.status, one.text, one.by);
    return lines;
}

}  // namespace

class PointThreadTest : public QObject {
    Q_OBJECT

private slots:
    // Round by round: a response changed before any reply is not noted; after a reply it is the
    // next round's, its latest change only; the next reply opens the next round.
    void rounds_follow_the_replies() {
        Json record = read_json_text(R"({"internal": "", "response": "r1", "other": 1})");
        note_response_change(record, "r1b", "Anna", day1);
        QVERIFY(!record.contains(thread_key::thread));
        QCOMPARE(customer_rounds(record), 0);

        add_customer_reply(record, PointStatus::Rejected, "not enough", day1);
        note_response_change(record, "r2", "Anna", day2);
        note_response_change(record, "r2, better", "Bert", day2);
        add_customer_reply(record, PointStatus::Accepted, "fine now", day2);
        QCOMPARE(customer_rounds(record), 2);
        QCOMPARE(entries(record),
                 QStringList({"1 reply Rejected not enough customer", "2 response  r2, better Bert",
                              "2 reply Accepted fine now customer"}));
        QCOMPARE(thread_text(record).split('\n').first(),
                 QString("Round 1, customer, 2027-01-04: Rejected. not enough"));
        // Nothing else of the record was touched.
        QVERIFY(record["other"] == 1);
    }

    // A revision that changed the text reopens a point that had a status, and says what it was.
    void changed_text_reopens_the_status_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("reopened");
        QTest::newRow("accepted") << "Accepted" << true;
        QTest::newRow("closed") << "Closed" << true;
        QTest::newRow("open") << "Open" << false;
        QTest::newRow("no status") << "" << false;
    }

    void changed_text_reopens_the_status() {
        QFETCH(QString, status);
        QFETCH(bool, reopened);
        Json record = read_json_text(R"({"internal": "", "response": "r"})");
        if (!status.isEmpty()) record["status"] = status.toStdString();
        QCOMPARE(reopen_after_text_change(record, "Spec B.pdf", QDate(2027, 2, 2), day2), reopened);
        QCOMPARE(int(point_status(record)),
                 int(reopened || status.isEmpty() ? PointStatus::Open : *status_named(status)));
        QCOMPARE(reopened_note(record),
                 reopened ? QStringLiteral("was %1, text changed in Spec B.pdf").arg(status) : QString());
        if (!reopened) {
            QVERIFY(!record.contains(thread_key::thread));
            return;
        }
        QCOMPARE(status_date(record), QDate(2027, 2, 2));
        // Once set again, the note is gone.
        record["status"] = "Accepted";
        QVERIFY(reopened_note(record).isEmpty());
    }

    // A thread that another program wrote oddly is read as far as it goes.
    void odd_threads_are_read_as_far_as_they_go() {
        const Json record = read_json_text(
            R"({"thread": [5, {"kind": "reply", "round": "x", "text": 3}, {"kind": "reply", "round": 4}]})");
        QCOMPARE(entries(record), QStringList({"0 reply   ", "4 reply   "}));
        QCOMPARE(customer_rounds(record), 4);
        QVERIFY(point_thread(read_json_text(R"({"thread": {}})")).empty());
    }
};

QTEST_GUILESS_MAIN(PointThreadTest)
#include "point_thread_test.moc"
