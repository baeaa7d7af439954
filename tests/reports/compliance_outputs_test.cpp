/*
 * Checks the compliance statement and the deviation list, from the PDFs and comment files of a
 * project folder to the finished PDF and workbook. A shared project is written once, with points
 * placed on known clauses. The tests build a statement from it and then check its clauses, the
 * rows derived from them, or the files made from those rows and read back. Distinctive words in
 * the internal remarks show whether such a remark has reached an output. The running header test
 * writes a project of its own, and the cancel test stops the build before it begins.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "files/json_text.h"
#include "pdf_fixtures.h"
#include "pdf_readback.h"
#include "reports/answer_limits.h"
#include "reports/compliance_outputs.h"
#include "reports/sheet_table.h"
#include "reports/table_workbook.h"
#include "review/naming.h"

using namespace tallimar;
using namespace tallimar::test;

// Test data columns store their values in a QVariant, so the vector type has to be known to the
// meta-type system. The declaration must stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(std::vector<tallimar::PointKind>)

namespace {

// A failed QVERIFY2 in a helper marks the running test as failed but by default returns from the
// helper only, so the caller goes on without the file.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// Where a point at (x, y) of the upright US Letter page (y from the top) is shown on the page turned
// clockwise by rotation, as a share of the shown page's width and height.
QPointF shown_share(QPointF p, int rotation) {
    // Only 180 is turned; any other value is taken as upright. The point (100, 148) becomes
    // (512/612, 644/792), about (0.84, 0.81), on the turned page, and about (0.16, 0.19) on an
    // upright one.
    return rotation == 180 ? QPointF((612 - p.x()) / 612, (792 - p.y()) / 792)
                           : QPointF(p.x() / 612, p.y() / 792);
}

// Builds one record of a comment file. An empty kind leaves the "compliance" key out altogether,
// which makes the point a plain comment.
Json point(const char* internal, const char* response, const char* kind, QPointF share) {
    Json record{{"internal", internal}, {"response", response}, {"norm_x", share.x()}, {"norm_y", share.y()}};
    if (*kind) record["compliance"] = kind;
    return record;
}

// The pointer goes into the statement's own clause list, so the statement must outlive it. A
// clause that is not there gives null, so callers verify the pointer before they use it.
const StatementClause* find_clause(const ComplianceStatement& statement, const QString& document,
                                   const QString& number) {
    for (const StatementClause& clause : statement.clauses)
        if (clause.document == document && clause.number == number) return &clause;
    return nullptr;
}

}  // namespace

// Qt Test runs initTestCase once before the other slots. These only read the shared project and
// write their own outputs to separate temporary folders, so none depends on what another has done.
// The project folder goes away with the test object.
class ComplianceOutputsTest : public QObject {
    Q_OBJECT

    QTemporaryDir project;

private slots:
    // Clauses on three pages, the second turned upside down, with points of every kind; and a
    // document of plain text beside it.
    void initTestCase() {
        QVERIFY(project.isValid());
        const QString review = QDir(project.path()).filePath(review_folder_name);
        QVERIFY(QDir().mkpath(review));
        TextPdfOptions options;
        // One rotation for each page. The points on the second page must therefore be given
        // through shown_share with 180, or they would land on other clauses.
        options.rotations = {0, 180, 0};
        write_text_pdf(project.path(), "pumps.pdf",
                       {{{"1 General", 72, 90},
                         {"1.1 This specification covers the supply of pumps.", 72, 120},
                         {"1.2 The pumps shall deliver 40 m3/h at 6 bar and shall be", 72, 150},
                         {"driven by electric motors of the same make.", 72, 163},
                         {"1.3 Spares shall be listed.", 72, 190}},
                        {{"2 Materials", 72, 90},
                         {"2.1 The casing shall be of cast iron.", 72, 120},
                         {"2.2 Seals shall be of EPDM and shall", 72, 150},
                         {"resist mineral oil.", 72, 163},
                         {"2.3 Bolts shall be of stainless steel", 72, 190}},
                        {{"to grade A4-70 throughout.", 72, 90},
                         {"3 Testing", 72, 130},
                         {"3.1 Each pump shall be tested at 10 bar.", 72, 160},
                         {"3.2 Test records shall be kept for ten years.", 72, 190}}},
                       options);
        write_text_pdf(project.path(), "letter.pdf",
                       {{{"Dear bidder, please find the tender enclosed.", 72, 90}},
                        {{"The site visit is on Monday at the main gate.", 72, 90}}});
        // The outer keys count pages from zero while the point numbers count them from one, so
        // page "0" holds the points 1.1 and 1.2. Point numbers have nothing to do with clause
        // numbers: point 1.1 belongs to clause 1.2.
        Json pumps = Json::object();
        // y = 160 lies between the two lines of clause 1.2, at 150 and 163, so the point must be
        // given to that clause by its place.
        pumps["0"]["1.1"] = point("Motor make? Quokkafrost", "We offer motors of another make.", "Deviation",
                                  shown_share({100, 160}, 0));
        pumps["0"]["1.2"] = point("", "Spares list attached.", "", shown_share({100, 188}, 0));
        // The place is given as on the upright page, just above clause 2.2 at y = 150, and then
        // turned with the page.
        pumps["1"]["2.1"] = point("", "Which oil grade?", "Clarification", shown_share({100, 148}, 180));
        pumps["1"]["2.2"] = point("", "Duplex bolts offered.", "Alternative", shown_share({100, 188}, 180));
        // With an empty response this point has nothing for the customer. Clause 3.1 must stay at
        // "Complies", and neither the remark nor the point's number may be seen in the statement.
        pumps["2"]["3.1"] = point("Zirbelmaut only", "", "", shown_share({100, 158}, 0));
        pumps["2"]["3.2"] =
            point("", "Records kept for five years.", "Deviation", shown_share({100, 188}, 0));
        // This second point on clause 3.2 begins with the header line that names document, page
        // and point. The statement must drop that line and keep the answer below it.
        pumps["2"]["3.3"] = point("", "pumps.pdf - Page 3 - Point 3.3 :\nSee our quality plan.", "",
                                  shown_share({100, 190}, 0));
        // The file is named after the document without its extension, followed by the same "NoRef"
        // that the tests pass to build_compliance_statement.
        write(QDir(review).filePath("pumps_NoRef.json"),
              QByteArray::fromStdString(write_json_text(pumps, JsonEscaping::KeepNonAscii)));
        Json letter = Json::object();
        // Only the second page of the letter gets a point, so its first page shows what an
        // unanswered page looks like.
        letter["1"]["1.1"] = point("", "Noted, we attend.", "Clarification", shown_share({100, 88}, 0));
        write(QDir(review).filePath("letter_NoRef.json"),
              QByteArray::fromStdString(write_json_text(letter, JsonEscaping::KeepNonAscii)));
    }

    void compliance_of_kinds_data() {
        QTest::addColumn<std::vector<PointKind>>("kinds");
        QTest::addColumn<QString>("expected");
        using K = PointKind;
        // The strongest kind decides, in the order Deviation, Alternative, Clarification, Comment.
        // In the last row the deviation stands second of four, so taking the first or the last
        // kind would not pass.
        QTest::newRow("no point") << std::vector<K>{} << "Complies";
        QTest::newRow("comments only") << std::vector<K>{K::Comment, K::Comment} << "Complies (see remark)";
        QTest::newRow("clarification") << std::vector<K>{K::Comment, K::Clarification} << "Clarification";
        QTest::newRow("alternative over clarification")
            << std::vector<K>{K::Clarification, K::Alternative} << "Alternative";
        QTest::newRow("deviation over all")
            << std::vector<K>{K::Alternative, K::Deviation, K::Clarification, K::Comment} << "Deviation";
    }
    void compliance_of_kinds() {
        QFETCH(std::vector<PointKind>, kinds);
        QFETCH(QString, expected);
        QCOMPARE(compliance_text(compliance_of(kinds)), expected);
    }

    // Every clause in reading order, the turned page's among them, with the compliance its points
    // give it; a point with only an internal remark leaves its clause complying.
    void statement_lists_every_clause() {
        const ComplianceStatement statement = build_compliance_statement(project.path(), "NoRef");
        // A warning would mean that a document or comment file was not fully taken in, so it is
        // ruled out first and shown if there is one.
        QVERIFY2(statement.warnings.isEmpty(), qPrintable(statement.warnings.join('\n')));
        QStringList pumps;
        for (const StatementClause& clause : statement.clauses)
            if (clause.document == "pumps.pdf")
                pumps << clause.number + " " + compliance_text(clause.compliance());
        QCOMPARE(pumps,
                 QStringList({"1 Complies", "1.1 Complies", "1.2 Deviation", "1.3 Complies (see remark)",
                              "2 Complies", "2.1 Complies", "2.2 Clarification", "2.3 Alternative",
                              "3 Complies", "3.1 Complies", "3.2 Deviation"}));
        const StatementClause* glands = find_clause(statement, "pumps.pdf", "2.2");
        QVERIFY(glands);
        // The heading joins the clause's two printed lines with a space and leaves the number out.
        QCOMPARE(glands->heading, QString("Seals shall be of EPDM and shall resist mineral oil."));
        // Clause pages count from one, so the clause whose point is stored under page "1" stands
        // on page 2.
        QCOMPARE(glands->page, 2);
        // The response's header line is the dialog's, not the customer's.
        const StatementClause* records = find_clause(statement, "pumps.pdf", "3.2");
        QVERIFY(records);
        // Points 3.2 and 3.3 both stand at clause 3.2 and keep their order, so index 1 is point
        // 3.3. The size is checked first because the next lines use that index.
        QCOMPARE(records->points.size(), size_t(2));
        QCOMPARE(records->points[1].response, QString("See our quality plan."));
        QCOMPARE(records->points[1].printed_page, QString("3"));

        // A document without numbered clauses is answered page by page.
        QStringList letter;
        for (const StatementClause& clause : statement.clauses)
            if (clause.document == "letter.pdf")
                letter << clause.heading + " " + compliance_text(clause.compliance());
        QCOMPARE(letter, QStringList({"Page 1 Complies", "Page 2 Clarification"}));

        const auto rows = compliance_statement_rows(statement);
        // Each clause gives exactly one row, those without any point included.
        QCOMPARE(rows.size(), statement.clauses.size());
        // Documents stand in the folder's listing order.
        const auto row_of = [&](const QString& document, const QString& number) {
            for (const QStringList& row : rows)
                if (row[0] == document && row[1] == number) return row;
            // An empty row makes the comparison below fail with a readable difference when the
            // clause is not found.
            return QStringList();
        };
        const QStringList row_1_2 = row_of("pumps.pdf", "1.2");
        // A row holds document, number, heading, page, compliance, the points behind it and their
        // responses. The long heading of clause 1.2 is cut with an ellipsis, while the shorter one
        // of 2.2 above stays whole.
        QCOMPARE(row_1_2,
                 QStringList({"pumps.pdf", "1.2", "The pumps shall deliver 40 m3/h at 6 bar and shall be…",
                              "1", "Deviation", "Point 1.1, page 1 (Deviation)",
                              "Point 1.1: We offer motors of another make."}));
        // No cell of any row may hold a word of the internal remarks, nor the number of point 3.1,
        // whose response is empty.
        for (const QStringList& row : rows)
            for (const QString& cell : row)
                QVERIFY2(!cell.contains("Quokkafrost") && !cell.contains("Zirbelmaut") &&
                             !cell.contains("Point 3.1"),
                         qPrintable(cell));
    }

    // Only deviations, alternatives and clarifications, each with its clause's own text; a clause
    // running onto the next page takes the text it continues with.
    void deviation_list_quotes_each_clause() {
        const ComplianceStatement statement = build_compliance_statement(project.path(), "NoRef");
        // The documents in the folder's listing order: the pumps first here, then the letter.
        std::vector<QStringList> rows;
        // The rows are gathered document by document, so the indexes used below hold whichever
        // document the folder lists first.
        for (const char* document : {"pumps.pdf", "letter.pdf"})
            for (const QStringList& row : deviation_list_rows(statement))
                if (row[0] == document) rows.push_back(row);
        QStringList listed;
        for (const QStringList& row : rows) listed << row[1] + " | " + row[5];
        QCOMPARE(listed,
                 QStringList({"1.2 The pumps shall deliver 40 m3/h at 6 bar and shall be… | Deviation",
                              "2.2 Seals shall be of EPDM and shall resist mineral oil. | Clarification",
                              "2.3 Bolts shall be of stainless steel | Alternative",
                              "3.2 Test records shall be kept for ten years. | Deviation",
                              "Page 2 | Clarification"}));
        // Column 1 may be cut short, but column 2 quotes the clause in full. It must reach the
        // second line of clause 1.2 and stop before clause 1.3.
        QVERIFY2(rows[0][2].contains("driven by electric motors of the same make."), qPrintable(rows[0][2]));
        QVERIFY2(!rows[0][2].contains("1.3"), qPrintable(rows[0][2]));
        // Row 2 is clause 2.3, which begins on page 2. Its text must take in the first line of
        // page 3 and end before the next heading there.
        QVERIFY2(rows[2][2].startsWith("2.3 Bolts") && rows[2][2].contains("to grade A4-70 throughout."),
                 qPrintable(rows[2][2]));
        QVERIFY2(!rows[2][2].contains("3 Testing"), qPrintable(rows[2][2]));
        // For a document without numbered clauses the quoted text is that of the whole page.
        QCOMPARE(rows[4][2], QString("The site visit is on Monday at the main gate."));
        QCOMPARE(rows[3][3], QString("3"));
        QCOMPARE(rows[3][6], QString("Records kept for five years."));
    }

    // The PDFs hold what the tables hold, page by page, as a reader finds it.
    void pdfs_read_as_the_tables() {
        const ComplianceStatement statement = build_compliance_statement(project.path(), "NoRef");
        QTemporaryDir out;
        const QString statement_pdf = QDir(out.path()).filePath("statement.pdf");
        const QString list_pdf = QDir(out.path()).filePath("list.pdf");
        write(statement_pdf,
              pdf::write_report_pdf(to_report_pdf(compliance_statement_layout("Pumps", statement),
                                                  compliance_statement_title("Pumps"))));
        write(list_pdf, pdf::write_report_pdf(to_report_pdf(deviation_list_layout("Pumps", statement),
                                                            deviation_list_title("Pumps"))));
        QString text;
        // The printed lines are joined with line breaks, so a phrase is found only if it stands on
        // one line of the page. The phrases looked for are short for that reason.
        for (const TextLine& line : read_pdf(statement_pdf).lines) text += line.text + '\n';
        for (const char* expected :
             {"Compliance Statement: Pumps", "Document: pumps.pdf", "Complies (see remark)",
              "Point 3.2, page 3", "Records kept for five years.", "Page 2"})
            QVERIFY2(text.contains(expected), qPrintable(expected + QString("\n") + text));
        QString list;
        for (const TextLine& line : read_pdf(list_pdf).lines) list += line.text + '\n';
        QVERIFY2(list.contains("Clarification") && list.contains("resist mineral oil.") &&
                     list.contains("Duplex bolts offered."),
                 qPrintable(list));
        // The spares point has no kind and so belongs in the statement but not in this list. The
        // other word comes from an internal remark and belongs in neither.
        QVERIFY2(!list.contains("Spares list attached.") && !list.contains("Zirbelmaut"), qPrintable(list));
    }

    // The workbook holds the table as it was given, every cell as text, the number column as numbers.
    void workbook_reads_back() {
        const ComplianceStatement statement = build_compliance_statement(project.path(), "NoRef");
        const WorkbookTable table{"Deviations", deviation_list_header(), deviation_list_rows(statement), -1,
                                  -1};
        QTemporaryDir out;
        const QString path = QDir(out.path()).filePath("list.xlsx");
        write(path, table_workbook(table, ProjectInfo()));
        SheetTable sheet;
        ReadBudget budget("list.xlsx");
        // The sheet is moved out because it is needed after the callback has returned. If there
        // were several sheets, the last one read would remain.
        for_each_workbook_sheet(path, budget, [&](SheetTable&& read) {
            sheet = std::move(read);
            return true;
        });
        // One row more than the table, for the header. If no sheet was read the size is 0 and the
        // test ends here, before any row is indexed.
        QCOMPARE(sheet.size(), table.rows.size() + 1);
        for (int c = 0; c < table.header.size(); ++c) QCOMPARE(sheet[0].cell(c), table.header[c]);
        for (size_t r = 0; r < table.rows.size(); ++r)
            for (int c = 0; c < table.header.size(); ++c) QCOMPARE(sheet[r + 1].cell(c), table.rows[r][c]);
    }

    // The user gives up: the statement ends unfinished.
    // A running header that names the chapter and a company footer, on every page but without a
    // page number, are neither clauses nor part of a clause's text; a point at the top of a page
    // stands in the clause carried onto it, not in the header above it.
    void running_headers_without_page_numbers() {
        // A folder of its own keeps this document out of the shared project, whose clause lists
        // and document count other tests compare exactly.
        QTemporaryDir own;
        QVERIFY(own.isValid());
        const QString review = QDir(own.path()).filePath(review_folder_name);
        QVERIFY(QDir().mkpath(review));
        // The header has the same words as the real chapter heading on the first page. Clause 4
        // must still be listed once, from the heading at y = 90 and not from the band at y = 40.
        const std::vector<FixtureText> band{{"4 Tender Requirements", 72, 40, 9},
                                            {"Northwind Water Board - Confidential", 220, 770, 9}};
        std::vector<std::vector<FixtureText>> pages{
            {{"4 Tender Requirements", 72, 90, 13}, {"4.1 The bidder shall submit three copies.", 72, 120}},
            {{"4.2 Prices shall be fixed for the whole", 72, 90}, {"period of the contract", 72, 103}},
            {{"and shall include all duties.", 72, 90},
             {"4.3 The tender remains valid for 90 days.", 72, 120}},
            {{"4.4 Questions shall be put in writing.", 72, 90}}};
        // The band goes in front of each page's own texts, so the header comes first there too.
        // The loop takes the pages by reference, since it changes them.
        for (auto& page : pages) page.insert(page.begin(), band.begin(), band.end());
        write_text_pdf(own.path(), "terms.pdf", pages);
        Json terms = Json::object();
        // y = 86 lies just above the first line of the third page, at y = 90, with only the
        // running header higher up. The point must go to clause 4.2, which continues there from
        // the page before.
        terms["2"]["3.1"] =
            point("", "Prices are fixed for twelve months.", "Deviation", shown_share({100, 86}, 0));
        write(QDir(review).filePath("terms_NoRef.json"),
              QByteArray::fromStdString(write_json_text(terms, JsonEscaping::KeepNonAscii)));

        const ComplianceStatement statement = build_compliance_statement(own.path(), "NoRef");
        QVERIFY2(statement.warnings.isEmpty(), qPrintable(statement.warnings.join('\n')));
        QStringList clauses;
        for (const StatementClause& clause : statement.clauses)
            clauses << clause.number + " " + compliance_text(clause.compliance());
        QCOMPARE(clauses, QStringList({"4 Complies", "4.1 Complies", "4.2 Deviation", "4.3 Complies",
                                       "4.4 Complies"}));
        const StatementClause* prices = find_clause(statement, "terms.pdf", "4.2");
        QVERIFY(prices);
        // Lines on one page are joined with a space, and the part from the next page follows after
        // a line break. Neither header nor footer may come between the two.
        QCOMPARE(prices->text, QString("4.2 Prices shall be fixed for the whole period of the contract\n"
                                       "and shall include all duties."));
        for (const StatementClause& clause : statement.clauses)
            QVERIFY2(!clause.text.contains("Northwind"), qPrintable(clause.text));
    }

    void cancel_ends_early() {
        ExportProgress progress;
        // Cancelled before the build starts, so no clause may be gathered, yet the total is still
        // set to the two documents of the shared project.
        progress.cancel();
        const ComplianceStatement statement = build_compliance_statement(project.path(), "NoRef", &progress);
        QVERIFY(statement.clauses.empty());
        QCOMPARE(progress.total(), 2);
    }
};

// Runs with a QCoreApplication only, so nothing tested here may need a window or a widget.
QTEST_GUILESS_MAIN(ComplianceOutputsTest)
#include "compliance_outputs_test.moc"
