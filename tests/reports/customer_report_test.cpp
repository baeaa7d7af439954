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

std::vector<DocumentResponses> two_documents() {
    return {{"Pump Spec.pdf", {{"1.1", "First line\n   indented\r\n\nlast\r"}, {"3.1", "Accepted."}}},
            {"notes.DOCX", {{"2.4", "We offer C3."}}}};
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray comment_file(const char* response) {
    Json root = {
        {"0", {{"1.1", {{"internal", "x"}, {"response", response}, {"norm_x", 0.5}, {"norm_y", 0.5}}}}}};
    return QByteArray::fromStdString(write_json_text(root, JsonEscaping::KeepNonAscii));
}

}  // namespace

class CustomerReportTest : public QObject {
    Q_OBJECT

private slots:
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
        QTest::newRow("slash and colon") << R"({"Projectname": "A/B: C "})"
                                         << "RESPONSE TO SPECIFICATIONS: A/B: C \n"
                                         << "Response_to_Specifications_AB C.pdf";
    }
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
        QCOMPARE(layout_rows(customer_report_layout("P", {})),
                 QStringList{"0 B 16 20 277 Response to Specifications: P"});
    }

    // Two two-line responses and sixteen one-line ones: the sixteenth "Punt" stands at 2.3 cm and
    // its line opens the next page; later documents keep their 3 cm threshold.
    void pdf_page_breaks() {
        DocumentResponses document{"a.pdf", {}};
        for (int i = 1; i <= 2; ++i)
            document.responses.emplace_back(QStringLiteral("1.%1").arg(i), "one\ntwo");
        for (int i = 3; i <= 18; ++i) document.responses.emplace_back(QStringLiteral("1.%1").arg(i), "one");
        std::vector<DocumentResponses> documents(12, document);
        const ReportLayout layout = customer_report_layout("P", documents);
        const QStringList rows = layout_rows(layout);
        const int at = rows.indexOf("0 B 10 25 23 Punt 1.18:");
        QVERIFY(at > 0);
        QCOMPARE(rows.mid(at, 3), QStringList({"0 B 10 25 23 Punt 1.18:", "1 R 10 25 277 one",
                                               "1 B 12 20 269 Document: a.pdf"}));
        for (const PlacedString& s : layout.strings) {
            if (s.text.startsWith("Document:")) QVERIFY(s.y_mm >= 30);
            if (s.text.startsWith("Punt") || s.text == "one" || s.text == "two") QVERIFY(s.y_mm >= 20);
        }
        QCOMPARE(layout.page_count, layout.strings.back().page + 1);
    }

    void responses_of_a_comment_file() {
        const Json file = read_json_text(R"({
            "3": {"4.1": {"response": "  late page first\n"}},
            "0": {"1.1": {"response": " \t\n "}, "1.2": {"internal": "no response"},
                  "1.3": {"response": "kept"}}})");
        const std::vector<std::pair<QString, QString>> expected = {{"4.1", "late page first"},
                                                                   {"1.3", "kept"}};
        QCOMPARE(responses_of(file), expected);
        QVERIFY_THROWS_EXCEPTION(Error, responses_of(read_json_text("[1]")));
        QVERIFY_THROWS_EXCEPTION(Error, responses_of(read_json_text(R"({"0": {"1.1": {"response": 2}}})")));
    }

    void comment_file_choice_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QStringList>("listing");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("first match in listing order")
            << "Spec.pdf" << QStringList{"Spec2_NoRef.json", "Spec_NoRef.json"} << "Spec2_NoRef.json";
        QTest::newRow("other order") << "Spec.pdf" << QStringList{"Spec_NoRef.json", "Spec2_NoRef.json"}
                                     << "Spec_NoRef.json";
        QTest::newRow("case-sensitive prefix")
            << "SPEC.PDF" << QStringList{"Spec_NoRef.json", "SPEC_A.json"} << "SPEC_A.json";
        QTest::newRow("only .json") << "Spec.pdf" << QStringList{"Spec_NoRef.pdf", "Spec_NoRef.JSON"} << "";
        QTest::newRow("last extension only")
            << "a.b.txt" << QStringList{"a_x.json", "a.b_x.json"} << "a.b_x.json";
    }
    void comment_file_choice() {
        QFETCH(QString, document);
        QFETCH(QStringList, listing);
        QFETCH(QString, chosen);
        QCOMPARE(comment_file_for(document, listing), chosen);
    }

    // A real project folder: documents by lower-cased ending, invalid JSON and blank responses left
    // out silently, in the folder's own listing order.
    void gathering() {
        QTemporaryDir dir;
        const QDir project(dir.path());
        QVERIFY(project.mkdir("Review and Response"));
        const QDir review(project.filePath("Review and Response"));
        write(project.filePath("SPEC.PDF"), "%PDF");
        write(project.filePath("notes.txt"), "x");
        write(project.filePath("blank.docx"), "x");
        write(project.filePath("readme.md"), "x");
        write(project.filePath("other.pdf"), "x");
        write(review.filePath("SPEC_NoRef.json"), comment_file("Accepted."));
        write(review.filePath("notes_NoRef.json"), "{\"0\": ");
        write(review.filePath("blank_NoRef.json"), comment_file("  "));
        write(review.filePath("readme_NoRef.json"), comment_file("not a document"));

        const std::vector<DocumentResponses> documents = gather_customer_responses(dir.path());
        QCOMPARE(documents.size(), size_t(1));
        QCOMPARE(documents[0].document_name, QString("SPEC.PDF"));
        QCOMPARE(documents[0].responses.size(), size_t(1));
        QCOMPARE(documents[0].responses[0].second, QString("Accepted."));
        QCOMPARE(unsorted_listing(dir.path()).size(), 6);

        write(review.filePath("other_NoRef.json"), "[]");
        QVERIFY_THROWS_EXCEPTION(Error, gather_customer_responses(dir.path()));
        QVERIFY_THROWS_EXCEPTION(Error, gather_customer_responses(project.filePath("missing")));
    }
};

QTEST_GUILESS_MAIN(CustomerReportTest)
#include "customer_report_test.moc"
