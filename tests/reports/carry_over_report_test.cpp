#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "files/json_text.h"
#include "layout_table.h"
#include "pdf/report_writer.h"
#include "pdf_readback.h"
#include "reports/carry_over_report.h"

using namespace tallimar;
using tallimar::test::layout_rows;

namespace {

constexpr double points_per_mm = pdf::points_per_cm / 10.0;
const QDate date(2026, 12, 17);

Json carried(const char* previous_id, const char* state, const char* previous_text = nullptr,
             const char* new_text = nullptr) {
    Json record{{"internal", "i"}, {"response", "r"}, {"norm_x", 0.5}, {"norm_y", 0.5}};
    record["previous_id"] = previous_id;
    record["previous_document"] = "Pump spec Rev A.pdf";
    record["carry_state"] = state;
    if (previous_text) record["previous_text"] = previous_text;
    if (new_text) record["new_text"] = new_text;
    return record;
}

// A revision of three pages: each kind of carried point, a point placed in this revision, and a
// carried point on a page the document does not have.
CommentStore revision_b() {
    CommentStore store = CommentStore::with_empty_pages(3);
    Json& json = store.json();
    json["0"]["1.1"] = {{"internal", "new in Rev B"}, {"response", ""}, {"norm_x", 0.1}, {"norm_y", 0.1}};
    json["0"]["1.2"] = carried("2.10", "carried", "Flanges to EN 1092-1.");
    json["1"]["2.1"] =
        carried("2.9", "text changed", "The pump shall deliver 40 m3/h.", "The pump shall deliver 45 m3/h.");
    json["1"]["2.2"] = carried("10.1", "not found", "Bolts shall be galvanised.");
    json["2"]["3.1"] = carried("1.2", "placed by hand", "Seals to be checked.");
    json["7"]["8.1"] = carried("1.1", "carried");
    return store;
}

const QStringList revision_b_lines{
    "Carry-over report",
    "=================",
    "Previous revision: Pump spec Rev A.pdf",
    "New revision: Pump spec Rev B.pdf",
    "Date: 2026-12-17",
    "",
    "Previous point: 1.2",
    "  New point: 3.1",
    "  State: placed by hand",
    "  Previous text: Seals to be checked.",
    "",
    "Previous point: 2.9",
    "  New point: 2.1",
    "  State: text changed",
    "  Previous text: The pump shall deliver 40 m3/h.",
    "  New text: The pump shall deliver 45 m3/h.",
    "",
    "Previous point: 2.10",
    "  New point: 1.2",
    "  State: carried",
    "",
    "Previous point: 10.1",
    "  New point: not found",
    "  State: not found",
    "  Previous text: Bolts shall be galvanised.",
};

// The lines of a text report; every line, the last included, ends in a line feed.
QStringList lines_of(const QString& text) {
    if (!text.endsWith('\n')) return {"<no final line feed>"};
    QStringList lines = text.split('\n');
    lines.removeLast();
    return lines;
}

// The report PDF as written, read back in reading order, page by page from the top.
test::PdfSummary write_and_read(const ReportLayout& layout) {
    QTemporaryDir dir;
    const QString path = dir.filePath("carry-over.pdf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the report");
    file.write(pdf::write_report_pdf(to_report_pdf(layout, "Carry-over report", date)));
    file.close();
    // To look at the reports: TALLIMAR_KEEP_REPORTS=folder keeps a copy of each, named by its test.
    if (const QString keep = qEnvironmentVariable("TALLIMAR_KEEP_REPORTS"); !keep.isEmpty()) {
        QString name = QString::fromUtf8(QTest::currentTestFunction());
        if (const char* tag = QTest::currentDataTag()) name += '_' + QString::fromUtf8(tag);
        QFile::copy(path, keep + '/' + name.replace(QRegularExpression("[^A-Za-z0-9_]"), "_") + ".pdf");
    }
    test::PdfSummary pdf = test::read_pdf(path);
    std::stable_sort(pdf.lines.begin(), pdf.lines.end(), [](const auto& a, const auto& b) {
        return a.page != b.page ? a.page < b.page : a.origin.y() < b.origin.y();
    });
    return pdf;
}

bool is_footer(const test::TextLine& line) {
    return qAbs(pdf::a4_height - line.origin.y() - footer_y_mm * points_per_mm) < 0.01;
}

QStringList words_of(const QString& text) {
    return text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
}

QString cyrillic_sentence() {
    QStringList words;
    const QStringList pool{"\u041d\u0430\u0441\u043e\u0441", "\u0434\u043e\u043b\u0436\u0435\u043d",
                           "\u043f\u043e\u0434\u0430\u0432\u0430\u0442\u044c", "\u0432\u043e\u0434\u0443"};
    for (int i = 0; i < 60; ++i) words << pool[i % pool.size()] + QString::number(i);
    return words.join(' ');
}

const QString chinese_line =
    QString(
        "\u6cf5\u7684\u989d\u5b9a\u6d41\u91cf\u5e94\u4e3a\u6bcf\u5c0f\u65f6\u56db\u5341\u4e94\u7acb\u65b9"
        "\u7c73\uff0c\u6cd5\u5170\u6309\u7167\u6807\u51c6\u5236\u9020\u3002")
        .repeated(4);

}  // namespace

class CarryOverReportTest : public QObject {
    Q_OBJECT

private slots:
    // One entry for each point that came from the earlier revision, in the order of its old ids;
    // the texts only where they say what changed or what was lost.
    void text_report() {
        const auto entries = carried_entries(revision_b(), 3);
        QCOMPARE(lines_of(carry_over_report_text("Pump spec Rev B.pdf", entries, date)), revision_b_lines);
    }

    void text_report_without_carried_points() {
        CommentStore store = CommentStore::with_empty_pages(2);
        store.json()["0"]["1.1"] = {{"internal", "x"}, {"response", "y"}, {"norm_x", 0.1}, {"norm_y", 0.1}};
        // An empty previous id names no earlier point.
        store.json()["1"]["2.1"] = {{"internal", "x"}, {"previous_id", ""}, {"carry_state", "carried"}};
        const auto entries = carried_entries(store, 2);
        QVERIFY(entries.empty());
        QCOMPARE(lines_of(carry_over_report_text("Pump spec Rev B.pdf", entries, date)),
                 QStringList({"Carry-over report", "=================", "New revision: Pump spec Rev B.pdf",
                              "Date: 2026-12-17", "",
                              "No point of this document was carried over from an earlier revision."}));
    }

    // Old ids in the document's order, each carried to the next id of page 1; the entries in the order
    // of the old ids, as "old>new".
    void order_of_previous_ids_data() {
        QTest::addColumn<QStringList>("previous");
        QTest::addColumn<QStringList>("ordered");
        QTest::newRow("2.10 after 2.9")
            << QStringList{"2.10", "2.9", "2.1"} << QStringList{"2.1>1.3", "2.9>1.2", "2.10>1.1"};
        QTest::newRow("page 10 after page 9")
            << QStringList{"10.1", "9.12", "1.30"} << QStringList{"1.30>1.3", "9.12>1.2", "10.1>1.1"};
        QTest::newRow("leading zeros") << QStringList{"2.010", "2.9"} << QStringList{"2.9>1.2", "2.010>1.1"};
        QTest::newRow("numbers beyond 64 bits") << QStringList{"99999999999999999999.1", "2.1"}
                                                << QStringList{"2.1>1.2", "99999999999999999999.1>1.1"};
        QTest::newRow("other ids last, in text order")
            << QStringList{"b", "1.2.3", "3.1", "a.1", "1."}
            << QStringList{"3.1>1.3", "1.>1.5", "1.2.3>1.2", "a.1>1.4", "b>1.1"};
        QTest::newRow("equal ids in the document's order")
            << QStringList{"4.1", "3.1", "4.1"} << QStringList{"3.1>1.2", "4.1>1.1", "4.1>1.3"};
    }
    void order_of_previous_ids() {
        QFETCH(QStringList, previous);
        QFETCH(QStringList, ordered);
        CommentStore store = CommentStore::with_empty_pages(1);
        for (int i = 0; i < previous.size(); ++i)
            store.json()["0"][QString("1.%1").arg(i + 1).toStdString()] =
                carried(previous[i].toUtf8().constData(), "carried");
        QStringList got;
        for (const CarriedEntry& entry : carried_entries(store, 1))
            got << entry.previous_id + '>' + entry.new_id;
        QCOMPARE(got, ordered);
    }

    // Pages ahead of the page order in the store, and odd values: the entries come from the
    // document's pages in page order, and a text with line breaks reads as one line.
    void entries_of_an_odd_store() {
        const Json json = read_json_text(R"({
            "1": {"2.1": {"previous_id": "5.1", "carry_state": "not found",
                          "previous_text": "first\r\nsecond\nthird", "previous_document": 7}},
            "0": {"1.1": {"previous_id": "5.1", "carry_state": "sideways", "previous_document": "A.pdf"},
                  "1.2": {"previous_id": 51}, "1.3": "not a record"}})");
        const auto entries = carried_entries(CommentStore(json), 2);
        QCOMPARE(int(entries.size()), 2);
        QCOMPARE(entries[0].new_id, QString("1.1"));
        QCOMPARE(entries[0].state, QString("sideways"));
        QCOMPARE(entries[1].new_id, QString("2.1"));
        QCOMPARE(entries[1].placed, false);
        QCOMPARE(entries[1].previous_text, QString("first second third"));
        QCOMPARE(previous_documents(entries), QString("A.pdf"));
        QCOMPARE(lines_of(carry_over_report_text("B.pdf", entries, date)).mid(6),
                 QStringList({"Previous point: 5.1", "  New point: 1.1", "  State: sideways", "",
                              "Previous point: 5.1", "  New point: not found", "  State: not found",
                              "  Previous text: first second third"}));
    }

    void previous_documents_named_once() {
        CommentStore store = CommentStore::with_empty_pages(1);
        store.json()["0"]["1.1"] = carried("1.1", "carried");
        store.json()["0"]["1.2"] = carried("1.2", "carried");
        store.json()["0"]["1.3"] = carried("1.3", "carried");
        store.json()["0"]["1.3"]["previous_document"] = "Pump spec Rev 0.pdf";
        QCOMPARE(previous_documents(carried_entries(store, 1)),
                 QString("Pump spec Rev A.pdf, Pump spec Rev 0.pdf"));
    }

    // The PDF read back: the text report's lines in the same order, headings in bold, the entries'
    // lines indented; the title, fields and first entry as far down as in the review report.
    void pdf_report() {
        const auto entries = carried_entries(revision_b(), 3);
        const ReportLayout layout = carry_over_report_layout("Pump spec Rev B.pdf", entries, date);
        const test::PdfSummary pdf = write_and_read(layout);
        QCOMPARE(pdf.page_count, 1);
        QStringList body;
        for (const test::TextLine& line : pdf.lines) {
            if (is_footer(line)) continue;
            body << line.text;
            const bool heading = line.text.startsWith("Carry-over") || line.text.startsWith("Previous point");
            QCOMPARE(line.font, QString(heading ? "Helvetica-Bold" : "Helvetica"));
            const bool indented = !heading && !line.text.startsWith("Previous revision") &&
                                  !line.text.startsWith("New revision") && !line.text.startsWith("Date");
            QVERIFY2(qAbs(line.origin.x() - (indented ? 25 : 20) * points_per_mm) < 0.01,
                     qPrintable(line.text));
        }
        QStringList expected;
        for (const QString& line : revision_b_lines)
            if (!line.isEmpty() && !line.startsWith("=")) expected << line.trimmed();
        QCOMPARE(body, expected);
        QCOMPARE(
            layout_rows(layout).mid(0, 6),
            QStringList({"0 B 16 20 277 Carry-over report",
                         "0 R 12 20 267 Previous revision: Pump spec Rev A.pdf",
                         "0 R 12 20 261 New revision: Pump spec Rev B.pdf", "0 R 12 20 255 Date: 2026-12-17",
                         "0 B 12 20 239 Previous point: 1.2", "0 R 10 25 234 New point: 3.1"}));
    }

    void pdf_report_without_carried_points() {
        const test::PdfSummary pdf =
            write_and_read(carry_over_report_layout("Pump spec Rev B.pdf", {}, date));
        QCOMPARE(pdf.page_count, 1);
        QStringList body;
        for (const test::TextLine& line : pdf.lines)
            if (!is_footer(line)) body << line.text;
        QCOMPARE(body,
                 QStringList({"Carry-over report", "New revision: Pump spec Rev B.pdf", "Date: 2026-12-17",
                              "No point of this document was carried over from an earlier revision."}));
    }

    // Long lines in scripts beyond WinAnsi wrap inside the text area with every word kept, over as
    // many pages as they take; headings never stand below 3 cm, lines never below 2 cm.
    void pdf_long_texts_data() {
        QTest::addColumn<QString>("previous_text");
        QTest::addColumn<QString>("new_text");
        QTest::newRow("cyrillic") << cyrillic_sentence() << cyrillic_sentence().replace("45", "46");
        QTest::newRow("chinese") << chinese_line << chinese_line + "\u3002";
    }
    void pdf_long_texts() {
        QFETCH(QString, previous_text);
        QFETCH(QString, new_text);
        CommentStore store = CommentStore::with_empty_pages(1);
        for (int i = 1; i <= 12; ++i)
            store.json()["0"][QString("1.%1").arg(i).toStdString()] =
                carried(QString("3.%1").arg(i).toUtf8().constData(), "text changed",
                        previous_text.toUtf8().constData(), new_text.toUtf8().constData());
        const auto entries = carried_entries(store, 1);
        const ReportLayout layout = carry_over_report_layout("B.pdf", entries, date);
        QVERIFY(layout.page_count > 1);
        for (const PlacedString& s : layout.strings)
            QVERIFY2(s.y_mm >= (s.text.startsWith("Previous point") ? 30 : 20), qPrintable(s.text));

        const test::PdfSummary pdf = write_and_read(layout);
        QCOMPARE(pdf.page_count, layout.page_count);
        QString text;
        for (const test::TextLine& line : pdf.lines) {
            QVERIFY2(line.bounds.left() >= 20 * points_per_mm - 0.01, qPrintable(line.text));
            QVERIFY2(line.bounds.right() <= 190 * points_per_mm + 0.01, qPrintable(line.text));
            if (!is_footer(line)) text += line.text + '\n';
        }
        // Each entry's texts whole and in order, wherever its lines were broken (Chinese breaks
        // between any two characters, so blanks are compared away).
        const QString joined = words_of(text).join(QString());
        const QString entry =
            words_of("Previous text: " + previous_text + " New text: " + new_text).join(QString());
        QCOMPARE(joined.count(entry), 12);
    }
};

QTEST_GUILESS_MAIN(CarryOverReportTest)
#include "carry_over_report_test.moc"
