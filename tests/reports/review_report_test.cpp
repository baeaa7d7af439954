/*
 * Builds review reports from small JSON comment stores and project records and compares both forms
 * whole: the plain text from review_report_text and the placed strings from review_report_layout.
 * The helpers turn literals into a CommentStore and a ProjectInfo, which the tests pass on with a
 * file name and the page count of the document. Layouts are compared as rows of page, font letter,
 * size, x, y and text, with pages counted from 0 and y in millimetres from the bottom edge. One
 * moved line therefore shifts each row expected below it.
 */
#include <QTest>

#include "files/json_text.h"
#include "layout_table.h"
#include "reports/review_report.h"

using namespace tallimar;
using tallimar::test::layout_rows;
using tallimar::test::rows_with_text;

namespace {

// Page keys in the JSON count from 0 while the reports print them from 1: key "2" comes out as
// PAGE 3.
CommentStore store_from(const char* json) { return CommentStore(read_json_text(json)); }

// Specs is not listed among the fields in either report but has a block of its own; Extra, which
// is no standard field, follows Date.
ProjectInfo record_with_extra_field() {
    return ProjectInfo(
        read_json_text(R"({"Projectname": "Pump", "Internal ref": "P-17", "Reviewed by": "Anna",
        "Date": "2024-05-01", "Specs": "", "Extra": "x"})"));
}

// Fields not set here stay in the record with empty values, so the layout still gives each a row,
// such as "Date: ".
ProjectInfo standard_record(const char* specs) {
    ProjectInfo info = ProjectInfo::empty_record();
    info.set_field("Projectname", "Pump");
    info.set_field("Specs", specs);
    return info;
}

// Pages 10 and 2 stored in that order, a point with blank texts, an indented remark with empty lines
// at both ends, a response with an empty line inside.
const char* mixed_store = R"({
    "10": {"11.1": {"internal": "\n  Check flange\n  rating PN16\n\n", "response": "Accepted.",
                    "norm_x": 0.5, "norm_y": 0.5}},
    "2": {"3.1": {"internal": "   ", "response": "\t\n"},
          "3.2": {"response": "Line one\n\nLine three", "internal": "Coating"}},
    "5": {}
})";

// A point heading at 3.3 cm: nineteen points with blank texts from 22.3 cm down, then one with a
// two-line remark and a one-line response.
CommentStore store_reaching_the_bottom() {
    Json page = Json::object();
    // A point with blank texts takes 10 mm, so 1.20 lands at 223 - 19 * 10 = 33. This needs 1.20
    // to follow 1.19; in plain text order it would stand before 1.3.
    for (int i = 1; i <= 19; ++i) page["1." + std::to_string(i)] = {{"internal", ""}, {"response", ""}};
    page["1.20"] = {{"internal", "first\nsecond"}, {"response", "answer"}};
    Json root = Json::object();
    root["0"] = page;
    return CommentStore(root);
}

// Every character 14 points wide: 34 characters fit from x 2 cm to the right margin, 33 from 2.5 cm.
double fourteen_points(pdf::StandardFont, double, const QString& text) { return 14.0 * text.size(); }

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot it is named after.
class ReviewReportTest : public QObject {
    Q_OBJECT

private slots:
    void text_report() {
        // Pages come in numeric order, whatever the order in the store, and page 6 gets no heading
        // because it has no points. A remark is trimmed as a whole, not line by line: "Check
        // flange" loses its two blanks, while "rating PN16" keeps them after the four of the
        // indentation. The empty line inside the response keeps its four blanks. Internal remarks
        // come first even where the response is stored first.
        const QString expected =
            "TECHNICAL SPECIFICATION REVIEW REPORT\n"
            "======================================\n"
            "Review File: pump.pdf\n"
            "\n"
            "Project Information:\n"
            "--------------------\n"
            "Projectname: Pump\n"
            "Internal ref: P-17\n"
            "Reviewed by: Anna\n"
            "Date: 2024-05-01\n"
            "Extra: x\n"
            "\n"
            "General Project Specifications:\n"
            "-------------------------------\n"
            "\n"
            "\n"
            "Comments & Remarks per Page:\n"
            "----------------------------\n"
            "\n"
            ">>> PAGE 3 <<<\n"
            "\n"
            "Point 3.1:\n"
            "----------------------------------------\n"
            "\n"
            "Point 3.2:\n"
            "  [Internal Remarks]\n"
            "    Coating\n"
            "  [Response to Specification]\n"
            "    Line one\n"
            "    \n"
            "    Line three\n"
            "----------------------------------------\n"
            "\n"
            ">>> PAGE 11 <<<\n"
            "\n"
            "Point 11.1:\n"
            "  [Internal Remarks]\n"
            "    Check flange\n"
            "      rating PN16\n"
            "  [Response to Specification]\n"
            "    Accepted.\n"
            "----------------------------------------\n";
        // The page count of 11 just admits key "10", the last page.
        QCOMPARE(review_report_text("pump.pdf", record_with_extra_field(), store_from(mixed_store), 11),
                 expected);
    }

    // No points: the file ends with the row of 28 dashes; the Specs text is written unchanged.
    void text_report_without_points() {
        const QString text = review_report_text("a.pdf", standard_record("  Line 1\n\nLine 3 "),
                                                CommentStore::with_empty_pages(3), 3);
        // Unlike remarks, Specs keeps its leading and trailing blanks. Comparing the end of the
        // text also proves that nothing follows the dashes.
        QVERIFY(
            text.endsWith("-------------------------------\n"
                          "  Line 1\n"
                          "\n"
                          "Line 3 \n"
                          "\n"
                          "Comments & Remarks per Page:\n"
                          "----------------------------\n"));
    }

    void text_file_uses_the_given_line_end() {
        // Only "\n" is replaced, so a "\r" already in the text stays and "\r\n" becomes "\r\r\n".
        // The umlaut is written as its two UTF-8 bytes.
        QCOMPARE(text_file_bytes("a\n\u00fc\r\n", "\r\n"), QByteArray("a\r\n\xc3\xbc\r\r\n"));
        QCOMPARE(text_file_bytes("a\n", "\n"), QByteArray("a\n"));
    }

    void pdf_layout() {
        const QStringList expected = {
            "0 B 16 20 277 Review: pump.pdf",
            "0 R 12 20 267 Projectname: Pump",
            "0 R 12 20 261 Internal ref: P-17",
            "0 R 12 20 255 Reviewed by: Anna",
            "0 R 12 20 249 Date: 2024-05-01",
            "0 R 12 20 243 Extra: x",
            "0 B 14 20 227 Comments:",
            "0 B 12 20 217 Point 3.1:",
            "0 B 12 20 207 Point 3.2:",
            "0 I 10 25 202 Internal Remarks:",
            "0 R 10 25 198 Coating",
            "0 B 10 25 192 Response to Specification:",
            "0 R 10 25 188 Line one",
            "0 R 10 25 184 ",
            "0 R 10 25 180 Line three",
            "0 B 12 20 171 Point 11.1:",
            "0 I 10 25 166 Internal Remarks:",
            "0 R 10 25 162 Check flange",
            "0 R 10 25 158   rating PN16",
            "0 B 10 25 152 Response to Specification:",
            "0 R 10 25 148 Accepted.",
            "0 B 12 20 139 Project Specifications:",
            "0 R 10 20 133 ",
        };
        const ReportLayout layout =
            review_report_layout("pump.pdf", record_with_extra_field(), store_from(mixed_store), 11);
        QCOMPARE(layout_rows(layout), expected);
        QCOMPARE(layout.page_count, 1);
    }

    // The four standard fields at 26.7 .. 24.9 cm, "Comments:" at 23.3 cm, the first point at 22.3 cm;
    // without points the closing block takes its place.
    void pdf_layout_standard_record_data() {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("first_after_comments");
        QTest::newRow("a point") << R"({"0": {"1.1": {"internal": "x"}}})"
                                 << "0 B 12 20 223 Point 1.1:";
        QTest::newRow("no points") << R"({"0": {}})"
                                   << "0 B 12 20 223 Project Specifications:";
    }
    void pdf_layout_standard_record() {
        QFETCH(QString, store);
        QFETCH(QString, first_after_comments);
        const QStringList rows = layout_rows(
            review_report_layout("a.pdf", standard_record(""), store_from(store.toUtf8().constData()), 1));
        // Skips the title row, then takes the four fields, "Comments:" and whatever comes next, 10
        // mm lower in both cases.
        QCOMPARE(rows.mid(1, 6),
                 QStringList({"0 R 12 20 267 Projectname: Pump",
                              "0 R 12 20 261 Internal ref: ", "0 R 12 20 255 Reviewed by: ",
                              "0 R 12 20 249 Date: ", "0 B 14 20 233 Comments:", first_after_comments}));
    }

    // A remark line at exactly 2 cm stays on the page; the response heading has no break test and
    // stands at 1.4 cm while its line opens the next page.
    void pdf_page_breaks() {
        const ReportLayout layout =
            review_report_layout("a.pdf", standard_record(""), store_reaching_the_bottom(), 1);
        const QStringList rows = layout_rows(layout);
        const int at = rows.indexOf("0 B 12 20 33 Point 1.20:");
        // indexOf gives -1 if the heading is not at 33; the test then stops here instead of
        // comparing the wrong rows.
        QVERIFY(at > 0);
        // From 33 the rows go to 28, 24 and 20. The response heading drops 6 to 14, and its line
        // would fall at 10, below the threshold of 20, so it moves to 277 on the next page.
        QCOMPARE(rows.mid(at), QStringList({"0 B 12 20 33 Point 1.20:", "0 I 10 25 28 Internal Remarks:",
                                            "0 R 10 25 24 first", "0 R 10 25 20 second",
                                            "0 B 10 25 14 Response to Specification:", "1 R 10 25 277 answer",
                                            "1 B 12 20 268 Project Specifications:", "1 R 10 20 262 "}));
        QCOMPARE(layout.page_count, 2);
    }

    // A long title, field and remark wrap: each further line follows at its kind's distance and all
    // that comes after moves down with it.
    void pdf_long_strings_wrap() {
        const CommentStore store = store_from(
            R"({"0": {"1.1": {"internal": "Check the flange rating against the pump casing pressure"}}})");
        const QStringList expected = {
            "0 B 16 20 277 Review: Pumping station main",
            "0 B 16 20 270 specification.pdf",
            "0 R 12 20 260 Projectname: Harbour pumping",
            "0 R 12 20 254 station north extension",
            "0 R 12 20 248 Internal ref: ",
            "0 R 12 20 242 Reviewed by: ",
            "0 R 12 20 236 Date: ",
            "0 B 14 20 220 Comments:",
            "0 B 12 20 210 Point 1.1:",
            "0 I 10 25 205 Internal Remarks:",
            "0 R 10 25 201 Check the flange rating against",
            "0 R 10 25 197 the pump casing pressure",
            "0 B 12 20 186 Project Specifications:",
            "0 R 10 20 180 ",
        };
        ProjectInfo info = standard_record("");
        info.set_field("Projectname", "Harbour pumping station north extension");
        QCOMPARE(layout_rows(review_report_layout("Pumping station main specification.pdf", info, store, 1,
                                                  fourteen_points)),
                 expected);
    }

    // Long remarks and specs run over several pages: every line keeps Helvetica 10 and the
    // thresholds hold.
    void pdf_long_texts_keep_their_thresholds() {
        QString long_text;
        for (int i = 0; i < 150; ++i) long_text += QStringLiteral("line %1\n").arg(i);
        Json root = Json::object();
        for (int p = 0; p < 3; ++p)
            root[std::to_string(p)]["" + std::to_string(p + 1) + ".1"] = {
                {"internal", long_text.toStdString()}, {"response", long_text.toStdString()}};
        const ReportLayout layout = review_report_layout(
            "a.pdf", standard_record(long_text.toUtf8().constData()), CommentStore(root), 3);
        // The remarks and responses alone make 3 * 2 * 150 = 900 lines, and at most 65 fit on a
        // page from 277 down to 20 in steps of 4.
        QVERIFY(layout.page_count > 10);
        int page = 0;
        for (const PlacedString& s : layout.strings) {
            // Strings come in page order, and no page is skipped or returned to.
            QVERIFY(s.page == page || s.page == page + 1);
            page = s.page;
            if (s.text.startsWith("line")) {
                QVERIFY(s.y_mm >= 20);
                QCOMPARE(s.font, pdf::StandardFont::Helvetica);
                QCOMPARE(s.size, 10.0);
            } else if (s.text.startsWith("Point")) {
                // Headings break earlier than text lines, which leaves room below them for what
                // they introduce.
                QVERIFY(s.y_mm >= 30);
            } else if (s.text == "Project Specifications:") {
                QVERIFY(s.y_mm >= 40);
            }
        }
        // No empty page trails the last string.
        QCOMPARE(layout.page_count, layout.strings.back().page + 1);
    }

    // Whatever a comment file may hold under keys that name no page of the document is left out, and
    // odd values on the document's pages read as empty texts: the report is always made.
    void odd_stores_still_give_a_report_data() {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("points");  // the text report after its row of 28 dashes
        QTest::addColumn<QStringList>("headings");
        // With two pages, only key "1" counts: "5" and "9" lie beyond the document, and "01" is
        // not taken as another spelling of 1.
        QTest::newRow("keys beyond the document and not page numbers")
            << R"({"x": {"1.1": {"response": "no"}}, "1": {"2.1": {"response": "yes"}}, "5": {"6.1": "odd"},
                  "9": {"10.1": {"internal": [1, 2]}}, "01": {"2.2": {"response": "no"}}})"
            << "\n>>> PAGE 2 <<<\n\nPoint 2.1:\n  [Response to Specification]\n    yes\n" + QString(40, '-') +
                   "\n"
            << QStringList{"0 B 12 20 223 Point 2.1:"};
        // A point that is no record still gets its heading. Point 1.2 has only a response: heading
        // at 208, line at 204, so 1.3 follows at 195.
        QTest::newRow("odd texts on a page of the document")
            << R"({"0": {"1.1": {"internal": 5, "response": null}, "1.2": {"internal": [1, 2], "response": "kept"},
                         "1.3": "not a record"}, "1": []})"
            << "\n>>> PAGE 1 <<<\n\nPoint 1.1:\n" + QString(40, '-') +
                   "\n\nPoint 1.2:\n  [Response to Specification]\n    kept\n" + QString(40, '-') +
                   "\n\nPoint 1.3:\n" + QString(40, '-') + "\n"
            << QStringList{
                   "0 B 12 20 223 Point 1.1:", "0 B 12 20 213 Point 1.2:", "0 B 12 20 195 Point 1.3:"};
    }
    void odd_stores_still_give_a_report() {
        QFETCH(QString, store);
        QFETCH(QString, points);
        QFETCH(QStringList, headings);
        const CommentStore comments = store_from(store.toUtf8().constData());
        const QString text = review_report_text("a.pdf", standard_record(""), comments, 2);
        const QString dashes = "Comments & Remarks per Page:\n" + QString(28, '-') + "\n";
        QVERIFY(text.contains(dashes));
        // Compares everything up to the end of the text, so an extra page or point would fail too.
        QCOMPARE(text.mid(text.indexOf(dashes) + dashes.size()), points);
        QCOMPARE(rows_with_text(review_report_layout("a.pdf", standard_record(""), comments, 2), "Point"),
                 headings);
    }

    void text_report_path_data() {
        QTest::addColumn<QString>("pdf");
        QTest::addColumn<QString>("txt");
        QTest::newRow("pdf") << "/r/report.pdf"
                             << "/r/report.txt";
        QTest::newRow("two dots") << "/r/a.b.pdf"
                                  << "/r/a.b.txt";
        QTest::newRow("no extension") << "/r/report"
                                      << "/r/report.txt";
        // Only a dot in the file name starts an extension; one in the folder name is left alone,
        // and ".txt" is appended.
        QTest::newRow("dotted folder") << "/r.x/report"
                                       << "/r.x/report.txt";
    }
    void text_report_path() {
        QFETCH(QString, pdf);
        QFETCH(QString, txt);
        // The qualified name is needed because this slot has the same name and would hide the
        // function.
        QCOMPARE(tallimar::text_report_path(pdf), txt);
    }
};

// Supplies a main without a GUI application. The moc file is included below because the Q_OBJECT
// class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(ReviewReportTest)
#include "review_report_test.moc"
