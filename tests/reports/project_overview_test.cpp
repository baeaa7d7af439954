// The project overview: every document with its points by status, its reviewed mark and the totals,
// following the open document's changes, and opening the document chosen.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "files/json_text.h"
#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "project/project_files.h"
#include "reports/project_overview_window.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// QFile::open makes no folders, so the folder of path must exist before the call.
void write(const QString& path, const Json& json) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(json.dump()));
}

// A null status leaves the record as new_record made it; the counts below expect such a point to
// be open.
Json point(const char* status) {
    Json record = CommentStore::new_record("i", "r", 0.5, 0.5);
    if (status) record[status_key::status] = status;
    return record;
}

// a.pdf: two open points and one accepted; b.pdf: one closed; c.pdf: none; a.pdf marked reviewed.
void make_project(const QString& folder) {
    // c.pdf gets no comment file and must still be listed, with no points.
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) write_pdf(folder, name, 1);
    QDir(folder).mkpath("Review and Response");
    Json a = Json::object();
    a["0"]["1.1"] = point(nullptr);
    a["0"]["1.2"] = point("Open");
    a["0"]["1.3"] = point("Accepted");
    write(QDir(folder).filePath("Review and Response/a_NoRef.json"), a);
    Json b = Json::object();
    b["0"]["1.1"] = point("Closed");
    write(QDir(folder).filePath("Review and Response/b_NoRef.json"), b);
    // Only a.pdf is named here; the documents left out must count as not reviewed.
    write(QDir(folder).filePath(spec_status_file_name), Json{{"a.pdf", true}});
}

// Keyed by document name, so the tests do not depend on the order of the rows. Columns 0 to 2 need
// an item in every row, since item() gives null for an unset cell. A value reads "✓ reviewed|3|2
// open, 1 accepted": the mark, the number of points and the tooltip of the name.
std::map<QString, QString> rows_of(QTableWidget* table) {
    std::map<QString, QString> rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows[table->item(row, 0)->text()] = table->item(row, 1)->text() + "|" + table->item(row, 2)->text() +
                                            "|" + table->item(row, 0)->toolTip();
    return rows;
}

}  // namespace

class ProjectOverviewTest : public QObject {
    Q_OBJECT

private slots:
    void counts_every_document_by_status() {
        QTemporaryDir dir;
        make_project(dir.path());
        const ProjectOverview overview = project_overview(dir.path(), QString());
        std::map<QString, std::pair<StatusCounts, bool>> documents;
        for (const DocumentOverview& document : overview.documents)
            documents[document.document] = {document.counts, document.reviewed};
        QCOMPARE(documents.size(), std::size_t(3));
        // The first count is open, the second accepted and the last closed; 1.1 without a status
        // and 1.2 make 2 open. The outer parentheses keep the commas within the braces from
        // splitting the macro's argument.
        QVERIFY((documents["a.pdf"] == std::pair{StatusCounts{2, 1, 0, 0, 0}, true}));
        QVERIFY((documents["b.pdf"] == std::pair{StatusCounts{0, 0, 0, 0, 1}, false}));
        QVERIFY((documents["c.pdf"] == std::pair{StatusCounts{}, false}));
        QVERIFY((overview.totals == StatusCounts{2, 1, 0, 0, 1}));
        // 2 open, 1 accepted and 1 closed make 4 points over the three documents.
        QCOMPARE(overview.total, 4);
    }

    void the_window_follows_the_open_document_and_opens_the_one_chosen() {
        QTemporaryDir dir;
        make_project(dir.path());
        PDFViewer viewer;
        viewer.set_project(dir.path(), viewer.project_info());
        // a.pdf has to be the open document, since the status change below goes through its
        // review.
        QVERIFY(viewer.load_pdf(dir.filePath("a.pdf")));
        viewer.show_project_overview();
        ProjectOverviewWindow* window = viewer.project_overview_window();
        QVERIFY(window && window->isVisible());
        auto rows = rows_of(window->document_list);
        QCOMPARE(rows["a.pdf"], QString("✓ reviewed|3|2 open, 1 accepted"));
        QCOMPARE(rows["b.pdf"], QString("|1|1 closed"));
        QCOMPARE(rows["c.pdf"], QString("|0|no points"));
        QCOMPARE(window->totals->text(), QString("3 documents, 4 points: 2 open, 1 accepted, 1 closed"));

        // A change to the open document shows at once, before any file is read again.
        viewer.review().set_point_status(0, "1.1", PointStatus::Rejected);
        // Point 1.1 moves from open to rejected: 2 open become 1, and the number of points stays
        // 3.
        QCOMPARE(rows_of(window->document_list)["a.pdf"],
                 QString("✓ reviewed|3|1 open, 1 accepted, 1 rejected"));

        // Emitting the table's signal stands in for the user activating a row. The row is looked
        // up by name because its position is not fixed here.
        for (int row = 0; row < window->document_list->rowCount(); ++row)
            if (window->document_list->item(row, 0)->text() == "b.pdf")
                emit window->document_list->cellActivated(row, 0);
        QCOMPARE(QFileInfo(viewer.doc()->path()).fileName(), QString("b.pdf"));
    }
};

QTEST_MAIN(ProjectOverviewTest)
#include "project_overview_test.moc"
