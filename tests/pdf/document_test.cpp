#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <thread>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "pdf/document.h"
#include "pdf/image_memory.h"
#include "pdf/opening_ahead.h"
#include "pdf/page_recording.h"
#include "pdf/pixel_rect.h"
#include "pdf/warnings.h"
#include "pdf_fixtures.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// The message of the PdfError that opening path throws, or "" when it opens.
QString open_error(const QString& path) {
    try {
        pdf::Document::open(path);
    } catch (const pdf::PdfError& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
const QByteArray letter_page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";

bool is_dark(QRgb c) { return qRed(c) < 128 && qGreen(c) < 128 && qBlue(c) < 128; }

}  // namespace

class DocumentTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // Sizes as displayed, the render's exact size, white paper, and the page turned the right way:
    // the dark square sits where the page's own rotation puts it.
    void opens_and_renders_pages_with_their_own_rotation() {
        const std::vector<FixturePage> pages = {
            {300, 400, 0}, {300, 400, 90}, {300, 400, 180}, {300, 400, 270}, {200, 100, 0, true, {50, -20}}};
        const auto doc = pdf::Document::open(write_pdf(dir.path(), "rotations.pdf", pages));
        QCOMPARE(doc->page_count(), 5);
        for (int i = 0; i < 5; ++i) {
            const FixturePage& p = pages[size_t(i)];
            const bool turned = p.rotate == 90 || p.rotate == 270;
            const QSizeF expected = turned ? QSizeF(p.height, p.width) : QSizeF(p.width, p.height);
            QCOMPARE(doc->page_size(i), expected);

            const double zoom = 0.5;
            const QImage image = doc->render(i, zoom, 0);
            QCOMPARE(image.format(), QImage::Format_RGB32);
            const pdf::PixelRect r = pdf::rendered_pixel_rect(expected.width(), expected.height(), zoom, 0);
            QCOMPARE(image.size(), QSize(r.width(), r.height()));
            const QPointF square = content_square_centre(p) * zoom;
            QVERIFY2(is_dark(image.pixel(square.toPoint())), qPrintable(QString("page %1").arg(i + 1)));
            // The opposite corner is blank paper.
            QCOMPARE(image.pixel(image.width() - 1 - int(square.x()), image.height() - 1 - int(square.y())),
                     qRgb(255, 255, 255));
        }
    }

    // Only the first page is read at open; the others take its size until their own is read, which
    // happens in page order as far as a page is asked for, or a few pages at a time.
    void reads_page_sizes_as_they_are_needed() {
        std::vector<FixturePage> pages(6, FixturePage{300, 400, 0});
        pages[3] = {500, 200, 0};
        pages[5] = {300, 400, 90};
        const auto doc = pdf::Document::open(write_pdf(dir.path(), "sizes.pdf", pages));
        QCOMPARE(doc->page_count(), 6);
        QVERIFY(doc->page_size_known(0));
        QVERIFY(!doc->page_size_known(1));
        QCOMPARE(doc->known_page_size(3), QSizeF(300, 400));
        QCOMPARE(doc->read_page_sizes(2), 3);
        QVERIFY(!doc->page_size_known(3));
        QCOMPARE(doc->page_size(3), QSizeF(500, 200));
        QVERIFY(doc->page_size_known(3));
        QCOMPARE(doc->known_page_size(3), QSizeF(500, 200));
        QCOMPARE(doc->known_page_size(5), QSizeF(300, 400));
        QCOMPARE(doc->read_page_sizes(100), 6);
        QCOMPARE(doc->known_page_size(5), QSizeF(400, 300));
        // Reading let the page objects go again: the pages still render, each as itself.
        QCOMPARE(doc->render(3, 1.0, 0).size(), QSize(500, 200));
        QCOMPARE(doc->render(5, 1.0, 0).size(), QSize(400, 300));
        QVERIFY(is_dark(doc->render(5, 1.0, 0).pixel(content_square_centre(pages[5]).toPoint())));
        QVERIFY_THROWS_EXCEPTION(pdf::PdfError, doc->known_page_size(6));
        QVERIFY_THROWS_EXCEPTION(pdf::PdfError, doc->page_size(-1));
    }

    // A recording is drawn on another thread with a context of its own, after its document has
    // closed, pixel for pixel as the document renders the page; so are two threads at once.
    void recordings_draw_on_other_threads() {
        const std::vector<FixturePage> pages = {{300, 400, 90}, {200, 100, 0, true, {50, -20}}};
        const QString path = write_pdf(dir.path(), "threads.pdf", pages);
        std::vector<QImage> expected;
        std::vector<std::shared_ptr<const pdf::PageRecording>> recordings;
        {
            const auto doc = pdf::Document::open(path);
            for (int i = 0; i < 2; ++i) {
                expected.push_back(doc->render(i, 1.5, 270));
                recordings.push_back(doc->record(i, 1.5, 270));
            }
        }
        std::vector<QImage> drawn(2);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < 2; ++i) {
            auto context = std::make_shared<pdf::DrawingThreadContext>();
            threads.emplace_back([&, i, context] {
                context->enter();
                drawn[i] = recordings[i]->draw();
                recordings[i].reset();
                context->leave();
            });
        }
        for (std::thread& t : threads) t.join();
        for (std::size_t i = 0; i < 2; ++i) QCOMPARE(drawn[i], expected[i]);
    }

#ifdef __linux__
    // An image never written yet is in memory after make_resident, every page of it, before any
    // pixel is written.
    void images_are_made_resident_at_once() {
        const auto resident_pages = [](const QImage& image) {
            const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
            const auto first = reinterpret_cast<uintptr_t>(image.constBits()) / page * page;
            const auto end = reinterpret_cast<uintptr_t>(image.constBits()) + uintptr_t(image.sizeInBytes());
            std::vector<unsigned char> pages((end - first + page - 1) / page);
            if (mincore(reinterpret_cast<void*>(first), end - first, pages.data()) != 0) return -1;
            return int(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; }));
        };
        // Large enough that its memory is a mapping of its own, untouched until written.
        const QImage image(1600, 1600, QImage::Format_RGBA8888_Premultiplied);
        const int pages = int((image.sizeInBytes() + sysconf(_SC_PAGESIZE) - 1) / sysconf(_SC_PAGESIZE));
        QVERIFY(resident_pages(image) < pages / 2);
        if (!pdf::make_resident(image)) QSKIP("this kernel cannot map memory ahead of its use");
        QVERIFY(resident_pages(image) >= pages);
        QVERIFY(!pdf::make_resident(QImage()));
    }
#endif

    // A document opened and drawn on another thread is handed over whole: its page is the page as
    // drawn here, and the document reads on here after the thread and its context are gone.
    void opens_ahead_on_another_thread() {
        const std::vector<FixturePage> pages = {{300, 400, 0}, {200, 100, 90}, {500, 300, 0}};
        const QString path = write_pdf(dir.path(), "ahead.pdf", pages);
        pdf::OpeningAhead::Opened opened;
        {
            pdf::OpeningAhead ahead(path, 1, 1.5, 90);
            QVERIFY(!ahead.take(dir.filePath("other.pdf")).document);
            opened = ahead.take(path);
            QVERIFY(!ahead.take(path).document);
        }
        QVERIFY(opened.document);
        QCOMPARE(opened.page_index, 1);
        QCOMPARE(opened.image, pdf::Document::open(path)->render(1, 1.5, 90));
        QCOMPARE(opened.document->read_page_sizes(10), 3);
        QCOMPARE(opened.document->page_size(2), QSizeF(500, 300));
        QCOMPARE(opened.document->render(2, 1, 0).size(), QSize(500, 300));
        // The page recorded on the thread, drawn here at another zoom and turn.
        QCOMPARE(opened.document->render(1, 1, 180), pdf::Document::open(path)->render(1, 1, 180));

        // A page the document no longer has: the window starts at the top, so that page is drawn.
        pdf::OpeningAhead past_the_end(path, 7, 1, 0);
        opened = past_the_end.take(path);
        QCOMPARE(opened.page_index, 0);
        QCOMPARE(opened.image.size(), QSize(300, 400));

        // What does not open gives nothing: the window's own open reports it.
        for (const QString& bad :
             {write_damaged_pdf(dir.path(), "ahead-damaged.pdf"), dir.filePath("missing.pdf")}) {
            pdf::OpeningAhead failed(bad, 0, 1, 0);
            QVERIFY2(!failed.take(bad).document, qPrintable(bad));
        }
    }

    // Found text is boxed where the page shows it, whatever the page's own rotation and MediaBox
    // origin: the box covers the text's ink. Case does not matter; absent text has no hits.
    void finds_text_where_the_page_shows_it() {
        const std::vector<FixturePage> pages = {
            {300, 400, 0}, {300, 400, 90}, {300, 400, 270, true, {40, -30}}, {200, 100, 0, true, {50, -20}}};
        const auto doc = pdf::Document::open(write_pdf(dir.path(), "find.pdf", pages));
        for (int i = 0; i < doc->page_count(); ++i) {
            const QString where = QString("page %1").arg(i + 1);
            const auto hits = doc->find_text(i, QString("pAGE %1").arg(i + 1));
            QCOMPARE(hits.size(), std::size_t(1));
            QCOMPARE(hits[0].size(), std::size_t(1));
            const QRectF box = hits[0][0];
            const QImage image = doc->render(i, 1.0, 0);
            QVERIFY2(QRectF(image.rect()).contains(box), qPrintable(where));
            int dark = 0;
            for (int y = int(box.top()); y < int(box.bottom()); ++y)
                for (int x = int(box.left()); x < int(box.right()); ++x) dark += is_dark(image.pixel(x, y));
            QVERIFY2(dark > 10, qPrintable(where));
            // The text runs across its box the way the page turns it.
            const bool turned = pages[std::size_t(i)].rotate % 180 != 0;
            QVERIFY2(turned ? box.height() > box.width() : box.width() > box.height(), qPrintable(where));
            QVERIFY(doc->find_text(i, "flange").empty());
            QVERIFY(doc->find_text(i, "  ").empty());
        }
    }

    void render_rejects_bad_requests_before_rendering() {
        const auto doc = pdf::Document::open(write_pdf(dir.path(), "huge.pdf", {{14400, 14400, 0, false}}));
        QVERIFY_THROWS_EXCEPTION(pdf::PdfError, doc->render(0, 1.0, 0));  // 207 million pixels
        QVERIFY_THROWS_EXCEPTION(pdf::PdfError, doc->render(1, 0.1, 0));
        QVERIFY_THROWS_EXCEPTION(pdf::PdfError, doc->render(0, 0.1, 45));
        QVERIFY_THROWS_EXCEPTION(pdf::PdfError, doc->render(0, 0.0, 0));
        QCOMPARE(doc->render(0, 0.1, 0).size(), QSize(1440, 1440));
    }

    void open_failures_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        const QString good = write_pdf(dir.path(), "good.pdf", 3);
        QTest::newRow("missing") << dir.filePath("missing.pdf") << "Cannot open \"missing.pdf\"";
        QTest::newRow("not a pdf") << write_damaged_pdf(dir.path(), "damaged.pdf")
                                   << "Cannot open \"damaged.pdf\"";
        QTest::newRow("empty") << write_truncated_copy(good, dir.path(), "empty.pdf", 0) << "Cannot open";
        QTest::newRow("header only") << write_truncated_copy(good, dir.path(), "head.pdf", 20)
                                     << "Cannot open";
        QTest::newRow("password") << write_encrypted_pdf(dir.path(), "secret.pdf", "geheim", {{}})
                                  << "protected with a password";
    }

    void open_failures() {
        QFETCH(QString, path);
        QFETCH(QString, message);
        const QString error = open_error(path);
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // Hostile and damaged page trees fail fast with a document error, or open with the pages they
    // state: nothing is allocated for pages a file cannot hold, a tree that loops ends, and a page
    // the tree does not hold is refused at render.
    void damaged_page_trees_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");  // the open error, or "" when it opens
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("broken");  // pages refused at render: the view shows placeholders
        QTest::newRow("absurd count")
            << write_raw_pdf(dir.path(), "count.pdf",
                             {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 200000000 >>", letter_page})
            << "claims 200000000 pages but holds only 4 objects" << 0 << 0;
        QTest::newRow("largest count")
            << write_raw_pdf(dir.path(), "int.pdf",
                             {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>", letter_page})
            << "claims 2147483647 pages" << 0 << 0;
        QTest::newRow("no pages") << write_raw_pdf(dir.path(), "none.pdf",
                                                   {catalog, "<< /Type /Pages /Kids [] /Count 0 >>"})
                                  << "the document has no pages" << 0 << 0;
        QTest::newRow("loop") << write_raw_pdf(
                                     dir.path(), "loop.pdf",
                                     {catalog, "<< /Type /Pages /Kids [4 0 R 3 0 R 2 0 R] /Count 3 >>",
                                      letter_page,
                                      "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 4 0 R] /Count 1 >>"})
                              << "" << 3 << 3;
        QTest::newRow("count above the pages")
            << write_raw_pdf(dir.path(), "fewer.pdf",
                             {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 2 >>", letter_page})
            << "" << 2 << 1;
        QTest::newRow("every page missing")
            << write_raw_pdf(dir.path(), "broken.pdf",
                             {catalog, "<< /Type /Pages /Kids [7 0 R 8 0 R] /Count 2 >>"})
            << "" << 2 << 2;
    }
    void damaged_page_trees() {
        QFETCH(QString, path);
        QFETCH(QString, message);
        QFETCH(int, pages);
        QFETCH(int, broken);
        std::unique_ptr<pdf::Document> doc;
        QString error;
        try {
            doc = pdf::Document::open(path);
        } catch (const pdf::PdfError& e) {
            error = QString::fromUtf8(e.what());
        }
        if (!message.isEmpty()) {
            QVERIFY2(error.contains(message), qPrintable(error));
            return;
        }
        QVERIFY2(doc, qPrintable(error));
        QCOMPARE(doc->page_count(), pages);
        int refused = 0;
        for (int i = 0; i < pages; ++i) {
            QVERIFY(doc->page_size(i).width() > 0 && doc->page_size(i).height() > 0);
            try {
                QVERIFY(!doc->render(i, 0.2, 0).isNull());
            } catch (const pdf::PdfError& e) {
                QVERIFY2(
                    QString::fromUtf8(e.what()).contains(QString("page %1").arg(i + 1), Qt::CaseInsensitive),
                    e.what());
                ++refused;
            }
        }
        QCOMPARE(refused, broken);
    }

    // A file without its body says that it is damaged instead of "no pages"; MuPDF's reason is kept
    // as the detail, for the log, and not in the words for the user.
    void damaged_file_says_so() {
        const QString good = write_pdf(dir.path(), "whole.pdf", 3);
        try {
            pdf::Document::open(write_truncated_copy(good, dir.path(), "stub.pdf", 60));
            QFAIL("a file without its body opened");
        } catch (const pdf::PdfError& e) {
            const QString error = QString::fromUtf8(e.what());
            QVERIFY2(error.contains("damaged"), qPrintable(error));
            QVERIFY(!e.detail().empty());
            QVERIFY2(!error.contains(QString::fromStdString(e.detail())), qPrintable(error));
        }
    }

    // A file cut off in the middle either fails at open or opens with the pages it still holds; a
    // page that cannot be shown is refused as damaged, and nothing else fails.
    void truncated_file_fails_at_open_or_renders_fully() {
        const QString good = write_pdf(dir.path(), "ten.pdf", 10);
        const qint64 size = QFileInfo(good).size();
        for (const qint64 keep : {size / 4, size / 2, size * 3 / 4, size - 10}) {
            const QString cut = write_truncated_copy(good, dir.path(), "cut.pdf", keep);
            std::unique_ptr<pdf::Document> doc;
            try {
                doc = pdf::Document::open(cut);
            } catch (const pdf::PdfError&) {
                continue;
            }
            for (int i = 0; i < doc->page_count(); ++i) {
                try {
                    QVERIFY(!doc->render(i, 0.2, 0).isNull());
                } catch (const pdf::PdfError& e) {
                    QVERIFY2(QString::fromUtf8(e.what()).contains("page", Qt::CaseInsensitive), e.what());
                }
            }
        }
    }

    void warnings_reach_the_handler() {
        QStringList warnings;
        pdf::set_warning_handler([&](const QString& message) { warnings << message; });
        const QString good = write_pdf(dir.path(), "warn.pdf", 2);
        // Without its cross-reference table the file opens only through repair, which warns.
        const QString cut = write_truncated_copy(good, dir.path(), "noxref.pdf", QFileInfo(good).size() - 40);
        try {
            pdf::Document::open(cut);
        } catch (const pdf::PdfError&) {
        }
        pdf::set_warning_handler(nullptr);
        QVERIFY(!warnings.isEmpty());
        QVERIFY(warnings.first().startsWith("MuPDF "));
    }
};

QTEST_GUILESS_MAIN(DocumentTest)
#include "document_test.moc"
