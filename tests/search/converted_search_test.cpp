// Word and text documents in the project search: indexed from their PDF in the conversion cache under
// their own names, beside a PDF of the same base name; left out while not converted (their points
// still found) and picked up once the window has converted one; dropped when they change and are not
// converted again. LibreOffice converts for real.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "office_fixtures.h"
#include "pdf/office_conversion.h"
#include "pdf_fixtures.h"
#include "review/naming.h"
#include "search/project_indexer.h"
#include "search/search_query.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// "document p.N: line" or "document point id: remark".
QStringList shown(const std::vector<SearchHit>& hits) {
    QStringList rows;
    // The index counts pages from zero and the row shows them from one. Passing several strings to
    // one arg() call fills them in a single pass, so a percent sign in a document's text is not
    // taken for a placeholder.
    for (const SearchHit& hit : hits)
        rows << (hit.kind == SearchHit::Kind::Page
                     ? QStringLiteral("%1 p.%2: %3")
                           .arg(hit.document)
                           .arg(hit.page_index + 1)
                           .arg(hit.line.trimmed())
                     : QStringLiteral("%1 point %2: %3").arg(hit.document, hit.point_id, hit.line));
    return rows;
}

void write_file(const QString& path, const QByteArray& bytes) {
    // Opening for writing empties an existing file but does not create missing folders, so the
    // folder must be there beforehand.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Converted as the window converts a document it opens.
QString convert(const QString& path) {
    pdf::OfficeConversion settings;
    // The indexer is handed no cache folder by this test, so the PDF has to go into the default
    // one for it to be found.
    settings.cache_folder = pdf::default_conversion_cache_folder();
    return pdf::converted_pdf(path, settings);
}

bool wait_ready(ProjectIndexer& indexer) {
    // The spy sees only signals sent after it is created, so this must be called directly after
    // whatever starts the indexing. Waiting runs the event loop, and false means that no signal
    // came within a minute.
    QSignalSpy ready(&indexer, &ProjectIndexer::ready);
    return ready.wait(60000);
}

}  // namespace

// The tests share one project, index and indexer and run in the order they are declared. The
// document counts depend on it: two until the text file is converted, three afterwards.
class ConvertedSearchTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString project_;
    QString index_;
    QString word_;
    QString text_;
    std::unique_ptr<ProjectIndexer> indexer_;

    QStringList search(const QString& typed) {
        // Opens the index file anew for each search, so the results are what the indexer has
        // written to it and not something held in memory.
        SearchIndex reader(index_, SearchIndex::Check::Version);
        return shown(reader.search(parse_search_query(typed)));
    }

private slots:
    void initTestCase() {
        project_ = dir_.filePath("project");
        // Kept beside the project folder, not inside it.
        index_ = dir_.filePath("index/search.sqlite");
        QVERIFY(QDir().mkpath(project_ + "/Review and Response"));
        QVERIFY(!write_text_pdf(project_, "Pump spec.pdf", {{{"Impeller of cast iron.", 72, 80}}}).isEmpty());
        word_ = write_word_file(project_, "Pump spec.docx",
                                {"3.1 Seals", "Mechanical seals of silicon carbide."});
        text_ = QDir(project_).filePath("Notes.txt");
        write_file(text_, "Motor rated at 55 kW.\n");
        // The empty reference matches the one given to the indexer below, so both arrive at the
        // same comment file.
        const QString notes_comments = review_file_path(project_, text_, QString(), ".json");
        write_file(notes_comments,
                   "{\"0\": {\"1.1\": {\"internal\": \"Check the motor size\", \"response\": \"\", "
                   "\"norm_x\": 0.2, \"norm_y\": 0.1}}}");
        // Only the Word document is converted. The text file is deliberately left as it is, for
        // the tests of a document without a PDF.
        QVERIFY(!convert(word_).isEmpty());

        // Created once all the files are in place, as its first run starts without a further call.
        indexer_ = std::make_unique<ProjectIndexer>(project_, QString(), nullptr, index_);
        QVERIFY(wait_ready(*indexer_));
    }

    void indexes_converted_documents_under_their_own_names_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("the Word document's page")
            << "silicon" << QStringList{"Pump spec.docx p.1: Mechanical seals of silicon carbide."};
        QTest::newRow("the PDF of the same base name")
            << "impeller" << QStringList{"Pump spec.pdf p.1: Impeller of cast iron."};
        // The word is in the text file as well, in "Motor rated at 55 kW.", but without a
        // converted PDF that line cannot be found.
        QTest::newRow("a text not converted: its point only")
            << "motor" << QStringList{"Notes.txt point 1.1: Check the motor size"};
    }
    void indexes_converted_documents_under_their_own_names() {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        QCOMPARE(search(typed), found);
        // The PDF and the converted Word document count; the text file does not, although its
        // point is searchable.
        QCOMPARE(indexer_->progress().documents, 2);
        QCOMPARE(indexer_->progress().documents_done, 2);
    }

    void picks_up_a_document_once_the_window_converted_it() {
        // Conversion by itself does not tell the indexer anything. Passing on the document's
        // points is what makes it look again, without a rescan.
        QVERIFY(!convert(text_).isEmpty());
        // The window tells the points of the document it opened.
        indexer_->set_points("Notes.txt", {{0, "1.1", "Check the motor size", QString()}});
        QVERIFY(wait_ready(*indexer_));
        // "rated" occurs only in the page text, so this hit proves that the page was indexed.
        // "motor" finds both the page and the point, the page first.
        QCOMPARE(search("rated"), QStringList{"Notes.txt p.1: Motor rated at 55 kW."});
        QCOMPARE(search("motor"), (QStringList{"Notes.txt p.1: Motor rated at 55 kW.",
                                               "Notes.txt point 1.1: Check the motor size"}));
        QCOMPARE(indexer_->progress().documents, 3);
    }

    void drops_a_changed_document_until_it_is_converted_again() {
        // Writes over the Word file under the same name, so the PDF converted earlier no longer
        // matches its content.
        write_word_file(project_, "Pump spec.docx", {"3.1 Seals", "Mechanical seals of tungsten carbide."});
        indexer_->rescan();
        QVERIFY(wait_ready(*indexer_));
        // The old wording must be gone as well as the new one missing: an outdated PDF is not
        // searched in place of the current document.
        QCOMPARE(search("silicon"), QStringList{});
        QCOMPARE(search("tungsten"), QStringList{});
        QVERIFY(!convert(word_).isEmpty());
        // Converting does not update the index, so a second rescan is needed to take in the new
        // PDF.
        indexer_->rescan();
        QVERIFY(wait_ready(*indexer_));
        QCOMPARE(search("tungsten"),
                 QStringList{"Pump spec.docx p.1: Mechanical seals of tungsten carbide."});
    }
};

// Indexing and converting need an event loop but no widgets.
QTEST_GUILESS_MAIN(ConvertedSearchTest)
#include "converted_search_test.moc"
