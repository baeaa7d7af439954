// Which document of the project each of the customer's answers is for.
#include <QTest>

#include "reports/project_answers.h"

using namespace tallimar;

namespace {

// Rows are numbered from 2 in list order, so {"c.PDF", "A.pdf"} gives row 2 and row 3, and the
// expected columns tell the answers apart by these numbers. One skipped entry is added on every
// call, even for an empty list.
CustomerAnswers answers_naming(const QStringList& documents) {
    CustomerAnswers answers;
    int row = 2;
    for (const QString& document : documents)
        answers.answers.push_back(
            {document, "1.1", {}, {}, PointStatus::Accepted, {}, QStringLiteral("row %1").arg(row++), {}});
    answers.skipped.push_back("row 9: no point id");
    return answers;
}

// "{document}: {rows}" for each entry, in order.
QStringList split_of(const std::vector<DocumentAnswers>& split) {
    QStringList out;
    for (const DocumentAnswers& part : split) {
        QStringList rows;
        for (const CustomerAnswer& answer : part.answers.answers) rows << answer.where;
        out << part.document_name + ": " + rows.join(", ");
    }
    return out;
}

}  // namespace

class ProjectAnswersTest : public QObject {
    Q_OBJECT

private slots:
    void answers_go_to_the_document_they_name_data() {
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("expected");
        // c.PDF comes first in the input yet last in the result: the open document leads and the
        // rest follow documents.current. Row 5 names no document and so falls to A.pdf.
        QTest::newRow("the open one first, the others in the project's order")
            << QStringList{"c.PDF", "A.pdf", "B.pdf", "", "c.PDF"}
            << QStringList{"A.pdf: row 3, row 5", "B.pdf: row 4", "c.PDF: row 2, row 6"};
        QTest::newRow("in any case, the open document before another")
            << QStringList{"a.PDF", "b.pdf", "c.PDF"}
            << QStringList{"A.pdf: row 2", "B.pdf: row 3", "c.PDF: row 4"};
        // Both names differ from A.pdf only in case. The project has a.pdf spelled exactly so,
        // which keeps row 2; A.PDF has no exact match and goes to the open document.
        QTest::newRow("a case twin of the open document by its exact name")
            << QStringList{"a.pdf", "A.PDF"} << QStringList{"A.pdf: row 3", "a.pdf: row 2"};
        QTest::newRow("a superseded document's answers go to its newer revision")
            << QStringList{"Old B.pdf", "old a.pdf"} << QStringList{"A.pdf: row 3", "B.pdf: row 2"};
        // D.pdf is superseded, but its newer revision Gone.pdf is not among the current documents,
        // so row 3 ends with the open document, like the unknown Other.pdf.
        QTest::newRow("a document not in the project is the open one's to list")
            << QStringList{"Other.pdf", "D.pdf"} << QStringList{"A.pdf: row 2, row 3"};
        QTest::newRow("no document is named") << QStringList{} << QStringList{"A.pdf: "};
    }
    void answers_go_to_the_document_they_name() {
        QFETCH(QStringList, named);
        QFETCH(QStringList, expected);
        AnswerDocuments documents;
        documents.current = {"a.pdf", "B.pdf", "c.PDF"};
        documents.superseded = {{"Old B.pdf", "B.pdf"}, {"Old A.pdf", "A.pdf"}, {"D.pdf", "Gone.pdf"}};
        const std::vector<DocumentAnswers> split =
            answers_by_document(answers_naming(named), "A.pdf", documents);
        // Even without any names one entry has to come back, because the front() call below relies
        // on it.
        QCOMPARE(split_of(split), expected);
        // What could not be read stays with the open document.
        QCOMPARE(split.front().answers.skipped, std::vector<QString>{"row 9: no point id"});
        for (std::size_t i = 1; i < split.size(); ++i) QVERIFY(split[i].answers.skipped.empty());
    }

    void the_page_count_takes_in_every_page_key() {
        CommentStore store;
        // Page keys count from 0, so the highest usable key, 7, gives 8 pages; -1, x and 999999999
        // must not change that.
        store.json() = Json::parse(R"({"0": {}, "7": {}, "07": {}, "-1": {}, "x": {}, "999999999": {}})");
        QCOMPARE(page_count_of(store), 8);
        store.json() = Json::object();
        QCOMPARE(page_count_of(store), 0);
    }
};

QTEST_MAIN(ProjectAnswersTest)
#include "project_answers_test.moc"
