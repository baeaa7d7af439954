#include <sys/stat.h>

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "base/debug_log.h"
#include "modal_driver.h"
#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "stored_points.h"
#include "view/clickable_label.h"
#include "view/geometry.h"
#include "view/render_worker.h"

#include "canvas_checks.h"
#include "widget_lookup.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

QStringList page_entries(const PDFViewer& window) {
    QStringList entries;
    for (int i = 0; i < window.page_column().page_list()->count(); ++i)
        entries << window.page_column().page_list()->item(i)->text();
    return entries;
}

bool has_image(PDFViewer& window, int index) {
    return !window.page_column().canvas_at(index)->pixmap().isNull();
}

bool in_view(PDFViewer& window, int index) {
    return !window.page_column().canvas_at(index)->visibleRegion().isEmpty();
}

QString read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class PageViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString log_path;
    QString three_pages;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        log_path = dir.filePath("debug_log.txt");
        QVERIFY(DebugLog::open(log_path, nullptr));
        three_pages = write_pdf(dir.path(), "three.pdf", {{600, 800}, {300, 400, 90}, {842, 595}});
    }

    // "Open PDF" asks for the file (starting in the project folder), then shows one canvas and one
    // list entry per page, each canvas at its exact size with the page's image once it is in view.
    void open_pdf_shows_every_page() {
        PDFViewer window;
        window.set_project(dir.path(), window.project_info());
        window.show();
        ModalDriver driver;
        QString start_folder;
        driver.when_modal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            start_folder = dialog->directory().absolutePath();
            QCOMPARE(dialog->nameFilters(),
                     (QStringList{"Documents (*.pdf *.docx *.doc *.odt *.rtf *.txt)", "PDF Files (*.pdf)",
                                  "Word and text files (*.docx *.doc *.odt *.rtf *.txt)"}));
            dialog->selectFile(three_pages);
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        });
        find_button(&window, "Open PDF")->click();
        QVERIFY(driver.answered());
        QCOMPARE(driver.title(), QString("Open PDF"));
        QCOMPARE(start_folder, QDir(dir.path()).absolutePath());

        QVERIFY(window.doc());
        QCOMPARE(window.doc()->path(), three_pages);
        QCOMPARE(page_entries(window), (QStringList{"Pagina 1", "Pagina 2", "Pagina 3"}));
        QCOMPARE(window.page_column().page_list()->currentRow(), 0);
        QCOMPARE(window.lbl_filename()->text(), QString("Active document: three.pdf"));
        QCOMPARE(window.review().session().store().json().dump(), std::string(R"({"0":{},"1":{},"2":{}})"));
        check_canvas_sizes(window);
        QCOMPARE(window.page_column().canvas_at(0)->size(), QSize(600, 800));
        for (int i = 0; i < 3; ++i) QCOMPARE(window.page_column().canvas_at(i)->page_index, i);

        // The page image is MuPDF's render of the page, pixel for pixel.
        QTRY_VERIFY(has_image(window, 0));
        const QImage expected = window.doc()->render(0, 1.0, 0).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(window.page_column().canvas_at(0)->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
                 expected);
    }

    void cancelled_dialog_changes_nothing() {
        PDFViewer window;
        window.show();
        ModalDriver driver;
        driver.choose_file(QString());
        window.load_pdf();
        QVERIFY(driver.answered());
        QVERIFY(!window.doc());
        QCOMPARE(window.page_column().page_layout()->count(), 0);
        QCOMPARE(window.lbl_filename()->text(), QString("No open file"));
    }

    // Only canvases in or near the view hold images; scrolling far brings the new ones and drops
    // the old ones. Picking a page in the list scrolls its canvas into view.
    void long_document_keeps_only_images_near_the_view() {
        PDFViewer window;
        window.show();
        window.load_pdf(write_pdf(dir.path(), "long.pdf", 200));
        QTRY_VERIFY(has_image(window, 0));
        QVERIFY(in_view(window, 0));
        QVERIFY(!has_image(window, 50));
        QVERIFY(!has_image(window, 199));

        window.page_column().page_list()->setCurrentRow(150);
        QTRY_VERIFY(has_image(window, 150));
        QVERIFY(in_view(window, 150));
        QTRY_VERIFY(!has_image(window, 0));
        int held = 0;
        for (int i = 0; i < 200; ++i) held += has_image(window, i);
        QVERIFY2(held <= 12, qPrintable(QString("%1 images held").arg(held)));

        // Scrolling by hand works the same way.
        window.page_column().scroll_area()->verticalScrollBar()->setValue(
            window.page_column().canvas_at(20)->y());
        QTRY_VERIFY(has_image(window, 20));
        QTRY_VERIFY(!has_image(window, 150));
    }

    // A long document gets canvases for the pages near the view at once and the rest in idle
    // time. The column has its full height from the start: a scroll far down lands where the fully
    // built column has the same pages, and nothing moves when the rest is built.
    void column_is_built_in_idle_time_without_moving() {
        PDFViewer window;
        window.show();
        window.load_pdf(write_pdf(dir.path(), "built.pdf", 300));
        QVERIFY2(window.page_column().built_canvases() < 20,
                 qPrintable(QString::number(window.page_column().built_canvases())));
        // A point on a page whose canvas comes later: the canvas gets its dot when it is built.
        window.review().session().add_point(280, "281.1", "remark", "response", 0.5, 0.25);
        const int height = window.page_column().page_layout()->minimumSize().height();
        QScrollBar* bar = window.page_column().scroll_area()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        const int page = window.page_column().page_list()->currentRow();
        QVERIFY2(page > 100 && page < 200, qPrintable(QString::number(page)));
        QVERIFY(window.page_column().built_canvases() < 300);
        QTRY_VERIFY(has_image(window, page));
        QVERIFY(in_view(window, page));

        QTRY_COMPARE(window.page_column().built_canvases(), 300);
        check_column_stacked(window, height);
        QCOMPARE(window.page_column().page_list()->currentRow(), page);
        QVERIFY(in_view(window, page));
        const ClickableLabel* far = window.page_column().canvas_at(280);
        QCOMPARE(far->comments_on_page.size(), std::size_t(1));
        QCOMPARE(far->comments_on_page[0].id, QString("281.1"));
        QCOMPARE(far->comments_on_page[0].pos, QPoint(far->width() / 2, far->height() / 4));
    }

    void jump_to_page_ignores_rows_without_canvas() {
        PDFViewer window;
        window.show();
        window.jump_to_page(-1);
        window.jump_to_page(3);
        window.load_pdf(three_pages);
        window.jump_to_page(7);
        QCOMPARE(window.page_column().scroll_area()->verticalScrollBar()->value(), 0);
    }

    void second_document_replaces_the_first_and_keeps_the_view() {
        PDFViewer window;
        window.show();
        window.load_pdf(three_pages);
        find_button(&window, "+")->click();
        find_button(&window, "Rotate 90°")->click();
        change_stored_points(window.review().session(), [](Json& points) {
            points["0"]["1.1"] = {{"internal", "x"}};
        });

        window.load_pdf(write_pdf(dir.path(), "two.pdf", {{200, 300}, {400, 300, 180}}));
        QCOMPARE(window.page_column().zoom_level(), 1.2);
        QCOMPARE(window.page_column().rotation(), 90);
        QCOMPARE(page_entries(window), (QStringList{"Pagina 1", "Pagina 2"}));
        QCOMPARE(window.lbl_filename()->text(), QString("Active document: two.pdf"));
        QCOMPARE(window.review().session().store().json().dump(), std::string(R"({"0":{},"1":{}})"));
        check_canvas_sizes(window);
        QCOMPARE(window.page_column().canvas_at(0)->size(), QSize(360, 240));
        // The old canvases are gone once the event loop has run.
        QTRY_COMPARE(window.page_column().page_container()->findChildren<ClickableLabel*>().size(), 2);
    }

    // Pages are drawn, and searched, on threads of their own. Those threads stop, and their answers
    // are dropped, while the document they serve is still the window's: when another document is
    // opened and when the window closes, also with pages being drawn and searched at that moment.
    void drawing_stops_before_its_document_goes() {
        const QStringList paths{write_pdf(dir.path(), "first.pdf", 30, FixturePage(900, 1200)),
                                write_pdf(dir.path(), "second.pdf", 20, FixturePage(1200, 900))};
        auto* window = new PDFViewer;
        window->show();
        // Every worker thread of the document open now is watched as it is let go. A window's members,
        // its document and its review among them, go before its child objects.
        bool members_gone = false;
        QObject::connect(&window->review().session(), &QObject::destroyed, [&] { members_gone = true; });
        int let_go = 0;
        QStringList too_late;
        const auto watch_workers = [&] {
            const pdf::Document* served = window->doc();
            for (RenderWorker* worker : window->findChildren<RenderWorker*>())
                if (!worker->property("watched").toBool()) {
                    worker->setProperty("watched", true);
                    const QString name = QFileInfo(served->path()).fileName();
                    QObject::connect(worker, &QObject::destroyed, [&, window, served, name] {
                        ++let_go;
                        if (members_gone || window->doc() != served) too_late << name;
                    });
                }
        };
        for (int round = 0; round < 4; ++round) {
            window->load_pdf(paths[round % 2]);
            find_button(window, "+")->click();
            window->find_text("Page");
            watch_workers();
            // The view's pages are being drawn, or about to be, when the next document comes.
            QTest::qWait(5 * round);
        }
        QTRY_VERIFY(has_image(*window, 0));
        find_button(window, "+")->click();
        window->find_text("Page 1");
        watch_workers();
        delete window;
        // A drawing and a search worker for each of the four openings.
        QCOMPARE(let_go, 8);
        QVERIFY2(too_late.isEmpty(), qPrintable("let go after their document: " + too_late.join(", ")));
    }

    // The drawing thread draws a page lent by the window's reading of the file from that reading's
    // recording, at any zoom and turn, where it would read the page again otherwise. The file is
    // replaced in between, by one with a blank first page and no second page, to tell which reading
    // a drawing comes from; the lent second page, beyond the new file's last, is left alone.
    void drawing_thread_draws_lent_pages_from_their_recording() {
        const QString path = write_pdf(dir.path(), "lent.pdf", 2, FixturePage(300, 400));
        const auto window_reading = pdf::Document::open(path);
        for (int page : {1, 0}) window_reading->record(page, 1, 0);
        const QImage as_recorded = window_reading->render(0, 1.5, 90);
        QVERIFY(QFile::remove(path));
        QCOMPARE(write_pdf(dir.path(), "lent.pdf", {FixturePage(300, 400, 0, false)}), path);
        const QImage as_replaced = pdf::Document::open(path)->render(0, 1.5, 90);
        QVERIFY(as_replaced != as_recorded);

        const auto drawn = [&](bool lent) {
            RenderWorker worker(path);
            if (lent) worker.lend(window_reading->kept_recordings());
            QImage image;
            QObject::connect(&worker, &RenderWorker::drawn,
                             [&](quint64, QImage drawing) { image = drawing; });
            QList<quint64> failed;
            QObject::connect(
                &worker, &RenderWorker::failed,
                [&](quint64 ticket, RenderWorker::Failure, const QString&) { failed << ticket; });
            worker.draw(1, 0, 1.5, 90, std::chrono::milliseconds(0));
            worker.draw(2, 1, 1.5, 90, std::chrono::milliseconds(0));
            if (!worker.take_answers_up_to(2, 5000)) return QImage();
            return failed == QList<quint64>{2} ? image : QImage();
        };
        QCOMPARE(drawn(true), as_recorded);
        QCOMPARE(drawn(false), as_replaced);
    }

    void failed_open_leaves_the_document_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("damaged") << write_damaged_pdf(dir.path(), "damaged.pdf")
                                 << "Cannot open \"damaged.pdf\"";
        QTest::newRow("password") << write_encrypted_pdf(dir.path(), "locked.pdf", "secret", {{}})
                                  << "protected with a password";
        // Neither may keep the window waiting in the open.
        const QString pipe = dir.filePath("pipe.pdf");
        if (!QFileInfo::exists(pipe)) QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
        QTest::newRow("pipe") << pipe
                              << "Cannot open \"pipe.pdf\": it is not a regular file but a pipe, device "
                                 "or socket";
        const QString zero = dir.filePath("zero.pdf");
        if (!QFileInfo(zero).isSymLink()) QVERIFY(QFile::link("/dev/zero", zero));
        QTest::newRow("link to /dev/zero") << zero << "Cannot open \"zero.pdf\": it is not a regular file";
    }

    // The failure is shown in a box; the open document, its store, canvases, page list and
    // file label stay exactly as they were, and the view still works.
    void failed_open_leaves_the_document() {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        PDFViewer window;
        window.show();
        window.load_pdf(three_pages);
        change_stored_points(window.review().session(), [](Json& points) {
            points["1"]["2.1"] = {{"internal", "kept"}};
        });
        const pdf::Document* before = window.doc();
        const ClickableLabel* first_canvas = window.page_column().canvas_at(0);
        const std::string store = window.review().session().store().json().dump();
        const qint64 log_size = QFileInfo(log_path).size();

        ModalDriver driver, box;
        driver.when_modal([&](QWidget* modal) {
            box.press(QMessageBox::Ok);
            qobject_cast<QFileDialog*>(modal)->selectFile(path);
            QMetaObject::invokeMethod(modal, "accept", Qt::DirectConnection);
        });
        find_button(&window, "Open PDF")->click();
        QVERIFY(driver.answered());

        // The user reads why in the window; the log keeps a record of it.
        QVERIFY(box.answered());
        QCOMPARE(box.title(), QString("Opening error"));
        QCOMPARE(box.icon(), QMessageBox::Critical);
        QVERIFY2(box.text().contains(reason), qPrintable(box.text()));
        const QString record = read_file(log_path).mid(int(log_size));
        QVERIFY2(record.startsWith("ERROR:root:Opening a document failed: "), qPrintable(record));
        QVERIFY2(record.contains(reason), qPrintable(record));
        QCOMPARE(window.doc(), before);
        QCOMPARE(window.page_column().canvas_at(0), first_canvas);
        QCOMPARE(window.review().session().store().json().dump(), store);
        QCOMPARE(page_entries(window), (QStringList{"Pagina 1", "Pagina 2", "Pagina 3"}));
        QCOMPARE(window.lbl_filename()->text(), QString("Active document: three.pdf"));
        QTRY_VERIFY(has_image(window, 0));
        find_button(&window, "+")->click();
        check_canvas_sizes(window);
    }

    // The box says why a file does not open in words; what the renderer itself said of it is kept
    // for the log only.
    void open_failure_is_said_in_words_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("damaged") << write_damaged_pdf(dir.path(), "broken.pdf")
                                 << "the file is damaged and cannot be read";
        const QString letter = dir.filePath("letter.pdf");
        QFile text(letter);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Dear reviewer,\nthis is no PDF.\n");
        text.close();
        QTest::newRow("not a PDF") << letter << "the file is not a PDF";
        const QString empty = dir.filePath("empty.pdf");
        QFile nothing(empty);
        QVERIFY(nothing.open(QIODevice::WriteOnly));
        nothing.close();
        QTest::newRow("empty") << empty << "the file is empty";
        QTest::newRow("missing") << dir.filePath("gone.pdf") << "the file does not exist";
    }
    void open_failure_is_said_in_words() {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        std::string detail;
        try {
            pdf::Document::open(path);
            QFAIL("the file opened");
        } catch (const pdf::PdfError& error) {
            detail = error.detail();
        }
        QVERIFY(!detail.empty());

        PDFViewer window;
        const qint64 log_size = QFileInfo(log_path).size();
        ModalDriver box;
        box.press(QMessageBox::Ok);
        QVERIFY(!window.load_pdf(path));
        QVERIFY(box.answered());
        QCOMPARE(box.title(), QString("Opening error"));
        const QString name = QFileInfo(path).fileName();
        QCOMPARE(box.text(), QString("Could not open \"%1\":\nCannot open \"%1\": %2").arg(name, reason));
        const QString record = read_file(log_path).mid(int(log_size));
        QVERIFY2(record.contains(reason), qPrintable(record));
        QVERIFY2(!box.text().contains(QString::fromStdString(detail)), qPrintable(box.text()));
        QVERIFY2(record.contains(QString::fromStdString(detail)), qPrintable(record));
    }

    // A page far too large to render gets a placeholder; its neighbours render and the view works.
    void oversized_page_shows_a_placeholder() {
        PDFViewer window;
        window.show();
        window.load_pdf(write_pdf(dir.path(), "poster.pdf", {{14400, 14400}, {300, 400}}));
        QVERIFY(!window.page_column().canvas_at(0)->text().isEmpty());
        QTRY_VERIFY(window.page_column().canvas_at(1)->y() > 14400);  // laid out
        QVERIFY(!has_image(window, 0));
        QCOMPARE(window.page_column().canvas_at(0)->size(), QSize(14400, 14400));
        window.page_column().page_list()->setCurrentRow(1);
        QTRY_VERIFY(has_image(window, 1));
        find_button(&window, "+")->click();
        QTRY_VERIFY(window.page_column().canvas_at(1)->y() > 17280);
        window.page_column().page_list()->setCurrentRow(1);
        QTRY_VERIFY(has_image(window, 1));
        QVERIFY(!has_image(window, 0));
        QCOMPARE(window.page_column().canvas_at(1)->size(), QSize(360, 480));
    }
};

QTEST_MAIN(PageViewTest)
#include "page_view_test.moc"
