#include <QTest>

#include "files/json_text.h"
#include "review/comment_store.h"
#include "review/point_author.h"
#include "review/point_key.h"

using namespace tallimar;

class CommentStoreTest : public QObject {
    Q_OBJECT

private slots:
    void new_points_never_take_an_existing_id_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty page") << QStringList{} << "3.1";
        QTest::newRow("after two") << QStringList{"3.1", "3.2"} << "3.3";
        QTest::newRow("first deleted") << QStringList{"3.2"} << "3.3";
        QTest::newRow("gap in the middle") << QStringList{"3.1", "3.3"} << "3.4";
        // Numbering starts at the count of stored ids plus one and climbs while that id is taken.
        // Two ids give 3.3, which is free although 3.5 exists.
        QTest::newRow("count free") << QStringList{"3.1", "3.5"} << "3.3";
        QTest::newRow("foreign ids") << QStringList{"x", "1.1"} << "3.3";
    }
    void new_points_never_take_an_existing_id() {
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        CommentStore store = CommentStore::with_empty_pages(3);
        for (const QString& id : existing) store.page_object(2)[id.toStdString()] = Json::object();
        QCOMPARE(store.next_point_id(2), expected);
    }

    void missing_page_object_is_appended_at_the_end() {
        CommentStore store(read_json_text("{\"0\": {}, \"2\": {}}"));
        // Asking for the next id leaves the page absent; page_object is the call that creates it.
        QCOMPARE(store.next_point_id(1), QString("2.1"));
        QVERIFY(!store.page(1));
        store.page_object(1);
        QCOMPARE(store.json().dump(), std::string("{\"0\":{},\"2\":{},\"1\":{}}"));
    }

    void records_read_typed_with_defaults() {
        const Json record = read_json_text("{\"internal\": 3, \"norm_x\": 2}");
        // A value of the wrong type reads like a missing one: the number 3 gives an empty text.
        QCOMPARE(CommentStore::internal(record), QString());
        QCOMPARE(CommentStore::response(record), QString());
        QCOMPARE(CommentStore::norm_x(record), 2.0);
        QCOMPARE(CommentStore::norm_y(record), 0.0);
    }

    void records_are_updated_in_place() {
        Json record = read_json_text("{\"norm_y\": 1, \"extra\": null, \"response\": \"old\"}");
        CommentStore::update_record(record, "ä", "new", 0.25, 0.5);
        QCOMPARE(
            record.dump(),
            std::string(
                "{\"norm_y\":0.5,\"extra\":null,\"response\":\"new\",\"internal\":\"ä\",\"norm_x\":0.25}"));
    }

    // A point's changes are stamped later and later, also within one second and after a change
    // stamped ahead of this computer's clock, so that no state of a point comes back the same.
    void each_change_is_stamped_after_the_one_before() {
        const QDateTime now(QDate(2027, 1, 4), QTime(10, 0, 0), Qt::UTC);
        Json record = Json::object();
        stamp_created(record, "Anna", now);
        QCOMPARE(edited_at(record), QString("2027-01-04T10:00:00Z"));
        QCOMPARE(created_at(record), QString("2027-01-04T10:00:00Z"));
        stamp_edited(record, "Anna", now.addMSecs(300));
        QCOMPARE(edited_at(record), QString("2027-01-04T10:00:01Z"));
        stamp_edited(record, "Bert", now.addSecs(5));
        QCOMPARE(edited_at(record), QString("2027-01-04T10:00:05Z"));
        record["edited_at"] = "2027-01-04T11:00:00Z";  // a colleague whose clock is an hour ahead
        stamp_edited(record, "Anna", now.addSecs(6));
        QCOMPARE(edited_at(record), QString("2027-01-04T11:00:01Z"));
        QCOMPARE(edited_by(record), QString("Anna"));
        // Nobody named: nothing is stamped.
        stamp_edited(record, "", now.addSecs(7));
        QCOMPARE(edited_at(record), QString("2027-01-04T11:00:01Z"));
    }

    // Two windows that read the same file without keys give its points the same keys; a key that a
    // record has, or a value under the key that is no text, is left as it is.
    void points_without_keys_get_the_same_derived_keys_everywhere() {
        const Json file = read_json_text(R"({"0": {"1.1": {"internal": "a"}, "1.2": {"internal": "a"}},
            "1": {"2.1": {"internal": "b", "key": "kept"}, "2.2": {"key": 7}, "2.3": 5}, "x": 1})");
        Json one = file, two = file;
        QCOMPARE(give_point_keys(one), 2);
        QCOMPARE(give_point_keys(two), 2);
        QVERIFY(one == two);
        QCOMPARE(give_point_keys(one), 0);
        // The same texts on another id are another point.
        QVERIFY(point_key(one["0"]["1.1"]) != point_key(one["0"]["1.2"]));
        QCOMPARE(one["0"]["1.1"].size(), std::size_t(2));
        QCOMPARE(point_key(one["1"]["2.1"]), QString("kept"));
        QVERIFY(one["1"]["2.2"] == file["1"]["2.2"]);
        QVERIFY(one["1"]["2.3"] == file["1"]["2.3"]);
        QVERIFY(new_point_key() != new_point_key());
    }
};

QTEST_GUILESS_MAIN(CommentStoreTest)
#include "comment_store_test.moc"
