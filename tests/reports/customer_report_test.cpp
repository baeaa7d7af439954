/*
 * Checks the customer report in both its forms, plain text and placed PDF strings, and the steps
 * that feed it. The data path under test starts with choosing a comment file for each document,
 * goes on to reading the usable responses out of its JSON, and ends with rendering them as text or
 * laying them out on pages. The early tests work on values built in memory, while the gathering
 * tests build a temporary project folder and read it back from disk. Slots whose names end in
 * _data supply the rows for the slot of the same name without that ending.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "base/error.h"
#include "files/json_text.h"
#include "layout_table.h"
#include "reports/customer_report.h"

using namespace tallimar;
using tallimar::test::layout_rows;

namespace {

// The first response mixes \n, \r\n, an empty line, leading spaces and a trailing \r. Splitting
// and cleaning it has to give four lines: "First line", "indented", an empty one and "last".
std::vector<DocumentResponses> two_documents() {
    return {{"Pump Spec.pdf", {{"1.1", "First line\n   indented\r\n\nlast\r"}, {"3.1", "Accepted."}}},
            {"notes.DOCX", {{"2.4", "We offer C3."}}}};
}

// The QFile closes when it goes out of scope, so the bytes are on disk once this returns. A
// failing QVERIFY marks the test as failed but leaves this helper alone, and the calling test runs
// on.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Builds a comment file with a single point 1.1 on page key "0". The response is the one part that
// varies, so a test can tell from the gathered text which file was read.
QByteArray comment_file(const char* response) {
    // The nesting is page key, then point id, then the point's record. The record also has an
    // internal remark, which the gathering tests never expect back.
    Json root = {
        {"0", {{"1.1", {{"internal", "x"}, {"response", response}, {"norm_x", 0.5}, {"norm_y", 0.5}}}}}};
    return QByteArray::fromStdString(write_json_text(root, JsonEscaping::KeepNonAscii));
}

// Every character 14 points wide: 34 characters fit from x 2 cm to the right margin, 33 from 2.5 cm.
double fourteen_points(pdf::StandardFont, double, const QString& text) { return 14.0 * text.size(); }

}  // namespace

class CustomerReportTest : public QObject {
    Q_OBJECT

private slots:
    // Compares the whole text, so spacing counts. Each response line is indented by two spaces,
    // even the empty one, which therefore appears as two bare spaces. One blank line follows each
    // response and one more follows each document, which is why the text ends with two.
    void text_report() {
        const QString expected =
            "RESPONSE TO SPECIFICATIONS: Pump / Line 2\n"
            "========================================\n"
            "\n"
            "Document: Pump Spec.pdf\n"
            "----------------------------------------\n"
            "Punt 1.1:\n"
            "  First line\n"
            "  indented\n"
            "  \n"
            "  last\n"
            "\n"
            "Punt 3.1:\n"
            "  Accepted.\n"
            "\n"
            "\n"
            "Document: notes.DOCX\n"
            "----------------------------------------\n"
            "Punt 2.4:\n"
            "  We offer C3.\n"
            "\n"
            "\n";
        QCOMPARE(customer_report_text("Pump / Line 2", two_documents()), expected);
    }

    // A missing name and an empty name are different cases: the first falls back to
    // Unknown_Project, the second stays empty in both the title and the file name.
    void project_names_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("file");
        QTest::newRow("missing") << R"({"Date": "x"})"
                                 << "RESPONSE TO SPECIFICATIONS: Unknown_Project\n"
                                 << "Response_to_Specifications_Unknown_Project.pdf";
        QTest::newRow("empty") << R"({"Projectname": ""})"
                               << "RESPONSE TO SPECIFICATIONS: \n"
                               << "Response_to_Specifications_.pdf";
        // The title keeps the name untouched, including its last space. The file name drops the
        // slash and the colon and loses the trailing space, so "A/B: C " becomes "AB C".
        QTest::newRow("slash and colon") << R"({"Projectname": "A/B: C "})"
                                         << "RESPONSE TO SPECIFICATIONS: A/B: C \n"
                                         << "Response_to_Specifications_AB C.pdf";
    }
    // With no documents the report is just its head: the title, forty equals signs and a blank
    // line. The title column already ends in its own newline, so only the rest is appended here.
    void project_names() {
        QFETCH(QString, record);
        QFETCH(QString, title);
        QFETCH(QString, file);
        const QString name = customer_project_name(ProjectInfo(read_json_text(record.toStdString())));
        QCOMPARE(customer_report_text(name, {}), title + QString(40, '=') + "\n\n");
        QCOMPARE(customer_report_file_name(name, ".pdf"), file);
    }

    // Title 27.7 cm, first document 26.2 cm, its first "Punt" 25.2 cm, that response's first line
    // 24.7 cm; cleaned lines; 0.4 cm after each response and nothing more between documents.
    void pdf_layout() {
        // A row gives the page counted from 0, B or R, the font size, x and y in millimetres, and
        // the text. y shrinks down the page. Response lines are 4 mm apart, so after "last" at 235
        // one line step plus the 4 mm gap puts the next "Punt" at 227.
        const QStringList expected = {
            "0 B 16 20 277 Response to Specifications: Pump / Line 2",
            "0 B 12 20 262 Document: Pump Spec.pdf",
            "0 B 10 25 252 Punt 1.1:",
            "0 R 10 25 247 First line",
            "0 R 10 25 243 indented",
            "0 R 10 25 239 ",
            "0 R 10 25 235 last",
            "0 B 10 25 227 Punt 3.1:",
            "0 R 10 25 222 Accepted.",
            "0 B 12 20 214 Document: notes.DOCX",
            "0 B 10 25 204 Punt 2.4:",
            "0 R 10 25 199 We offer C3.",
        };
        const ReportLayout layout = customer_report_layout("Pump / Line 2", two_documents());
        QCOMPARE(layout_rows(layout), expected);
        // A project without responses still gets its title and nothing else.
        QCOMPARE(layout_rows(customer_report_layout("P", {})),
                 QStringList{"0 B 16 20 277 Response to Specifications: P"});
    }

    // A long project name and document name wrap; what follows moves down with them.
    void pdf_long_strings_wrap() {
        // With 14 points a character, "Response to Specifications:" has 27 characters and the next
        // word would make 36, more than the 34 that fit, so the title breaks there. The second
        // title line is exactly 34 long and must still fit. Two extra title lines of 7 mm and one
        // extra document line of 6 mm move "Punt 1.1:" from 252 down to 232.
        const QStringList expected = {
            "0 B 16 20 277 Response to Specifications:",
            "0 B 16 20 270 \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03cc \u03ad\u03c1\u03b3\u03bf "
            "\u03b1\u03bd\u03c4\u03bb\u03b9\u03bf\u03c3\u03c4\u03b1\u03c3\u03af\u03bf\u03c5 "
            "\u03bb\u03b9\u03bc\u03ad\u03bd\u03b1",
            "0 B 16 20 263 \u03a0\u03b5\u03b9\u03c1\u03b1\u03b9\u03ac",
            "0 B 12 20 248 Document: Technical specification",
            "0 B 12 20 242 of the pumps rev 3.pdf",
            "0 B 10 25 232 Punt 1.1:",
            "0 R 10 25 227 Accepted.",
        };
        const QString name =
            "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03cc \u03ad\u03c1\u03b3\u03bf "
            "\u03b1\u03bd\u03c4\u03bb\u03b9\u03bf\u03c3\u03c4\u03b1\u03c3\u03af\u03bf\u03c5 "
            "\u03bb\u03b9\u03bc\u03ad\u03bd\u03b1 \u03a0\u03b5\u03b9\u03c1\u03b1\u03b9\u03ac";
        QCOMPARE(layout_rows(customer_report_layout(
                     name, {{"Technical specification of the pumps rev 3.pdf", {{"1.1", "Accepted."}}}},
                     fourteen_points)),
                 expected);
    }

    // Two two-line responses and sixteen one-line ones: the sixteenth "Punt" stands at 2.3 cm and
    // its line opens the next page; later documents keep their 3 cm threshold.
    void pdf_page_breaks() {
        // The counts are chosen to reach the page bottom exactly. The first "Punt" stands at 252,
        // a two-line response takes 17 mm and a one-line response 13 mm, so the eighteenth stands
        // at 252 - 2 * 17 - 15 * 13 = 23. Its line, 5 mm lower at 18, would fall under the 20 mm
        // limit and goes to the top of the next page instead.
        DocumentResponses document{"a.pdf", {}};
        for (int i = 1; i <= 2; ++i)
            document.responses.emplace_back(QStringLiteral("1.%1").arg(i), "one\ntwo");
        for (int i = 3; i <= 18; ++i) document.responses.emplace_back(QStringLiteral("1.%1").arg(i), "one");
        // Twelve copies make the breaks fall at different places in the sequence, so the limits
        // below are tried against more than the one break worked out by hand.
        std::vector<DocumentResponses> documents(12, document);
        const ReportLayout layout = customer_report_layout("P", documents);
        const QStringList rows = layout_rows(layout);
        const int at = rows.indexOf("0 B 10 25 23 Punt 1.18:");
        // indexOf gives -1 when the row is absent. Without this check mid() would compare some
        // unrelated rows and hide the real cause.
        QVERIFY(at > 0);
        QCOMPARE(rows.mid(at, 3), QStringList({"0 B 10 25 23 Punt 1.18:", "1 R 10 25 277 one",
                                               "1 B 12 20 269 Document: a.pdf"}));
        // Document headings need more room below them than "Punt" headings and response lines do:
        // 30 mm from the bottom edge against 20 mm.
        for (const PlacedString& s : layout.strings) {
            if (s.text.startsWith("Document:")) QVERIFY(s.y_mm >= 30);
            if (s.text.startsWith("Punt") || s.text == "one" || s.text == "two") QVERIFY(s.y_mm >= 20);
        }
        // Pages count from 0 and the strings are in page order, so the last string's page plus one
        // has to be the page count, with no empty page at the end.
        QCOMPARE(layout.page_count, layout.strings.back().page + 1);
    }

    void responses_of_a_comment_file() {
        // Page "3" stands before page "0" in the file and its point comes first in the result: the
        // order of the file is kept, not sorted by page. A response of white space and a record
        // without a response are both left out, and the kept text is trimmed at both ends.
        const Json file = read_json_text(R"({
            "3": {"4.1": {"response": "  late page first\n"}},
            "0": {"1.1": {"response": " \t\n "}, "1.2": {"internal": "no response"},
                  "1.3": {"response": "kept"}}})");
        const std::vector<std::pair<QString, QString>> expected = {{"4.1", "late page first"},
                                                                   {"1.3", "kept"}};
        QCOMPARE(responses_of(file), expected);
        // Odd values inside the file are tolerated, but a root that is not an object is an error
        // for the caller to handle.
        QVERIFY_THROWS_EXCEPTION(Error, responses_of(read_json_text("[1]")));
    }

    // Anything a comment file can hold beside its points (it loads as long as the document's own
    // pages are in order) is passed over instead of failing the whole report.
    void responses_pass_over_odd_values() {
        // Covers a wrong type at each level: a page that is a string or a list, a point that is a
        // string, and a response that is a number, null or a list. The list holding " a " is not
        // unwrapped; just the plain string of 1.5 comes through.
        const Json file = read_json_text(R"({
            "x": "not a page", "7": [1, 2],
            "0": {"1.1": {"response": 2}, "1.2": "not a record", "1.3": {"response": null},
                  "1.4": {"response": [" a "]}, "1.5": {"response": " kept "}}})");
        const std::vector<std::pair<QString, QString>> expected = {{"1.5", "kept"}};
        QCOMPARE(responses_of(file), expected);
    }

    // A carried point that was not found in this revision is left out until the reviewer places it;
    // one placed by hand, or carried to its text, is the customer's like any other.
    void responses_of_carried_points() {
        // What decides is the carry_state, not the presence of a previous_id. Point 2.2 has a
        // previous_id and no state, and it is kept.
        const Json file = read_json_text(R"({
            "0": {"1.1": {"response": "carried", "previous_id": "1.4", "carry_state": "carried"},
                  "1.2": {"response": "not found", "previous_id": "1.5", "carry_state": "not found"},
                  "1.3": {"response": "changed", "previous_id": "2.1", "carry_state": "text changed"}},
            "1": {"2.1": {"response": "by hand", "previous_id": "1.6", "carry_state": "placed by hand"},
                  "2.2": {"response": "no state", "previous_id": "3.1"}}})");
        const std::vector<std::pair<QString, QString>> expected = {
            {"1.1", "carried"}, {"1.3", "changed"}, {"2.1", "by hand"}, {"2.2", "no state"}};
        QCOMPARE(responses_of(file), expected);
    }

    // For the next round the closed points are left out, and each other point tells its status and
    // the customer's reply (a record without a status is open) above our response.
    void next_round_report() {
        // Point 1.4 is rejected and has a customer reply, yet it is left out because its response
        // is empty. Point 1.1 goes because it is closed, and 1.3 gets no reply line because it has
        // no reply.
        const Json file = read_json_text(R"({
            "0": {"1.1": {"response": "Closed one", "status": "Closed", "customer_reply": "fine"},
                  "1.2": {"response": " PN 16 offered.\nSee datasheet ", "status": "Clarify",
                          "customer_reply": " Which PN?\nAnd which bolts? "},
                  "1.3": {"response": "No status yet"},
                  "1.4": {"response": "", "status": "Rejected", "customer_reply": "no"}}})");
        const std::vector<std::pair<QString, QString>> points = responses_of(file, Round::Next);
        // Status, reply and response are joined into one multi-line string under the point's id.
        // The renderers can then treat it like any response, which is why the text report below
        // indents the status lines just as it does the response. Reply and response are each
        // trimmed at the ends, but their inner line breaks stay.
        const std::vector<std::pair<QString, QString>> expected = {
            {"1.2",
             "Status: Clarify\nCustomer reply: Which PN?\nAnd which bolts?\nResponse:\nPN 16 offered.\nSee "
             "datasheet"},
            {"1.3", "Status: Open\nResponse:\nNo status yet"}};
        QCOMPARE(points, expected);
        QCOMPARE(customer_report_text("Pump", {{"spec.pdf", points}}, Round::Next),
                 QString("RESPONSE TO SPECIFICATIONS, NEXT ROUND: Pump\n"
                         "========================================\n\n"
                         "Document: spec.pdf\n"
                         "----------------------------------------\n"
                         "Punt 1.2:\n"
                         "  Status: Clarify\n"
                         "  Customer reply: Which PN?\n"
                         "  And which bolts?\n"
                         "  Response:\n"
                         "  PN 16 offered.\n"
                         "  See datasheet\n\n"
                         "Punt 1.3:\n"
                         "  Status: Open\n"
                         "  Response:\n"
                         "  No status yet\n\n\n"));
        QCOMPARE(customer_report_layout("Pump", {}, report_text_measure(), Round::Next).strings.at(0).text,
                 QString("Response to Specifications, next round: Pump"));
        // The round's suffix stands before the extension, so this report and the ordinary one get
        // different names and can lie side by side.
        QCOMPARE(customer_report_file_name("A/B", ".txt", Round::Next),
                 QString("Response_to_Specifications_AB_next_round.txt"));
        // Every round covers the closed point.
        QCOMPARE(responses_of(file).size(), size_t(3));
    }

    // Entries are "name" or "name@t", t being the modification time in seconds; left_out lists the
    // candidates that the warning must name (none: no warning).
    void comment_file_choice_data() {
        // The document under test is named in documents too, because the choice depends on which
        // other documents could claim a file.
        QTest::addColumn<QString>("document");
        QTest::addColumn<QStringList>("documents");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QStringList>("listing");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("left_out");
        const QStringList spec{"Spec.pdf"};
        // An empty reference stands for NoRef in the file name. A file with exactly the expected
        // name wins over a newer one and raises no warning.
        QTest::newRow("naming rule first, however old")
            << "Spec.pdf" << spec << "" << QStringList{"Spec_OLD.json@200", "Spec_NoRef.json@100"}
            << "Spec_NoRef.json" << QStringList{};
        // The reference is cleaned before it is compared: " P-17/ä " loses its outer spaces and
        // its slash and becomes "P-17ä".
        QTest::newRow("filtered reference")
            << "Spec.pdf" << spec << " P-17/\u00e4 " << QStringList{"Spec_x.json", "Spec_P-17\u00e4.json"}
            << "Spec_P-17\u00e4.json" << QStringList{};
        QTest::newRow("a longer name is another document's")
            << "Spec.pdf" << QStringList{"Spec.pdf", "Spec sheet B.pdf"} << ""
            << QStringList{"Spec sheet B_NoRef.json"} << "" << QStringList{};
        QTest::newRow("the longer document takes it")
            << "Spec sheet B.pdf" << QStringList{"Spec.pdf", "Spec sheet B.pdf"} << ""
            << QStringList{"Spec_NoRef.json", "Spec sheet B_NoRef.json"} << "Spec sheet B_NoRef.json"
            << QStringList{};
        // The base name must be followed by an underscore, so "Spec" does not match
        // "Spec2_NoRef.json".
        QTest::newRow("no separator, no match") << "Spec.pdf" << QStringList{"Spec.pdf", "Spec2.pdf"} << ""
                                                << QStringList{"Spec2_NoRef.json"} << "" << QStringList{};
        // "Spec_v2_NoRef.json" also begins with "Spec_", but Spec_v2.pdf is the longer match and
        // claims it, although it is newer. That leaves a single candidate and so no warning.
        QTest::newRow("claimed by a document named with an underscore")
            << "Spec.pdf" << QStringList{"Spec_v2.pdf", "Spec.pdf"} << "NEW"
            << QStringList{"Spec_v2_NoRef.json@300", "Spec_OLD.json@100"} << "Spec_OLD.json" << QStringList{};
        QTest::newRow("unclaimed without that document")
            << "Spec.pdf" << spec << "NEW" << QStringList{"Spec_v2_NoRef.json@300", "Spec_OLD.json@100"}
            << "Spec_v2_NoRef.json" << QStringList{"Spec_OLD.json"};
        // Two documents that share a base name do not claim the file away from each other, even
        // when the other one is listed first.
        QTest::newRow("same base name, other extension")
            << "Spec.pdf" << QStringList{"Spec.docx", "Spec.pdf"} << "NEW" << QStringList{"Spec_OLD.json"}
            << "Spec_OLD.json" << QStringList{};
        QTest::newRow("current reference wins over a newer file")
            << "spec.pdf" << QStringList{"spec.pdf"} << "OLD"
            << QStringList{"spec_NEW.json@200", "spec_OLD.json@100"} << "spec_OLD.json" << QStringList{};
        QTest::newRow("otherwise the newest, whatever the listing order")
            << "spec.pdf" << QStringList{"spec.pdf"} << "OTHER"
            << QStringList{"spec_OLD.json@100", "spec_NEW.json@200", "spec_MID.json@150"} << "spec_NEW.json"
            << QStringList{"spec_OLD.json", "spec_MID.json"};
        // The same choice whichever of the two the folder lists first.
        QTest::newRow("a tie goes to the first name, listed first")
            << "spec.pdf" << QStringList{"spec.pdf"} << "OTHER"
            << QStringList{"spec_A.json@100", "spec_B.json@100", "spec_0.json@50"} << "spec_A.json"
            << QStringList{"spec_B.json", "spec_0.json"};
        QTest::newRow("a tie goes to the first name, listed last")
            << "spec.pdf" << QStringList{"spec.pdf"} << "OTHER"
            << QStringList{"spec_0.json@50", "spec_B.json@100", "spec_A.json@100"} << "spec_A.json"
            << QStringList{"spec_0.json", "spec_B.json"};
        // In code units "B" (0x42) sorts before "a" (0x61), so a comparison that ignored case
        // would pick the other file.
        QTest::newRow("a tie by code units: upper case first")
            << "spec.pdf" << QStringList{"spec.pdf"} << "OTHER"
            << QStringList{"spec_a.json@100", "spec_B.json@100"} << "spec_B.json"
            << QStringList{"spec_a.json"};
        QTest::newRow("case-sensitive")
            << "SPEC.PDF" << QStringList{"SPEC.PDF"} << "" << QStringList{"Spec_NoRef.json", "SPEC_A.json"}
            << "SPEC_A.json" << QStringList{};
        // These two names differ just in the case of the extension and would otherwise share the
        // base name "spec". The twin with the upper-case ending then uses its full name as the
        // base, giving "spec.PDF_R.json". Without a twin, as in the row above, SPEC.PDF uses the
        // plain "SPEC".
        const QStringList twins{"spec.pdf", "spec.PDF"};
        QTest::newRow("a case twin has a file of its own")
            << "spec.PDF" << twins << "R" << QStringList{"spec_R.json@200", "spec.PDF_R.json@100"}
            << "spec.PDF_R.json" << QStringList{};
        QTest::newRow("the lower-case twin keeps its name")
            << "spec.pdf" << twins << "R" << QStringList{"spec.PDF_R.json@200", "spec_R.json@100"}
            << "spec_R.json" << QStringList{};
        // The file is the one entry in the folder, yet nothing is chosen: the twins stay apart in
        // the search for earlier files as well.
        QTest::newRow("a twin's earlier file is not the other's")
            << "spec.pdf" << twins << "NEW" << QStringList{"spec.PDF_OLD.json@300"} << "" << QStringList{};
        QTest::newRow("nor the other way round")
            << "spec.PDF" << twins << "NEW" << QStringList{"spec_OLD.json@300"} << "" << QStringList{};
        QTest::newRow("only .json") << "Spec.pdf" << spec << ""
                                    << QStringList{"Spec_NoRef.pdf", "Spec_NoRef.JSON"} << ""
                                    << QStringList{};
        // Just the last extension is removed, so the base name is "a.b" and "a_x.json" is no
        // candidate.
        QTest::newRow("last extension only")
            << "a.b.txt" << QStringList{"a.b.txt"} << "x" << QStringList{"a_x.json", "a.b_y.json"}
            << "a.b_y.json" << QStringList{};
    }
    void comment_file_choice() {
        QFETCH(QString, document);
        QFETCH(QStringList, documents);
        QFETCH(QString, reference);
        QFETCH(QStringList, listing);
        QFETCH(QString, chosen);
        QFETCH(QStringList, left_out);
        std::vector<FolderEntry> entries;
        const QDateTime epoch = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        // An entry without "@t" has an empty second section, which toInt turns into 0, so it gets
        // the base time itself.
        for (const QString& entry : listing)
            entries.push_back({entry.section('@', 0, 0), epoch.addSecs(entry.section('@', 1).toInt())});
        const CommentFileChoice choice = comment_file_for(document, documents, reference, entries);
        QCOMPARE(choice.name, chosen);
        QCOMPARE(choice.warning.isEmpty(), left_out.isEmpty());
        // When a warning is due it must name the document and the chosen file as well as those
        // left out. Rows without a warning pass through the first half of the condition.
        for (const QString& name : left_out + QStringList{chosen, document})
            QVERIFY2(left_out.isEmpty() || choice.warning.contains(name), qPrintable(choice.warning));
    }

    // A real project folder: documents by lower-cased ending, invalid JSON and blank responses left
    // out silently, in the folder's own listing order.
    void gathering() {
        QTemporaryDir dir;
        const QDir project(dir.path());
        QVERIFY(project.mkdir("Review and Response"));
        const QDir review(project.filePath("Review and Response"));
        // The upper-case ending shows that the document type is recognised whatever its case,
        // while the comment file keeps the base name as written, SPEC.
        write(project.filePath("SPEC.PDF"), "%PDF");
        write(project.filePath("notes.txt"), "x");
        write(project.filePath("blank.docx"), "x");
        write(project.filePath("readme.md"), "x");
        write(project.filePath("other.pdf"), "x");
        write(review.filePath("SPEC_NoRef.json"), comment_file("Accepted."));
        // Cut off in the middle, so it cannot be parsed. Such a file drops its document from the
        // result without an error.
        write(review.filePath("notes_NoRef.json"), "{\"0\": ");
        write(review.filePath("blank_NoRef.json"), comment_file("  "));
        write(review.filePath("readme_NoRef.json"), comment_file("not a document"));

        const std::vector<DocumentResponses> documents = gather_customer_responses(dir.path(), "").documents;
        // One document of the five files is left: notes has invalid JSON, blank has a white-space
        // response, readme.md is not a document type and other.pdf has no comment file yet.
        QCOMPARE(documents.size(), size_t(1));
        QCOMPARE(documents[0].document_name, QString("SPEC.PDF"));
        QCOMPARE(documents[0].responses.size(), size_t(1));
        QCOMPARE(documents[0].responses[0].second, QString("Accepted."));
        // Five files and the review folder itself; the entries "." and ".." are not counted.
        QCOMPARE(unsorted_listing(dir.path()).size(), 6);

        // This is valid JSON with the wrong root, and unlike the truncated file it stops the
        // gathering with an error.
        write(review.filePath("other_NoRef.json"), "[]");
        QVERIFY_THROWS_EXCEPTION(Error, gather_customer_responses(dir.path(), ""));
        QVERIFY_THROWS_EXCEPTION(Error, gather_customer_responses(project.filePath("missing"), ""));
    }

    // After the internal reference changed, both files are on disk: the current reference's file is
    // read; with a reference that matches neither, the more recently modified one, with a warning.
    void gathering_after_a_reference_change_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("response");
        QTest::addColumn<bool>("warned");
        QTest::newRow("old reference") << "OLD"
                                       << "old" << false;
        QTest::newRow("new reference") << "NEW"
                                       << "new" << false;
        QTest::newRow("neither") << "P-18"
                                 << "new" << true;
    }
    void gathering_after_a_reference_change() {
        QFETCH(QString, reference);
        QFETCH(QString, response);
        QFETCH(bool, warned);
        QTemporaryDir dir;
        const QDir project(dir.path());
        QVERIFY(project.mkdir("Review and Response"));
        const QDir review(project.filePath("Review and Response"));
        write(project.filePath("spec.pdf"), "%PDF");
        const QDateTime now = QDateTime::currentDateTime();
        // The older file is written last: only the modification times set here decide.
        for (const auto& [name, text, age] :
             {std::tuple{"spec_NEW.json", "new", 0}, {"spec_OLD.json", "old", 3600}}) {
            write(review.filePath(name), comment_file(text));
            // The time is set after write() has closed the file, since writing would renew it.
            // ReadWrite keeps the contents, where WriteOnly would truncate them, and setFileTime
            // needs an open file.
            QFile file(review.filePath(name));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
        }
        const CustomerResponses gathered = gather_customer_responses(dir.path(), reference);
        QCOMPARE(gathered.documents.size(), size_t(1));
        QCOMPARE(gathered.documents[0].responses.at(0).second, response);
        QCOMPARE(gathered.warnings.size(), warned ? 1 : 0);
        // The warning has to name the file that was not read, here the one dated an hour earlier.
        if (warned) QVERIFY(gathered.warnings[0].contains("spec_OLD.json"));
    }

    // Two files on disk modified at the same moment, written in either order (which many file
    // systems list them in): the same one is read each time.
    void gathering_with_equal_modification_times_data() {
        QTest::addColumn<QStringList>("written");
        QTest::newRow("A first") << QStringList{"spec_A.json", "spec_B.json"};
        QTest::newRow("B first") << QStringList{"spec_B.json", "spec_A.json"};
    }
    void gathering_with_equal_modification_times() {
        QFETCH(QStringList, written);
        QTemporaryDir dir;
        const QDir project(dir.path());
        QVERIFY(project.mkdir("Review and Response"));
        const QDir review(project.filePath("Review and Response"));
        write(project.filePath("spec.pdf"), "%PDF");
        const QDateTime moment = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        for (const QString& name : written) {
            // Each file holds its own name as the response, so the gathered text says directly
            // which of the two was read.
            write(review.filePath(name), comment_file(qPrintable(name)));
            QFile file(review.filePath(name));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(moment, QFileDevice::FileModificationTime));
        }
        const CustomerResponses gathered = gather_customer_responses(dir.path(), "OTHER");
        QCOMPARE(gathered.documents.size(), size_t(1));
        // Equal times leave the name to decide, and "spec_A.json" sorts first in both rows.
        QCOMPARE(gathered.documents[0].responses.at(0).second, QString("spec_A.json"));
        QCOMPARE(gathered.warnings.size(), 1);
        QVERIFY2(gathered.warnings[0].contains("spec_B.json"), qPrintable(gathered.warnings[0]));
    }
};

// Runs under a QCoreApplication, so tests that need widgets cannot be added to this class. The moc
// include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(CustomerReportTest)
#include "customer_report_test.moc"
