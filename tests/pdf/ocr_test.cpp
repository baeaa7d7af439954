// Reading the words of scanned pages: the stored form and its hostile copies, finding a phrase among
// recognized words, the engine on a scan made here from a text PDF, and a Document that uses the
// recognized words where the page has no text.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "pdf/document.h"
#include "pdf/ocr_engine.h"
#include "pdf/ocr_text.h"
#include "pdf_fixtures.h"

using namespace tallimar;
using namespace tallimar::pdf;
using namespace tallimar::test;

// The "boxes" column of the phrase test below has this list type, and Qt Test stores and fetches
// column values through their meta-type.
Q_DECLARE_METATYPE(QList<QRectF>)

namespace {

// Two lines: "Flange rating PN16" over "pressure test".
RecognizedPage two_lines() {
    // Word boxes are 10 units wide per letter ("Flange" 60, "PN16" 40), so the box of part of a
    // word can be worked out by counting letters. A line's bounds are given apart from its words:
    // here they reach x = 272, while "PN16" ends at 248.
    RecognizedPage page;
    page.lines.push_back({QRectF(72, 60, 200, 14),
                          {{"Flange", QRectF(72, 60, 60, 14)},
                           {"rating", QRectF(140, 60, 60, 14)},
                           {"PN16", QRectF(208, 60, 40, 14)}}});
    page.lines.push_back(
        {QRectF(72, 80, 120, 14), {{"pressure", QRectF(72, 80, 80, 14)}, {"test", QRectF(160, 80, 40, 14)}}});
    return page;
}

// A failed check returns from this helper alone: the test is marked as failed, but the calling
// test runs on. The file is closed, and its bytes flushed, on return, so the caller can have it
// read at once.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

// Qt Test runs the slots in the order they are declared, and that matters here: the recognition
// test needs a scan without any text lines, while a later test stores words for the same scan in
// the shared cache. Tests that want the bare scan must stay ahead of that one.
class OcrTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // A text PDF and its scan, made once.
    QString text_pdf_;
    QString scan_pdf_;

private slots:
    // Qt Test calls this before the other slots. The text PDF has to be written first, because the
    // scan is made from it.
    void initTestCase() {
        text_pdf_ = write_text_pdf(
            dir_.path(), "spec.pdf",
            {{{"Connections are flanged to PN16.", 72, 100, 14}, {"Pressure test at 24 bar.", 72, 140, 14}}});
        scan_pdf_ = write_scanned_copy(text_pdf_, dir_.path(), "scan.pdf");
    }

    void stored_form_reads_back() {
        const RecognizedPage page = two_lines();
        const QByteArray text = recognized_page_text(page);
        const auto back = parse_recognized_page(text);
        QVERIFY(back);
        QCOMPARE(back->lines.size(), std::size_t(2));
        QCOMPARE(back->lines[0].text(), QStringLiteral("Flange rating PN16"));
        QCOMPARE(back->lines[1].words[1].box, QRectF(160, 80, 40, 14));
        QCOMPARE(back->lines[0].bounds, QRectF(72, 60, 200, 14));
        // A page recognized without words is kept too, so that it is not read again.
        const auto empty = parse_recognized_page(recognized_page_text({}));
        // An accepted page without lines differs from a refused one: the result must hold a page,
        // and that page must be empty.
        QVERIFY(empty);
        QVERIFY(empty->lines.empty());
    }

    // The accepted form is a header line, then L rows with x, y, width and height, and W rows with
    // the same four numbers and a word, which belongs to the L row before it.
    void hostile_stored_forms_are_refused_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("no header") << QByteArray("L 1 2 3 4\n");
        QTest::newRow("other version") << QByteArray("recognized text 9\n");
        QTest::newRow("word before any line") << QByteArray("recognized text 1\nW 1 2 3 4 pump\n");
        QTest::newRow("negative width") << QByteArray("recognized text 1\nL 1 2 -3 4\n");
        QTest::newRow("not a number") << QByteArray("recognized text 1\nL 1 2 x 4\n");
        QTest::newRow("infinite") << QByteArray("recognized text 1\nL 1 2 inf 4\n");
        // 1e9 is a well-formed, finite number, so a check of the range has to refuse it.
        QTest::newRow("far off any page") << QByteArray("recognized text 1\nL 1e9 2 3 4\n");
        // All four numbers are present and just the line end is missing. Without that rule a last
        // number cut short, say 45 down to 4, would pass for a whole one.
        QTest::newRow("cut off in a row") << QByteArray("recognized text 1\nL 1 2 3 4");
        QTest::newRow("empty word") << QByteArray("recognized text 1\nL 1 2 3 4\nW 1 2 3 4 \n");
        QTest::newRow("not UTF-8") << QByteArray("recognized text 1\nL 1 2 3 4\nW 1 2 3 4 \xff\xfe\n");
        QTest::newRow("unknown row") << QByteArray("recognized text 1\nX 1 2 3 4\n");
        // Rows of 15 bytes are added until the size first exceeds the limit, so the text ends at
        // most 15 bytes above it.
        QByteArray huge("recognized text 1\nL 1 2 3 4\n");
        while (huge.size() <= max_recognized_page_bytes) huge += "W 1 2 3 4 word\n";
        QTest::newRow("larger than a page can be") << huge;
        QByteArray many("recognized text 1\nL 1 2 3 4\n");
        // Counting from 0 with <= adds max_recognized_words + 1 words, one more than allowed.
        for (int i = 0; i <= max_recognized_words; ++i) many += "W 1 2 3 4 a\n";
        QTest::newRow("more words than a page holds") << many;
    }
    void hostile_stored_forms_are_refused() {
        QFETCH(QByteArray, text);
        QVERIFY(!parse_recognized_page(text));
    }

    void finds_phrases_among_recognized_words_data() {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QList<QRectF>>("boxes");  // of the first occurrence
        QTest::addColumn<int>("occurrences");
        QTest::newRow("a word, ignoring case") << "pn16" << QList<QRectF>{QRectF(208, 60, 40, 14)} << 1;
        // "ting" skips two of the six letters of "rating", so its box starts at 140 + 2 * 10 = 160
        // and is 4 * 10 = 40 wide.
        QTest::newRow("part of a word") << "ting" << QList<QRectF>{QRectF(160, 60, 40, 14)} << 1;
        // Two spaces in the needle match the single gap between the words. Within one line the
        // match is one box, from 140 to the end of "PN" at 208 + 20 = 228, hence 88 wide.
        QTest::newRow("over two words") << "rating  PN" << QList<QRectF>{QRectF(140, 60, 88, 14)} << 1;
        // A match that runs on into the next line gives one box per line.
        QTest::newRow("over the line break")
            << "PN16 pressure" << QList<QRectF>{QRectF(208, 60, 40, 14), QRectF(72, 80, 80, 14)} << 1;
        // One "e" in "Flange", two in "pressure" and one in "test". The first is the sixth letter
        // of "Flange", at 72 + 5 * 10 = 122.
        QTest::newRow("several times") << "e" << QList<QRectF>{QRectF(122, 60, 10, 14)} << 4;
        QTest::newRow("not there") << "PN25" << QList<QRectF>{} << 0;
        QTest::newRow("white space only") << "  " << QList<QRectF>{} << 0;
    }
    void finds_phrases_among_recognized_words() {
        QFETCH(QString, needle);
        QFETCH(QList<QRectF>, boxes);
        QFETCH(int, occurrences);
        // The cap of 1000 is far above the expected counts, so it cannot hide a surplus match.
        const auto found = find_in_recognized(two_lines(), needle, 1000);
        QCOMPARE(int(found.size()), occurrences);
        // Without a match there is no found[0] to compare.
        if (occurrences == 0) return;
        QCOMPARE(QList<QRectF>(found[0].begin(), found[0].end()), boxes);
    }

    void found_boxes_stay_within_the_cap() {
        // "e" occurs four times in these lines, so a result of two comes from the cap.
        const auto found = find_in_recognized(two_lines(), "e", 2);
        QCOMPARE(found.size(), std::size_t(2));
    }

    void recognizes_the_words_of_a_scan_where_the_text_stood() {
        // Missing language data fails the test instead of skipping it, so a run without
        // recognition does not look like a success.
        if (recognition_languages().isEmpty()) QFAIL("the English recognition data is not installed");
        const auto original = Document::open(text_pdf_);
        const auto scan = Document::open(scan_pdf_);
        // The scan has no text layer, so the words compared below can come from recognition alone.
        QVERIFY(scan->text_lines(0).empty());
        PageRecognizer recognizer;
        const RecognizedPage page = recognizer.recognize_page(*scan, 0);
        QVERIFY(!recognizer.timed_out());
        QStringList lines;
        for (const RecognizedLine& line : page.lines) lines << line.text();
        QCOMPARE(lines, (QStringList{"Connections are flanged to PN16.", "Pressure test at 24 bar."}));
        // Each recognized line covers the text layer's line of the original, to within a few points.
        const auto text = original->text_lines(0);
        QCOMPARE(text.size(), std::size_t(2));
        for (std::size_t i = 0; i < 2; ++i) {
            const QRectF& read = page.lines[i].bounds;
            const QRectF& drawn = text[i].bounds;
            // The left and right edges must agree to within 3 units, but vertically it is enough
            // that the middle of the recognized line falls inside the drawn one, so the two boxes
            // may differ in height.
            QVERIFY2(std::abs(read.left() - drawn.left()) < 3 && std::abs(read.right() - drawn.right()) < 3 &&
                         read.center().y() > drawn.top() && read.center().y() < drawn.bottom(),
                     qPrintable(QStringLiteral("line %1 read at %2,%3 %4x%5")
                                    .arg(i)
                                    .arg(read.x())
                                    .arg(read.y())
                                    .arg(read.width())
                                    .arg(read.height())));
        }
    }

    void a_blank_page_gives_no_words() {
        const QString blank = write_pdf(dir_.path(), "blank.pdf", {FixturePage(300, 300, 0, false)});
        const auto doc = Document::open(blank);
        PageRecognizer recognizer;
        QVERIFY(recognizer.recognize_page(*doc, 0).lines.empty());
    }

    void a_document_uses_recognized_words_where_its_page_has_no_text() {
        const auto scan = Document::open(scan_pdf_);
        QVERIFY(!scan->text_recognized(0));
        QVERIFY(scan->find_text(0, "flanged").empty());
        // The stored words differ from those drawn on the scan, so finding them afterwards proves
        // that they came from the cache.
        QVERIFY(RecognizedTextCache::shared().store(scan->content_fingerprint(), 0, two_lines()));
        // Another reading of the same file, as a worker thread would open it.
        const auto again = Document::open(scan_pdf_);
        QVERIFY(again->text_recognized(0));
        const auto lines = again->text_lines(0);
        QCOMPARE(lines.size(), std::size_t(2));
        QCOMPARE(lines[1].text, QStringLiteral("pressure test"));
        // The line's own stored box is expected, which ends at 192, not one joined from its words,
        // as "test" reaches 200.
        QCOMPARE(lines[1].bounds, QRectF(72, 80, 120, 14));
        // The match runs from "rating" at 140 to the end of "PN16" at 248, which makes 108.
        const auto found = again->find_text(0, "Rating pn16");
        QCOMPARE(found.size(), std::size_t(1));
        QCOMPARE(found[0], std::vector<QRectF>{QRectF(140, 60, 108, 14)});
        // A page with text of its own keeps it, whatever the cache says.
        const auto original = Document::open(text_pdf_);
        QVERIFY(RecognizedTextCache::shared().store(original->content_fingerprint(), 0, two_lines()));
        QCOMPARE(original->text_lines(0).front().text, QStringLiteral("Connections are flanged to PN16."));
        // "rating" occurs in the stored words but not in the page's own text, so a match would
        // mean the cache had been searched.
        QVERIFY(original->find_text(0, "rating").empty());
    }

    void cache_files_behind_links_or_damaged_are_not_read() {
        const RecognizedTextCache cache(dir_.filePath("cache"));
        const QString print = QString(64, u'a');
        QVERIFY(cache.store(print, 0, two_lines()));
        // Shows that this cache does return a sound page, so the refusals below are due to the
        // link, the damage or the name.
        QVERIFY(cache.load(print, 0));
        // A page file replaced by a link to a well-formed file elsewhere.
        const QString elsewhere = dir_.filePath("elsewhere.txt");
        write(elsewhere, recognized_page_text(two_lines()));
        // The link needs an existing folder to stand in; storing page 0 under the same fingerprint
        // has made it.
        const QString linked = cache.page_path(print, 1);
        QVERIFY(QFile::link(elsewhere, linked));
        QVERIFY(!cache.load(print, 1));
        // Nor is one written through it.
        QVERIFY(!cache.store(print, 1, {}));
        // An empty page written through the link would have left a shorter file here.
        QCOMPARE(QFileInfo(elsewhere).size(), recognized_page_text(two_lines()).size());
        // A damaged file is as good as none: the page is read again.
        write(cache.page_path(print, 2), "recognized text 1\nL 1 2");
        QVERIFY(!cache.load(print, 2));
        // Only fingerprints this program makes name a folder.
        QVERIFY(!cache.load("../" + print, 0));
    }
};

// Creates a GUI application object for the tests when Qt Gui is linked, where QTEST_GUILESS_MAIN
// would create a QCoreApplication.
QTEST_MAIN(OcrTest)
#include "ocr_test.moc"
