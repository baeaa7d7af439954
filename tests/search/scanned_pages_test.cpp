// A project holding a scan made here (a text PDF rendered to an image-only PDF): the indexer reads
// its words, the project search finds them and says they were recognized, find in the document sees
// them where the text stands, and the comment matrix quotes them as "Text at the point".
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "reports/comment_matrix.h"
#include "search/project_indexer.h"
#include "search/search_query.h"

using namespace tallimar;
using namespace tallimar::test;

// One project and one index serve the whole class: initTestCase builds them on disk and waits for
// the indexer, and the tests then read the outcome by separate ways, a SearchIndex on the index
// file, a pdf::Document on the scan and the comment matrix over the project folder. Qt Test runs
// the slots in declaration order, and the pump.pdf that one of them adds to the project stays
// there for those after it.
class ScannedPagesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Members are destroyed in reverse order, so indexer_ goes before dir_ removes the folder it
    // works in.
    QString project_;
    QString index_;
    QString scan_;
    std::unique_ptr<ProjectIndexer> indexer_;

private slots:
    void initTestCase() {
        project_ = dir_.filePath("project");
        index_ = dir_.filePath("index/search.sqlite");
        QVERIFY(QDir().mkpath(project_ + "/Review and Response"));
        const QString text =
            write_text_pdf(dir_.path(), "original.pdf",
                           {{{"4.2 Flanges", 72, 80, 14},
                             {"Connections are flanged to PN16.", 72, 110, 14},
                             {"Gaskets are spiral wound.", 72, 140, 14}},
                            {{"5 Testing", 72, 80, 14}, {"Hydrostatic test at 24 bar.", 72, 110, 14}}});
        // The text original is written to dir_, outside project_, so a hit on these words can only
        // come from the image-only copy.
        scan_ = write_scanned_copy(text, project_, "datasheet.pdf");
        // A point on the second line of the first page (the comment file counts pages from 0).
        QFile comments(project_ + "/Review and Response/datasheet_NoRef.json");
        QVERIFY(comments.open(QIODevice::WriteOnly));
        comments.write(
            "{\"0\": {\"1.1\": {\"internal\": \"Rating?\", \"response\": \"PN16 is confirmed.\", "
            "\"norm_x\": 0.3, \"norm_y\": 0.135}}}");
        // Closing flushes QFile's buffer; left open, the file could still be empty on disk while
        // the indexer runs below.
        comments.close();

        indexer_ = std::make_unique<ProjectIndexer>(project_, QString(), nullptr, index_);
        QSignalSpy ready(indexer_.get(), &ProjectIndexer::ready);
        // wait() runs the event loop until ready arrives and fails after two minutes; the tests
        // need a finished index.
        QVERIFY(ready.wait(120000));
        // A failure in initTestCase keeps the tests from running, so missing recognition shows up
        // here and not as searches without hits.
        QVERIFY(indexer_->recognition_unavailable().isEmpty());
    }

    void the_project_search_finds_recognized_words_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("line");
        QTest::newRow("a word") << "flanged" << 1 << "Connections are flanged to PN16.";
        QTest::newRow("a phrase") << "\"spiral wound\"" << 1 << "Gaskets are spiral wound.";
        QTest::newRow("on the second page") << "hydrostatic" << 2 << "Hydrostatic test at 24 bar.";
    }
    void the_project_search_finds_recognized_words() {
        QFETCH(QString, typed);
        QFETCH(int, page);
        QFETCH(QString, line);
        SearchIndex reader(index_, SearchIndex::Check::Version);
        std::vector<SearchHit> pages;
        // A search can also return remarks and responses, so only page hits are counted.
        for (const SearchHit& hit : reader.search(parse_search_query(typed)))
            if (hit.kind == SearchHit::Kind::Page) pages.push_back(hit);
        // QCOMPARE leaves the test on a mismatch, so pages[0] is read only when there is exactly
        // one hit.
        QCOMPARE(pages.size(), std::size_t(1));
        QCOMPARE(pages[0].document, QStringLiteral("datasheet.pdf"));
        // page_index counts from 0 and the rows from 1: "hydrostatic" has index 1 and its row says
        // 2.
        QCOMPARE(pages[0].page_index + 1, page);
        QCOMPARE(pages[0].line.trimmed(), line);
        QVERIFY(pages[0].recognized);
        // The clause comes from the recognized headings too.
        if (page == 1) QCOMPARE(pages[0].clause, QStringLiteral("4.2 Flanges"));
    }

    void pages_with_text_are_not_marked_recognized() {
        const QString text_pdf = write_text_pdf(project_, "pump.pdf", {{{"Impeller of bronze.", 72, 72}}});
        QVERIFY(!text_pdf.isEmpty());
        QSignalSpy ready(indexer_.get(), &ProjectIndexer::ready);
        // The spy is connected before the rescan starts, so it cannot miss the ready of this pass.
        indexer_->rescan();
        QVERIFY(ready.wait(60000));
        SearchIndex reader(index_, SearchIndex::Check::Version);
        const auto hits = reader.search(parse_search_query("impeller"));
        QCOMPARE(hits.size(), std::size_t(1));
        QVERIFY(!hits[0].recognized);
    }

    void find_in_the_document_sees_the_words_where_they_stand() {
        const auto doc = pdf::Document::open(scan_);
        QVERIFY(doc->text_recognized(0));
        const auto found = doc->find_text(0, "pn16");
        QCOMPARE(found.size(), std::size_t(1));
        // The one match is made of one rectangle, as the word stands on a single line.
        QCOMPARE(found[0].size(), std::size_t(1));
        // "PN16." ends the line drawn at baseline 110 from x = 72 in 14 point Helvetica.
        const QRectF box = found[0][0];
        // By Helvetica's widths "PN16" runs from about x = 243 to 278, so 200 and 320 leave room
        // for imprecise recognition. Vertically the box need only overlap the band from 100 to
        // 110, about a capital's height above the baseline.
        QVERIFY2(
            box.left() > 200 && box.right() < 320 && box.top() < 110 && box.bottom() > 100,
            qPrintable(
                QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        QVERIFY(doc->find_text(1, "24 bar").size() == 1);
        QVERIFY(doc->find_text(0, "24 bar").empty());
    }

    void the_matrix_quotes_the_text_at_the_point() {
        const CommentMatrix matrix = build_comment_matrix(project_, QString(), Audience::Internal);
        const auto row = std::find_if(matrix.rows.begin(), matrix.rows.end(),
                                      [](const MatrixRow& r) { return r.document == "datasheet.pdf"; });
        // find_if gives end() when no row matches, so this check must come before row is
        // dereferenced.
        QVERIFY(row != matrix.rows.end());
        QCOMPARE(row->text_at_point, QStringLiteral("Connections are flanged to PN16."));
        QCOMPARE(row->clause, QStringLiteral("4.2 Flanges"));
    }
};

QTEST_MAIN(ScannedPagesTest)
#include "scanned_pages_test.moc"
