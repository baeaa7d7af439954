#include <QListWidget>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <vector>

#include "app/main_window.h"
#include "base/debug_log.h"
#include "canvas_checks.h"
#include "hostile_pdfs.h"
#include "pdf/document.h"
#include "view/clickable_label.h"
#include "view/page_loader.h"
#include "widget_lookup.h"

using namespace tallimar;
using namespace tallimar::test;

Q_DECLARE_METATYPE(HostilePdf)

namespace {

// Smaller than the benchmark's, so that the sanitizer builds (where every allocation is slow) run
// them in time, still far beyond the budget below.
const HostileSizes test_sizes{300'000'000, 100'000, 20'000, 100'000};

// What the page shows once its drawing has ended one way or another.
enum class Ends { Drawn, Placeholder };

}  // namespace

Q_DECLARE_METATYPE(Ends)

class HostilePdfTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(DebugLog::open(dir.filePath("debug_log.txt"), nullptr));
        // Far beyond what the ordinary first pages here take, far below what the others would.
        PageLoader::draw_budget = std::chrono::milliseconds(400);
    }

    // Each document opens at once; while its first page is drawn, the window takes clicks (a zoom
    // step); the page ends drawn or with a placeholder offering to draw it anyway; and closing the
    // window ends, whatever MuPDF is still doing.
    void the_window_answers_while_pages_are_drawn_data() {
        QTest::addColumn<HostilePdf>("kind");
        QTest::addColumn<Ends>("ends");
        QTest::newRow("tiny tiling step") << HostilePdf::TinyStepPattern << Ends::Drawn;
        QTest::newRow("form fan") << HostilePdf::FormFan << Ends::Placeholder;
        QTest::newRow("huge content stream") << HostilePdf::HugeContent << Ends::Placeholder;
        QTest::newRow("many annotations") << HostilePdf::ManyAnnotations << Ends::Placeholder;
        QTest::newRow("many pages") << HostilePdf::ManyPages << Ends::Drawn;
        QTest::newRow("many kids") << HostilePdf::ManyKids << Ends::Drawn;
    }
    void the_window_answers_while_pages_are_drawn() {
        QFETCH(HostilePdf, kind);
        QFETCH(Ends, ends);
        const QString path =
            write_hostile_pdf(dir.path(), QTest::currentDataTag() + QString(".pdf"), kind, test_sizes);
        auto* window = new PDFViewer;
        window->show();
        QVERIFY(window->load_pdf(path));
        QTRY_VERIFY(window->page_column().canvas_at(0));
        ClickableLabel* canvas = window->page_column().canvas_at(0);
        const double zoom = window->page_column().zoom_level();
        QTest::mouseClick(find_button(window, "-"), Qt::LeftButton);
        QVERIFY(window->page_column().zoom_level() < zoom);
        if (ends == Ends::Drawn) {
            QTRY_VERIFY_WITH_TIMEOUT(!canvas->pixmap().isNull(), 60000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(
                canvas->text() == PageLoader::too_slow_text || canvas->text() == PageLoader::too_large_text,
                60000);
            QPushButton* anyway = find_button(canvas, PageLoader::draw_anyway_text);
            QVERIFY(anyway);
            // Drawn again without a budget: the placeholder goes while the page is drawn.
            QTest::mouseClick(anyway, Qt::LeftButton);
            QTRY_VERIFY(canvas->text().isEmpty());
            QTest::qWait(100);
        }
        delete window;
    }

    // A document of many pages sharing one content stream gets its whole column, a canvas and a list
    // entry for every page and every page's size read, while the event loop keeps turning: a timer
    // queued before the build keeps firing between its slices.
    void column_of_many_pages_is_built_while_the_window_answers_data() {
        QTest::addColumn<HostilePdf>("kind");
        QTest::newRow("balanced tree") << HostilePdf::ManyPages;
        QTest::newRow("one node of kids") << HostilePdf::ManyKids;
    }
    void column_of_many_pages_is_built_while_the_window_answers() {
        QFETCH(HostilePdf, kind);
        const QString path =
            write_hostile_pdf(dir.path(), QTest::currentDataTag() + QString("-column.pdf"), kind, test_sizes);
        PDFViewer window;
        window.show();
        QVERIFY(window.load_pdf(path));
        const int pages = window.doc()->page_count();
        QCOMPARE(pages, kind == HostilePdf::ManyPages ? test_sizes.page_count : test_sizes.kid_count);
        QVERIFY(window.page_column().built_canvases() < pages);

        // Each turn of the timer notes how far the column had come.
        std::vector<int> built_at_turns;
        QTimer turns;
        turns.setInterval(1);
        connect(&turns, &QTimer::timeout, this,
                [&] { built_at_turns.push_back(window.page_column().built_canvases()); });
        turns.start();
        QTRY_VERIFY_WITH_TIMEOUT(
            window.page_column().built_canvases() == pages && window.doc()->page_sizes_known() == pages,
            120000);
        turns.stop();

        QCOMPARE(window.page_column().page_list()->count(), pages);
        QCOMPARE(window.page_column().page_layout()->count(), pages);
        QVERIFY(window.page_column().canvas_at(pages - 1));
        QCOMPARE(window.page_column().canvas_at(pages - 1)->page_index, pages - 1);
        // The timer fired at many stages of the build, not only before and after it.
        const auto during = std::count_if(built_at_turns.begin(), built_at_turns.end(),
                                          [&](int built) { return built > 0 && built < pages; });
        std::set<int> stages(built_at_turns.begin(), built_at_turns.end());
        QVERIFY2(during >= 10 && stages.size() >= 10,
                 qPrintable(QString("%1 turns during the build, %2 stages").arg(during).arg(stages.size())));
    }

    // The column of one node of many kids, built in steps, ends with every page at its place in the
    // height it had from the start; a page near the end shown from the top of the document is drawn
    // in view, and the pages at the top, left far behind, are hidden and let go of their images.
    void column_of_many_kids_ends_with_every_page_in_place() {
        // A page far down one node of 100,000 kids takes MuPDF longer to find than the budget the
        // other tests here give a drawing; this test is about where the page is, not how long.
        const QScopedValueRollback<std::chrono::milliseconds> budget(PageLoader::draw_budget,
                                                                     std::chrono::milliseconds(20000));
        const QString path =
            write_hostile_pdf(dir.path(), "placed-kids.pdf", HostilePdf::ManyKids, test_sizes);
        PDFViewer window;
        window.show();
        QVERIFY(window.load_pdf(path));
        const int pages = window.doc()->page_count();
        const int height = window.page_column().page_layout()->minimumSize().height();
        QTRY_VERIFY(window.page_column().canvas_at(0) &&
                    !window.page_column().canvas_at(0)->pixmap().isNull());
        QTRY_VERIFY_WITH_TIMEOUT(
            window.page_column().built_canvases() == pages && window.doc()->page_sizes_known() == pages,
            120000);
        check_column_stacked(window, height);

        const int page = pages - 7;
        window.show_page(page);
        ClickableLabel* canvas = window.page_column().canvas_at(page);
        QTRY_VERIFY_WITH_TIMEOUT(!canvas->pixmap().isNull(), 30000);
        QVERIFY(!canvas->visibleRegion().isEmpty());
        QTRY_COMPARE(window.page_column().page_list()->currentRow(), page);
        QTRY_VERIFY(window.page_column().canvas_at(0)->isHidden());
        QVERIFY(window.page_column().canvas_at(0)->pixmap().isNull());
        // Only canvases within the drawing's reach of the view are shown.
        const QWidget* viewport = window.page_column().scroll_area()->viewport();
        const int view_top = -window.page_column().page_container()->y();
        const int reach = 3 * viewport->height();
        int shown = 0;
        for (const ClickableLabel* c :
             window.page_column().page_container()->findChildren<ClickableLabel*>()) {
            if (c->isHidden()) continue;
            ++shown;
            QVERIFY2(c->geometry().bottom() >= view_top - reach &&
                         c->geometry().top() <= view_top + viewport->height() + reach,
                     qPrintable(QString("page %1 shown far from the view").arg(c->page_index)));
        }
        QVERIFY(shown > 0);
    }
};

QTEST_MAIN(HostilePdfTest)
#include "hostile_pdf_test.moc"
