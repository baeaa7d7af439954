/*
 * Checks what is derived from stored points: the pages and points that belong to a document, the
 * part of a response the customer reads, and the sentences that name unsaved points. The first and
 * the last start from JSON texts, the middle one from plain strings. The document's points are
 * flattened into text rows before they are compared, so a failure shows which row differs.
 */
#include <QTest>

#include "files/json_text.h"
#include "review/customer_response.h"
#include "review/document_points.h"
#include "review/unsaved_points.h"

using namespace tallimar;

namespace {

// "page:id:internal:response:x:y" per point, "page:-" for a page object without points.
QStringList summary(const std::vector<PagePoints>& pages) {
    QStringList rows;
    for (const PagePoints& page : pages) {
        // This row keeps a page without points apart from a page that was left out of the result.
        if (page.points.empty()) rows << QStringLiteral("%1:-").arg(page.page_index);
        // The three texts go in through one arg call, so a place marker inside one of them is not
        // filled by another. Whole numbers print without decimals, which is why a position of 0.0
        // appears as 0 in the expected rows.
        for (const DocumentPoint& p : page.points)
            rows << QStringLiteral("%1:%2:%3:%4:%5:%6")
                        .arg(page.page_index)
                        .arg(p.id, p.internal, p.response)
                        .arg(p.norm_x)
                        .arg(p.norm_y);
    }
    return rows;
}

}  // namespace

class DocumentPointsTest : public QObject {
    Q_OBJECT

private slots:
    void document_pages_only_data() {
        QTest::addColumn<QString>("store");
        QTest::addColumn<int>("page_count");
        QTest::addColumn<QStringList>("expected");
        // Page 2 comes before page 10, where sorting the keys as text would put 10 first. Within
        // page 2 the order is not sorted at all: 3.2 stays ahead of 3.1.
        QTest::newRow("numeric page order, store order within a page")
            << R"({"10": {"11.1": {}}, "2": {"3.2": {"internal": "b"}, "3.1": {"internal": "a"}}, "0": {}})"
            << 11 << QStringList{"0:-", "2:3.2:b::0:0", "2:3.1:a::0:0", "10:11.1:::0:0"};
        // A key counts when it is the plain decimal form of an index below the page count. With
        // two pages, "01", "+1" and "1 " are dropped although they could be parsed as 1, and "2"
        // is one past the last page.
        QTest::newRow("keys that name no page of the document")
            << R"({"x": {"1.1": {}}, "01": {"2.1": {}}, "-0": {"1.1": {}}, "+1": {"2.1": {}}, "": {"1.1": {}},
                  "1 ": {"2.1": {}}, "2": {"3.1": {}}, "99999999999": {"1.1": {}}, "1": {"2.9": {}}})"
            << 2 << QStringList{"1:2.9:::0:0"};
        // A position stored as the text "0.5" reads as 0 and is not converted, while the whole
        // number 1 is accepted as a position.
        QTest::newRow("odd values read as the view reads them")
            << R"({"0": {"1.1": {"internal": 5, "response": null, "norm_x": "0.5", "norm_y": 0.25},
                         "1.2": {"internal": [1, 2], "response": {"a": 1}, "norm_x": 1}}})"
            << 1 << QStringList{"0:1.1:::0:0.25", "0:1.2:::1:0"};
        // A page value that is no object drops the page, but a record that is no object still
        // counts as a point, with empty texts at 0, 0.
        QTest::newRow("values that cannot hold points")
            << R"({"0": [1], "1": {"2.1": "text", "2.2": null, "2.3": {"response": "r"}}, "2": "page"})" << 3
            << QStringList{"1:2.1:::0:0", "1:2.2:::0:0", "1:2.3::r:0:0"};
        QTest::newRow("texts as stored") << R"({"0": {"1.1": {"internal": " a\n", "response": "\tb "}}})" << 1
                                         << QStringList{"0:1.1: a\n:\tb :0:0"};
        QTest::newRow("no pages") << R"({"0": {"1.1": {}}})" << 0 << QStringList{};
    }
    void document_pages_only() {
        QFETCH(QString, store);
        QFETCH(int, page_count);
        QFETCH(QStringList, expected);
        QCOMPARE(summary(document_points(CommentStore(read_json_text(store.toStdString())), page_count)),
                 expected);
    }

    // What the customer reads of a response: the dialog's header line alone is no answer, whatever
    // the document was called when it was written; any text of the reviewer's own is.
    void customer_response_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("response");
        QTest::addColumn<QString>("expected");
        const QString header = response_header("SPEC.pdf", 3, "3.3");
        QTest::newRow("the header as the dialog leaves it") << "3.3" << header + "\n\n"
                                                            << "";
        QTest::newRow("the header with spaces around") << "3.3"
                                                       << "  " + header + " \t\n"
                                                       << "";
        // The document name itself contains " - Page 7 - ", so a match that stopped at the first
        // page part would take this header for an answer.
        QTest::newRow("the header of a renamed document")
            << "3.3"
            << "Pump spec - Page 7 - Rev B.pdf - Page 3 - Point 3.3 :"
            << "";
        // The no-break space counts as blank here.
        QTest::newRow("blank") << "3.3"
                               << " \n\u00a0"
                               << "";
        // Once an answer follows, the text is returned with its header line; the header is not cut
        // off.
        QTest::newRow("the header and an answer")
            << "3.3" << header + "\n\nAccepted." << header + "\n\nAccepted.";
        // 3.31 begins with 3.3, so the id has to match up to its end and not just as a prefix.
        QTest::newRow("another point's header")
            << "3.3" << response_header("SPEC.pdf", 3, "3.31") << response_header("SPEC.pdf", 3, "3.31");
        QTest::newRow("the id's dot is no wildcard") << "3.3" << QString("SPEC.pdf - Page 3 - Point 3x3 :")
                                                     << QString("SPEC.pdf - Page 3 - Point 3x3 :");
        QTest::newRow("an answer only") << "3.3"
                                        << "  Accepted.\n"
                                        << "Accepted.";
    }

    void customer_response() {
        QFETCH(QString, id);
        QFETCH(QString, response);
        QFETCH(QString, expected);
        // The qualifier is needed: inside the class the plain name means this test method, which
        // hides the free function.
        QCOMPARE(tallimar::customer_response(id, response), expected);
    }

    // Which points the closing question names: those the file lacks or holds otherwise, and those
    // only the file holds; texts and positions both count, page keys keep equal ids apart.
    void unsaved_points_are_named_data() {
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<QByteArray>("on_disk");
        QTest::addColumn<QString>("text");
        // The common starting point of the rows: two points on two pages, one with a position and
        // one without.
        const QByteArray two =
            R"({"0": {"1.1": {"internal": "a", "norm_x": 0.5}}, "2": {"3.1": {"internal": "c"}}})";
        QTest::newRow("all on disk") << two << two << "";
        QTest::newRow("nothing on disk")
            << two << QByteArray("{}") << "2 points (1.1, 3.1) are not saved to F.json.";
        QTest::newRow("moved")
            << QByteArray(
                   R"({"0": {"1.1": {"internal": "a", "norm_x": 0.6}}, "2": {"3.1": {"internal": "c"}}})")
            << two << "1 point (1.1) is not saved to F.json.";
        // Page "2" is still there but empty, so the count comes from the points and not from the
        // page keys.
        QTest::newRow("deleted here")
            << QByteArray(R"({"0": {"1.1": {"internal": "a", "norm_x": 0.5}}, "2": {}})") << two
            << "F.json holds 1 point that is not shown here (3.1).";
        // The same id appears in both sentences, because the point under page "1" and the one
        // under page "0" are different points.
        QTest::newRow("same id on another page")
            << QByteArray(R"({"1": {"1.1": {"internal": "a", "norm_x": 0.5}}})")
            << QByteArray(R"({"0": {"1.1": {"internal": "a", "norm_x": 0.5}}})")
            << "1 point (1.1) is not saved to F.json. F.json holds 1 point that is not shown here (1.1).";
    }
    void unsaved_points_are_named() {
        QFETCH(QByteArray, shown);
        QFETCH(QByteArray, on_disk);
        QFETCH(QString, text);
        // The shown state goes first and the file second; swapped, the two sentences would trade
        // places.
        const UnsavedPoints points =
            unsaved_points(read_json_text(shown.toStdString()), read_json_text(on_disk.toStdString()));
        // An empty result and an empty sentence have to coincide, so either can tell that nothing
        // is unsaved.
        QCOMPARE(points.empty(), text.isEmpty());
        QCOMPARE(unsaved_points_text(points, "F.json"), text);
    }
};

QTEST_GUILESS_MAIN(DocumentPointsTest)
#include "document_points_test.moc"
