// The project's search index built by the real indexer from real PDFs (in three scripts) and comment
// files: what a query finds, how the index follows changed, added and removed documents and the
// window's own points, that an unchanged project is not read again, and that a damaged index is made
// anew.
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <thread>

#include "hostile_pdfs.h"
#include "pdf/report_writer.h"
#include "pdf_fixtures.h"
#include "search/project_indexer.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// Each inner list is one page and each string one line, set at x 72 with the baseline falling 20
// points per line from 760, so the third line sits at 720. Returns the path, or an empty string
// when the file can't be opened or written, which is why callers check isEmpty().
QString write_unicode_pdf(const QString& folder, const QString& name, const std::vector<QStringList>& pages) {
    pdf::ReportPdf report;
    // The count comes from the outer list, not from the strings, so a page given no lines still
    // counts as a page.
    report.page_count = int(pages.size());
    for (int page = 0; page < int(pages.size()); ++page)
        for (int line = 0; line < pages[page].size(); ++line)
            report.strings.push_back(
                {page, pdf::StandardFont::Helvetica, 11, 72, 760.0 - 20 * line, pages[page][line]});
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf::write_report_pdf(report)) < 0) return {};
    return path;
}

// Creates the parent folder first, as QFile doesn't make folders. A failed check here marks the
// test as failed but returns only from this helper, so the caller runs on.
void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// "document p.N (label) [clause]: line" or "document point id remark|response: line".
QStringList shown(const std::vector<SearchHit>& hits) {
    // Page hits carry a zero-based page_index and are shown one-based next to the printed label:
    // index 1 with label 41 in clause 4.2 reads "pump.pdf p.2 (41) [4.2 Flanges]: ...". Only page
    // lines are trimmed; the line of a point is shown as the index gives it.
    QStringList rows;
    for (const SearchHit& hit : hits) {
        if (hit.kind == SearchHit::Kind::Page)
            rows << QStringLiteral("%1 p.%2 (%3) [%4]: %5")
                        .arg(hit.document)
                        .arg(hit.page_index + 1)
                        .arg(hit.printed_page, hit.clause, hit.line.trimmed());
        else
            rows << QStringLiteral("%1 point %2 %3: %4")
                        .arg(hit.document, hit.point_id,
                             hit.kind == SearchHit::Kind::Remark ? "remark" : "response", hit.line);
    }
    return rows;
}

}  // namespace

// Each test starts from the documents that init() writes, lets a real ProjectIndexer fill the
// index file, and then looks into that file through a separate SearchIndex. The fixture holds
// three documents with five pages (pump.pdf 2, greek.pdf 1, piping.pdf 2) and one comment file
// with a single point; the counts expected below follow from these numbers, so a change to init()
// changes them too.
class ProjectIndexTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Both paths are set anew by init() and named after the running test function, so tests don't
    // see each other's documents or index.
    QString project_;
    QString index_;

    // Indexes the project as it now stands, and answers queries from a reader of its own.
    std::unique_ptr<ProjectIndexer> index_project() {
        // A timeout only warns and the indexer is returned all the same, so a test that relies on
        // a finished run has to check progress() itself. The caller owns the indexer: where the
        // result is dropped, it is destroyed as soon as the wait is over.
        auto indexer = std::make_unique<ProjectIndexer>(project_, QString(), nullptr, index_);
        QSignalSpy ready(indexer.get(), &ProjectIndexer::ready);
        if (!ready.wait(20000)) qWarning("the index was not ready in time");
        return indexer;
    }
    // Opens the index file afresh for each query, so the rows come from what has been written to
    // the file and not from anything the indexer holds in memory.
    QStringList search(const QString& typed) {
        SearchIndex reader(index_, SearchIndex::Check::Version);
        return shown(reader.search(parse_search_query(typed)));
    }

    // Writes pump.pdf, replacing an earlier one; the given text becomes the last line of the
    // second page. The page labels number the first page in lower-case roman and the rest in
    // decimals from 41, so the pages print as i and 41. The heading 4.2 stands only on the first
    // page, yet hits on the second are expected under it: a clause runs on until another begins.
    void write_latin(const QString& clause_two_text) {
        QVERIFY(!write_text_pdf(project_, "pump.pdf",
                                {{{"Pump datasheet"}, {"4.2 Flanges", 72, 100}},
                                 {{"Connections are flanged to PN16.", 72, 72},
                                  {"All flanges as per the piping standard.", 72, 90},
                                  {clause_two_text, 72, 108}}},
                                "/PageLabels << /Nums [0 << /S /r >> 1 << /S /D /St 41 >>] >>")
                     .isEmpty());
    }

private slots:
    // Qt Test calls this before every data row as well as every plain test. The function name is
    // the same for all rows, so the rows of one test share a folder and an index file, and a later
    // row starts with the index the row before it left.
    void init() {
        project_ = dir_.filePath(QString::fromLatin1(QTest::currentTestFunction()));
        // The index goes into a folder beside the project, not inside it, so it is no part of what
        // the indexer reads.
        index_ = dir_.filePath(QStringLiteral("%1-index/search.sqlite").arg(QTest::currentTestFunction()));
        QVERIFY(QDir().mkpath(project_));
        write_latin(QString::fromUtf8("Der Flänsch nach DIN."));
        QVERIFY(
            !write_unicode_pdf(project_, "greek.pdf", {{QString::fromUtf8("Ελληνικά κείμενο για αντλίες")}})
                 .isEmpty());
        QVERIFY(!write_unicode_pdf(project_, "piping.pdf",
                                   {{"Piping class"}, {QString::fromUtf8("本管道法兰按PN25设计")}})
                     .isEmpty());
        // The outer key is the zero-based page, so "1" holds point 2.1 on the second page. The
        // "internal" text is expected back as a remark and "response" as a response.
        write_file(
            project_ + "/Review and Response/pump_NoRef.json",
            "{\"1\": {\"2.1\": {\"internal\": \"Check the PN25 rating\", \"response\": \"Please confirm "
            "PN16.\", \"norm_x\": 0.5, \"norm_y\": 0.5}}}");
    }

    // The expected rows are in the form shown() gives, one for each line that holds a hit and not
    // one for each page.
    void finds_words_phrases_prefixes_and_remarks_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("word, with its printed page and clause, and in a response")
            << "pn16"
            << QStringList{"pump.pdf p.2 (41) [4.2 Flanges]: Connections are flanged to PN16.",
                           "pump.pdf point 2.1 response: Please confirm PN16."};
        QTest::newRow("phrase")
            << "\"as per the piping\""
            << QStringList{"pump.pdf p.2 (41) [4.2 Flanges]: All flanges as per the piping standard."};
        QTest::newRow("phrase in the wrong order") << "\"the per as\"" << QStringList{};
        // The star matches both "Flanges" and "flanged", and the second page gives two rows
        // because two of its lines match.
        QTest::newRow("prefix")
            << "flange*"
            << QStringList{"pump.pdf p.1 (i) [4.2 Flanges]: 4.2 Flanges",
                           "pump.pdf p.2 (41) [4.2 Flanges]: Connections are flanged to PN16.",
                           "pump.pdf p.2 (41) [4.2 Flanges]: All flanges as per the piping standard."};
        QTest::newRow("accents folded")
            << "FLANSCH" << QStringList{"pump.pdf p.2 (41) [4.2 Flanges]: Der Flänsch nach DIN."};
        // The query lacks the accent of the word on the page. The document has neither page labels
        // nor a numbered heading, so the label falls back to the page number and the clause is
        // empty.
        QTest::newRow("greek") << QString::fromUtf8("κειμενο")
                               << QStringList{QString::fromUtf8(
                                      "greek.pdf p.1 (1) []: Ελληνικά κείμενο για αντλίες")};
        QTest::newRow("chinese inside a run, and a remark")
            << QString::fromUtf8("法兰")
            << QStringList{QString::fromUtf8("piping.pdf p.2 (2) []: 本管道法兰按PN25设计")};
        // PN25 stands between Chinese characters without blanks, so the code has to be found as a
        // word of its own inside the run.
        QTest::newRow("remark, and a code in a chinese line")
            << "PN25"
            << QStringList{QString::fromUtf8("piping.pdf p.2 (2) []: 本管道法兰按PN25设计"),
                           "pump.pdf point 2.1 remark: Check the PN25 rating"};
        // A query that matches the point's number gives one row for the point, although it has
        // both a remark and a response.
        QTest::newRow("point id") << "2.1" << QStringList{"pump.pdf point 2.1 remark: Check the PN25 rating"};
        // The two words stand on different lines of the same page, and each line holding one of
        // them is a row. The response "Please confirm PN16." is left out because it lacks the
        // other word.
        QTest::newRow("all words, on one page")
            << "pn16 din"
            << QStringList{"pump.pdf p.2 (41) [4.2 Flanges]: Connections are flanged to PN16.",
                           "pump.pdf p.2 (41) [4.2 Flanges]: Der Flänsch nach DIN."};
    }
    void finds_words_phrases_prefixes_and_remarks() {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        const auto indexer = index_project();
        QVERIFY(indexer->progress().ready);
        // Counts the PDFs only; the comment file is not a document.
        QCOMPARE(indexer->progress().documents, 3);
        // Documents come in the project's listing order, which the file system chooses.
        QStringList results = search(typed);
        std::sort(results.begin(), results.end());
        std::sort(found.begin(), found.end());
        QCOMPARE(results, found);
    }

    void follows_changed_added_and_removed_documents() {
        {
            // The block destroys the indexer before the next one is made, so each run starts from
            // the index file alone.
            const auto indexer = index_project();
            QCOMPARE(indexer->progress().pages, 5);
        }
        QVERIFY(!search("FLANSCH").isEmpty());
        // Nothing changed: nothing is read again.
        {
            const auto indexer = index_project();
            QVERIFY(indexer->progress().ready);
            // pages counts what this run read, while documents_done also counts documents kept as
            // they were: 0 pages, yet 3 documents done.
            QCOMPARE(indexer->progress().pages, 0);
            QCOMPARE(indexer->progress().documents_done, 3);
        }
        // Touched without a change of content: the content's hash keeps it.
        QFile pump(project_ + "/pump.pdf");
        QVERIFY(pump.open(QIODevice::ReadWrite));
        // Moving the time back by a day makes the file look changed by its date, so only the
        // comparison of its content can spare the reading.
        QVERIFY(
            pump.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        pump.close();
        QCOMPARE(index_project()->progress().pages, 0);

        // One document is rewritten, one removed and one added, which keeps the number at 3. Only
        // the 2 pages of pump.pdf and the 1 of valve.pdf are read; piping.pdf is kept.
        write_latin("Gaskets to EN 1514.");
        QVERIFY(QFile::remove(project_ + "/greek.pdf"));
        QVERIFY(!write_unicode_pdf(project_, "valve.pdf", {{QString::fromUtf8("Kugelhähne, Gaskets")}})
                     .isEmpty());
        {
            const auto indexer = index_project();
            QCOMPARE(indexer->progress().documents, 3);
            QCOMPARE(indexer->progress().pages, 3);  // pump.pdf again, and valve.pdf
        }
        // The old line of pump.pdf and the whole of greek.pdf must be gone from the index, not
        // merely joined by the new text.
        QCOMPARE(search("FLANSCH"), QStringList());
        QCOMPARE(search(QString::fromUtf8("κειμενο")), QStringList());
        QStringList gaskets = search("gasket*");
        std::sort(gaskets.begin(), gaskets.end());
        QCOMPARE(gaskets, (QStringList{"pump.pdf p.2 (41) [4.2 Flanges]: Gaskets to EN 1514.",
                                       QString::fromUtf8("valve.pdf p.1 (1) []: Kugelhähne, Gaskets")}));
        // Taking pages out of the words table left it sound.
        SearchIndex check(index_);
        QVERIFY(!check.rebuilt());
    }

    void the_windows_points_are_written_at_once() {
        const auto indexer = index_project();
        // The points are written in the background, so each search below first waits for changed;
        // without that it could read the index before the new points are in.
        QSignalSpy changed(indexer.get(), &ProjectIndexer::changed);
        indexer->set_points("greek.pdf", {{0, "1.1", QString::fromUtf8("Ölfreie Pumpe prüfen"), "Agreed."}});
        QVERIFY(changed.wait(5000));
        QCOMPARE(search("olfreie"),
                 QStringList{QString::fromUtf8("greek.pdf point 1.1 remark: Ölfreie Pumpe prüfen")});
        // A long remark is shown from shortly before the hit.
        indexer->set_points("piping.pdf",
                            {{1, "2.1",
                              "The pump datasheet asks for PN16 flanges, the piping class says otherwise: "
                              "ask the customer which rating holds.",
                              ""}});
        QVERIFY(changed.wait(5000));
        SearchIndex reader(index_, SearchIndex::Check::Version);
        const std::vector<SearchHit> rating = reader.search(parse_search_query("customer rating"));
        // The words must both be in one text: the remark of pump.pdf also says "rating" but has no
        // "customer", so only the new remark is a hit.
        QCOMPARE(rating.size(), std::size_t(1));
        QCOMPARE(rating[0].line,
                 QString::fromUtf8("…class says otherwise: ask the customer which rating holds."));
        QCOMPARE(rating[0].found_text(), QString("customer"));
        // The window's points win over the comment file from then on, also when the folder is read again.
        indexer->set_points("pump.pdf", {});
        QVERIFY(changed.wait(5000));
        QSignalSpy ready(indexer.get(), &ProjectIndexer::ready);
        indexer->rescan();
        QVERIFY(ready.wait(10000));
        QCOMPARE(search("PN25"),
                 QStringList{QString::fromUtf8("piping.pdf p.2 (2) []: 本管道法兰按PN25设计")});
    }

    void two_windows_on_one_project_read_each_page_once() {
        {
            ProjectIndexer first(project_, QString(), nullptr, index_);
            ProjectIndexer second(project_, QString(), nullptr, index_);
            QSignalSpy first_ready(&first, &ProjectIndexer::ready),
                second_ready(&second, &ProjectIndexer::ready);
            QVERIFY(first_ready.wait(20000) || first_ready.count() == 1);
            // The second indexer may have finished while the line above was waiting for the first.
            // Its count is looked at first, since waiting for a signal that has already come would
            // run into the timeout.
            QVERIFY(second_ready.count() == 1 || second_ready.wait(20000));
            // How the pages are shared out depends on timing, so only the sum is fixed; 10 would
            // mean both read everything.
            QCOMPARE(first.progress().pages + second.progress().pages, 5);
        }
        QCOMPARE(search("flange*").size(), std::size_t(3));
    }

    // Another window that holds a new index while this one sets it up (a change under way, before
    // either turned it over to the write-ahead log) is waited for, not taken for a failure.
    void a_new_index_held_by_another_window_is_waited_for() {
        // SQLite creates a missing database file but not its folder.
        QVERIFY(QDir().mkpath(QFileInfo(index_).absolutePath()));
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(index_).constData(), &other), SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock at once, without anything having to be written.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        std::thread lets_go([other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        });
        QString failure;
        try {
            SearchIndex index(index_);
            QVERIFY(!index.rebuilt());
            QVERIFY(index.documents().empty());
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        // The thread uses the connection until its ROLLBACK returns, so it is joined before the
        // connection is closed.
        lets_go.join();
        sqlite3_close(other);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void a_damaged_index_is_made_anew_data() {
        QTest::addColumn<int>("damage");
        QTest::newRow("not a database") << 0;
        QTest::newRow("cut short") << 1;
        QTest::newRow("pages overwritten") << 2;
        QTest::newRow("another build's") << 3;
    }
    void a_damaged_index_is_made_anew() {
        QFETCH(int, damage);
        // The indexer is dropped at once, so it no longer has the file open when the damage is
        // done.
        index_project();
        {
            // The write-ahead log goes into the file when the last connection closes.
            SearchIndex last(index_);
        }
        QFile file(index_);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        switch (damage) {
            case 0:
                file.write(QByteArray(int(size), 'x'));
                break;
            case 1:
                QVERIFY(file.resize(size / 2));
                break;
            case 2:
                // Past the schema's first page, into the tables.
                QVERIFY(file.seek(4096 * 2));
                // Writes at most four blocks of 4096 bytes and never past the old end: in a file
                // of 40960 bytes, bytes 8192 to 24575 are overwritten. The header stays whole, so
                // the file still looks like a database.
                file.write(QByteArray(int(std::min<qint64>(size - 8192, 4096 * 4)), '\xff'));
                break;
            case 3: {
                // user_version sits at offset 60 of the header.
                QVERIFY(file.seek(60));
                // The field is four bytes, highest first, so this sets the version to 99.
                file.write(QByteArray::fromHex("00000063"));
                break;
            }
        }
        file.close();
        const auto indexer = index_project();
        QVERIFY(indexer->progress().ready);
        // All five pages read shows that the index was made anew; had it been kept, the unchanged
        // documents would give 0.
        QCOMPARE(indexer->progress().pages, 5);
        QCOMPARE(search("pn16").size(), 2);
    }

    void find_in_the_document_asks_only_pages_that_can_hold_the_text() {
        index_project();
        SearchIndex reader(index_, SearchIndex::Check::Version);
        QCOMPARE(reader.pages_with_text("pump.pdf", "flansch"), std::vector<int>{1});
        // Across the blanks and line breaks that find in the document looks past.
        QCOMPARE(reader.pages_with_text("pump.pdf", "PN16. All"), std::vector<int>{1});
        // The text is looked for inside words too: "ange" is part of "Flanges" on both pages.
        QCOMPARE(reader.pages_with_text("pump.pdf", "ange"), (std::vector<int>{0, 1}));
        // An empty list means the document is indexed and no page can hold the text; a document
        // the index doesn't know gives no value at all, as the next line checks.
        QCOMPARE(reader.pages_with_text("pump.pdf", "nowhere"), std::vector<int>{});
        QVERIFY(!reader.pages_with_text("absent.pdf", "ange"));
    }

    void a_document_of_slow_pages_is_passed_over() {
        HostileSizes sizes;
        sizes.form_fan_pages = 8;
        QVERIFY(!write_hostile_pdf(project_, "fan.pdf", HostilePdf::FormFan, sizes).isEmpty());
        // The last argument is the time budget, set to 100 ms here so that the slow pages run out
        // of it quickly.
        ProjectIndexer indexer(project_, QString(), nullptr, index_, std::chrono::milliseconds(100));
        QSignalSpy ready(&indexer, &ProjectIndexer::ready);
        QVERIFY(ready.wait(20000));
        // Three pages that take the whole budget, then the rest is not tried; the other documents
        // are indexed as ever, and find in the document still reads every page.
        QCOMPARE(indexer.progress().pages_unread, 8);
        // Pages passed over are counted among the unread ones as well: of 8 unread, 3 were tried
        // and 5 were not.
        QCOMPARE(indexer.progress().pages_passed_over, 8 - ProjectIndexer::slow_pages_in_a_row);
        QCOMPARE(indexer.progress().documents_done, 4);
        SearchIndex reader(index_, SearchIndex::Check::Version);
        // An unread page may hold any text, so it is named for every query; leaving it out would
        // make find in the document miss it.
        QCOMPARE(reader.pages_with_text("fan.pdf", "anything"), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        QCOMPARE(search("pn16").size(), 2);
    }

    void index_size() {
        index_project();
        SearchIndex reader(index_, SearchIndex::Check::Version);
        // Only a lower bound is checked; the sizes themselves are printed for the reader of the
        // log.
        QVERIFY(reader.text_bytes() > 100);
        qInfo("text %lld bytes, file %lld bytes", reader.text_bytes(), reader.file_bytes());
    }
};

QTEST_MAIN(ProjectIndexTest)
#include "project_index_test.moc"
