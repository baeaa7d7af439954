#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>

#include "app/main_window.h"
#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "stored_points.h"
#include "view/clickable_label.h"
#include "view/geometry.h"
#include "view/page_loader.h"

#include "canvas_checks.h"
#include "widget_lookup.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// Whether the canvas of page_index shows in the scroll area's view.
bool page_in_view(PDFViewer& window, int page_index) {
    const ClickableLabel* canvas = window.page_column().canvas_at(page_index);
    if (!canvas) return false;
    const QWidget* viewport = window.page_column().scroll_area()->viewport();
    const QRect shown(canvas->mapTo(viewport, QPoint(0, 0)), canvas->size());
    return shown.intersects(viewport->rect());
}

// The page point at the centre of the view, in fractions of the page as shown unturned. Only its
// height is kept through a view change: a page narrower than the view cannot be scrolled sideways.
QPointF centre_on_page(PDFViewer& window, int page_index) {
    const ClickableLabel* canvas = window.page_column().canvas_at(page_index);
    const QWidget* viewport = window.page_column().scroll_area()->viewport();
    const QPoint on_canvas = canvas->mapFrom(viewport, viewport->rect().center());
    const QSizeF size = window.doc()->page_size(page_index);
    const PagePoint p = canvas_to_page(on_canvas, {size.width(), size.height()},
                                       {window.page_column().zoom_level(), window.page_column().rotation()});
    return {p.x / size.width(), p.y / size.height()};
}

void wheel(QWidget* target, int delta_y, Qt::KeyboardModifiers modifiers, int delta_x = 0) {
    const QPointF pos(target->width() / 2, target->height() / 2);
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(delta_x, delta_y), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Plays a row of steps: + and - are the buttons, u and d a Ctrl + wheel step away from and towards
// the user, s a Ctrl + Shift + wheel step, 0 a Ctrl + wheel turn with no vertical part.
void play(PDFViewer& window, const QString& steps) {
    for (const QChar step : steps) {
        switch (step.unicode()) {
            case '+':
                find_button(&window, "+")->click();
                break;
            case '-':
                find_button(&window, "-")->click();
                break;
            case 'u':
                wheel(&window, 120, Qt::ControlModifier);
                break;
            case 'd':
                wheel(&window, -120, Qt::ControlModifier);
                break;
            case 's':
                wheel(&window, 120, Qt::ControlModifier | Qt::ShiftModifier);
                break;
            case '0':
                wheel(&window, 0, Qt::ControlModifier, 120);
                break;
        }
    }
}

}  // namespace

class ZoomTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString two_pages;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        two_pages = write_pdf(dir.path(), "two.pdf", {{595, 842}, {842, 595, 90}});
    }

    void steps_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<double>("zoom");
        QTest::newRow("two in") << "++" << 1.44;
        QTest::newRow("in and out") << "+-" << 1.0;
        QTest::newRow("ten out, no floor for buttons") << "----------" << 1 / std::pow(1.2, 10);
        QTest::newRow("out stops at the smallest zoom") << QString(40, '-') << 0.05;
        QTest::newRow("in again from the smallest zoom") << QString(40, '-') + "+" << 0.06;
        QTest::newRow("wheel away") << "u" << 1.1;
        QTest::newRow("wheel towards") << "ddd" << 0.7;
        QTest::newRow("wheel stops at 0.5") << "dddddddd" << 0.5;
        QTest::newRow("six out, wheel away") << "------u" << 0.5;
        QTest::newRow("six out, wheel towards") << "------d" << 0.5;
        QTest::newRow("ctrl shift does not zoom") << "s" << 1.0;
        QTest::newRow("sideways turn zooms out") << "0" << 0.9;
    }

    // With a document each step re-renders every page at the new factor; the page list's row stays
    // on a page in view.
    void steps() {
        QFETCH(QString, steps);
        QFETCH(double, zoom);
        PDFViewer window;
        window.show();
        window.load_pdf(two_pages);
        window.page_column().page_list()->setCurrentRow(1);
        const ClickableLabel* first_canvas = window.page_column().canvas_at(0);
        const QListWidgetItem* first_entry = window.page_column().page_list()->item(0);
        play(window, steps);
        QVERIFY2(qAbs(window.page_column().zoom_level() - zoom) < 1e-9,
                 qPrintable(QString::number(window.page_column().zoom_level())));
        check_canvas_sizes(window);
        // The column and the list are made once per document; a step only resizes them.
        QCOMPARE(window.page_column().canvas_at(0), first_canvas);
        QCOMPARE(window.page_column().page_list()->item(0), first_entry);
        QVERIFY(page_in_view(window, window.page_column().page_list()->currentRow()));
        QTRY_VERIFY(!window.page_column().canvas_at(0)->pixmap().isNull());
        QCOMPARE(window.page_column().canvas_at(0)->pixmap().size(),
                 window.page_column().canvas_at(0)->size());
    }

    // Without a document the buttons and a rebuild of the view do nothing, and the wheel changes only
    // the factor, which the next opening uses.
    void without_document() {
        PDFViewer window;
        window.show();
        for (const QString text : {"+", "-", "Fit", "Rotate 90°"}) find_button(&window, text)->click();
        // Rebuilding the view has nothing to rebuild.
        window.refresh_view();
        QCOMPARE(window.page_column().zoom_level(), 1.0);
        QCOMPARE(window.page_column().rotation(), 0);
        QCOMPARE(window.page_column().page_list()->count(), 0);
        play(window, "u");
        QCOMPARE(window.page_column().zoom_level(), 1.1);
        QCOMPARE(window.page_column().page_layout()->count(), 0);
        window.load_pdf(two_pages);
        QCOMPARE(window.page_column().canvas_at(0)->size(), QSize(655, 927));
    }

    // The factor comes from the scroll area's whole width and the first page's width as shown: turned
    // a quarter, the fitted page is as wide as unturned.
    void fit_to_width() {
        PDFViewer window;
        window.page_column().scroll_area()->setFixedWidth(1000);
        window.show();
        window.load_pdf(two_pages);
        find_button(&window, "Fit")->click();
        QCOMPARE(window.page_column().zoom_level(), 980.0 / 595);
        check_canvas_sizes(window);
        const int fitted_width = window.page_column().canvas_at(0)->width();
        QVERIFY(std::abs(fitted_width - 980) <= 1);
        find_button(&window, "Rotate 90°")->click();
        find_button(&window, "Fit")->click();
        QCOMPARE(window.page_column().zoom_level(), 980.0 / 842);
        QVERIFY(std::abs(window.page_column().canvas_at(0)->width() - fitted_width) <= 1);
        find_button(&window, "Rotate 90°")->click();
        find_button(&window, "Fit")->click();
        QCOMPARE(window.page_column().zoom_level(), 980.0 / 595);
    }

    // The canvases start at the first page's size and take their own as the window reads them; the
    // page at the centre of the view stays where it is while the pages before it grow.
    void sizes_read_later_keep_the_view_still() {
        std::vector<FixturePage> pages(40, FixturePage{300, 400});
        pages[0] = {300, 200};
        const QString path = write_pdf(dir.path(), "sizes.pdf", pages);
        PDFViewer window;
        window.show();
        window.load_pdf(path);
        QVERIFY(!window.doc()->page_size_known(20));
        QCOMPARE(window.page_column().canvas_at(20)->size(), QSize(300, 200));
        const QWidget* viewport = window.page_column().scroll_area()->viewport();
        // Page 21 at the centre of the view, and the pages before it still to grow.
        window.page_column().scroll_area()->verticalScrollBar()->setValue(
            window.page_column().canvas_at(20)->y() + 100 - viewport->height() / 2);
        const int top_before = window.page_column().canvas_at(20)->mapTo(viewport, QPoint(0, 0)).y();
        QTRY_COMPARE(window.doc()->page_sizes_known(), 40);
        check_canvas_sizes(window);
        QCOMPARE(window.page_column().canvas_at(20)->mapTo(viewport, QPoint(0, 0)).y(), top_before);
        QTRY_VERIFY(!window.page_column().canvas_at(20)->pixmap().isNull());
    }

    // A zoom and a turn before the column is fully built size the pages still to come as well.
    void view_change_before_the_column_is_built() {
        PDFViewer window;
        window.show();
        window.load_pdf(write_pdf(dir.path(), "unbuilt.pdf", 300));
        QVERIFY(window.page_column().built_canvases() < 300);
        find_button(&window, "+")->click();
        find_button(&window, "Rotate 90°")->click();
        QVERIFY(window.page_column().built_canvases() < 300);
        const int height = window.page_column().page_layout()->minimumSize().height();
        check_canvas_sizes(window);
        check_column_stacked(window, height);
    }

    // Four quarter turns bring back the same pages, pixel for pixel.
    void four_rotations_return() {
        PDFViewer window;
        window.show();
        window.load_pdf(two_pages);
        QTRY_VERIFY(!window.page_column().canvas_at(0)->pixmap().isNull());
        const QImage before = window.page_column().canvas_at(0)->pixmap().toImage();
        const QList<int> sizes_before = {window.page_column().canvas_at(0)->width(),
                                         window.page_column().canvas_at(1)->width()};
        for (int turn = 1; turn <= 4; ++turn) {
            find_button(&window, "Rotate 90°")->click();
            QCOMPARE(window.page_column().rotation(), turn % 4 * 90);
            check_canvas_sizes(window);
        }
        QCOMPARE((QList<int>{window.page_column().canvas_at(0)->width(),
                             window.page_column().canvas_at(1)->width()}),
                 sizes_before);
        QTRY_VERIFY(!window.page_column().canvas_at(0)->pixmap().isNull());
        QCOMPARE(window.page_column().canvas_at(0)->pixmap().toImage(), before);
    }

    // A zoom or turn keeps the view as it is on the screen until the page in view has its new
    // image, and lets it go with that image: the page is never painted blank on the way. The hold's
    // time limit is lifted, so that only the image can end it however long the drawing takes.
    void a_step_is_painted_once_with_its_page() {
        const int limit = PageLoader::hold_limit_ms;
        PageLoader::hold_limit_ms = 600'000;
        const auto restore = qScopeGuard([limit] { PageLoader::hold_limit_ms = limit; });
        PDFViewer window;
        window.show();
        // Pages that take a while to draw: a step mostly holds the view for them.
        window.load_pdf(write_pdf(dir.path(), "large.pdf", 2, FixturePage(2500, 3000)));
        window.show_page(0);
        QTRY_VERIFY(!window.page_column().canvas_at(0)->pixmap().isNull());
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ClickableLabel* canvas = window.page_column().canvas_at(0);
        const QWidget* viewport = window.page_column().scroll_area()->viewport();
        struct PaintWatch : QObject {
            int paints = 0, blank = 0;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Paint) {
                    ++paints;
                    blank += static_cast<QLabel*>(watched)->pixmap().isNull();
                }
                return false;
            }
        } watch;
        canvas->installEventFilter(&watch);
        for (const char* button : {"+", "Rotate 90°"}) {
            const QSize before = canvas->size();
            const int paints_before = watch.paints;
            find_button(&window, button)->click();
            QVERIFY(canvas->size() != before);
            // Drawn within the step's short wait and shown at once, or held until it is drawn.
            const bool drawn = canvas->pixmap().size() == canvas->size();
            QCOMPARE(viewport->updatesEnabled(), drawn);
            QCOMPARE(watch.paints > paints_before, drawn);
            QTRY_COMPARE_WITH_TIMEOUT(canvas->pixmap().size(), canvas->size(), 60'000);
            QVERIFY(viewport->updatesEnabled());
            QVERIFY2(watch.paints > paints_before, button);
        }
        QCOMPARE(watch.blank, 0);
    }

    // After every zoom, fit, wheel step and rotation each dot stands where the page-to-canvas mapping
    // puts its stored spot; four quarter turns bring every dot back to its first canvas position.
    void dots_follow_every_step() {
        PDFViewer window;
        window.show();
        window.load_pdf(two_pages);
        const auto point = [](double x, double y) {
            return Json{{"internal", ""}, {"response", ""}, {"norm_x", x}, {"norm_y", y}};
        };
        change_stored_points(window.review().session(), [&](Json& points) {
            points["0"]["1.1"] = point(0.25, 0.1);
            points["0"]["1.2"] = point(0.9, 0.95);
            points["1"]["2.1"] = point(0.8, 0.6);
        });
        window.refresh_view();

        const auto positions = [&] {
            QList<QPoint> all;
            for (int i = 0; i < 2; ++i)
                for (const Dot& dot : window.page_column().canvas_at(i)->comments_on_page) all << dot.pos;
            return all;
        };
        const auto check = [&](const QString& step) {
            const ViewTransform view{window.page_column().zoom_level(), window.page_column().rotation()};
            for (int i = 0; i < 2; ++i) {
                const QSizeF size = window.doc()->page_size(i);
                const Json& page = window.review().session().store().json().at(std::to_string(i));
                const std::vector<Dot>& dots = window.page_column().canvas_at(i)->comments_on_page;
                QCOMPARE(dots.size(), page.size());
                size_t k = 0;
                for (const auto& [id, record] : page.items()) {
                    const PagePoint spot{record["norm_x"].get<double>() * size.width(),
                                         record["norm_y"].get<double>() * size.height()};
                    QCOMPARE(dots[k].id, QString::fromStdString(id));
                    QVERIFY2(dots[k].pos == page_to_canvas(spot, {size.width(), size.height()}, view),
                             qPrintable(step));
                    ++k;
                }
            }
        };
        check("open");
        for (const QString step : {"+", "-", "-", "Fit"}) {
            find_button(&window, step)->click();
            check(step);
        }
        play(window, "u");
        check("wheel");
        const QList<QPoint> before_turns = positions();
        for (int turn = 1; turn <= 4; ++turn) {
            find_button(&window, "Rotate 90°")->click();
            check(QString("turn %1").arg(turn));
        }
        QCOMPARE(window.page_column().rotation(), 0);
        QCOMPARE(positions(), before_turns);
    }

    // The spot of page 40 at the centre of the view stays at the view's height through every view
    // change, within a few pixels; the page list's row follows the page in view.
    void reading_position_survives_every_view_change() {
        PDFViewer window;
        window.show();
        window.load_pdf(write_pdf(dir.path(), "sixty.pdf", 60));
        window.page_column().page_list()->setCurrentRow(39);
        QTRY_VERIFY(page_in_view(window, 39));
        window.page_column().scroll_area()->verticalScrollBar()->setValue(
            window.page_column().scroll_area()->verticalScrollBar()->value() + 200);
        QCOMPARE(window.page_column().page_list()->currentRow(), 39);

        // The page's spot at the centre goes back to the centre's height; sideways a page narrower than
        // the view cannot follow. Turned a quarter, the page's width runs down the screen.
        QPointF spot;
        const auto step = [&](const QString& name, const std::function<void()>& action) {
            spot = centre_on_page(window, 39);
            action();
            QVERIFY2(page_in_view(window, 39), qPrintable(name));
            const QPointF now = centre_on_page(window, 39);
            const QSizeF size = window.doc()->page_size(39);
            const double off =
                window.page_column().zoom_level() * (window.page_column().rotation() % 180 == 0
                                                         ? (now.y() - spot.y()) * size.height()
                                                         : (now.x() - spot.x()) * size.width());
            QVERIFY2(std::abs(off) < 4, qPrintable(QString("%1: %2 pixels off").arg(name).arg(off)));
            QCOMPARE(window.page_column().page_list()->currentRow(), 39);
            check_canvas_sizes(window);
        };
        for (const QString button : {"+", "+", "-", "Fit"})
            step(button, [&] { find_button(&window, button)->click(); });
        step("wheel", [&] { play(window, "u"); });
        step("wheel", [&] { play(window, "d"); });
        for (int turn = 1; turn <= 4; ++turn)
            step(QString("turn %1").arg(turn), [&] { find_button(&window, "Rotate 90°")->click(); });
    }

    // The page list's row follows the page mostly in view; another document opens at its top, with
    // the first page's row current, and one opened before where its review was left.
    void another_document_opens_at_its_top() {
        PDFViewer window;
        window.show();
        window.load_pdf(write_pdf(dir.path(), "twenty.pdf", 20));
        // The list follows scrolling by hand, and its new row does not move the view.
        QScrollBar* bar = window.page_column().scroll_area()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > window.page_column().canvas_at(15)->y());
        bar->setValue(window.page_column().canvas_at(7)->y() + 10);
        QCOMPARE(window.page_column().page_list()->currentRow(), 7);
        QCOMPARE(bar->value(), window.page_column().canvas_at(7)->y() + 10);
        bar->setValue(window.page_column().canvas_at(15)->y() - 5);
        QCOMPARE(window.page_column().page_list()->currentRow(), 15);
        window.load_pdf(write_pdf(dir.path(), "thirty.pdf", 30));
        QCOMPARE(window.page_column().scroll_area()->verticalScrollBar()->value(), 0);
        QCOMPARE(window.page_column().page_list()->currentRow(), 0);
        QTRY_VERIFY(!window.page_column().canvas_at(0)->pixmap().isNull());

        // Opened again, a document returns to the page where its review was left.
        const QString twenty = write_pdf(dir.path(), "twenty.pdf", 20);
        window.load_pdf(twenty);
        QCOMPARE(window.page_column().page_list()->currentRow(), 15);
        QVERIFY(page_in_view(window, 15));
    }

    // The zoom stops where the page column would outgrow what a widget can be: the pages still show,
    // and the status bar says why "+" did nothing. A document opened at a zoom too large for it gets
    // the largest that fits.
    void zoom_stops_at_the_column_limit() {
        PDFViewer window;
        window.show();
        window.load_pdf(write_pdf(dir.path(), "tall.pdf", 300, FixturePage(612, 7920)));
        for (int i = 0; i < 12; ++i) find_button(&window, "+")->click();
        const double stopped = window.page_column().zoom_level();
        QVERIFY2(stopped > 1.2 * 1.2 * 1.2, qPrintable(QString::number(stopped)));
        QVERIFY(stopped < std::pow(1.2, 12));
        QCOMPARE(window.statusBar()->currentMessage(), QString("The pages cannot be shown any larger."));
        QTRY_VERIFY(window.page_column().page_container()->height() >=
                    window.page_column().canvas_at(299)->geometry().bottom());
        QVERIFY(window.page_column().page_container()->height() <= QWIDGETSIZE_MAX);
        QCOMPARE(window.page_column().canvas_at(299)->y(),
                 window.page_column().canvas_at(298)->geometry().bottom() + 1 +
                     window.page_column().page_layout()->spacing());
        check_canvas_sizes(window);

        window.load_pdf(write_pdf(dir.path(), "taller.pdf", 600, FixturePage(612, 7920)));
        QVERIFY(window.page_column().zoom_level() < stopped);
        QTRY_VERIFY(window.page_column().page_container()->height() >=
                    window.page_column().canvas_at(599)->geometry().bottom());
    }

    void real_sizes_keep_the_column_within_the_limit_data() {
        QTest::addColumn<double>("zoom");
        QTest::newRow("at 1.0") << 1.0;
        // Allowed while the first page's size stands in for all of them; at it the real column would
        // be more pixels than an int holds.
        QTest::newRow("at 150") << 150.0;
    }

    // The zoom limit is first reckoned with the first page's size standing in for the pages not
    // read yet. When their real sizes come and the column would outgrow what a widget can be, the
    // zoom comes down to fit and the status bar says why, as it does for "+". Every dot stays on its
    // canvas, also one stored off its page.
    void real_sizes_keep_the_column_within_the_limit() {
        QFETCH(double, zoom);
        // A one-inch first page, then pages of the largest size a PDF page can have.
        std::vector<FixturePage> pages(1200, FixturePage(14400, 14400, 0, false));
        pages[0] = FixturePage(72, 72);
        PDFViewer window;
        window.show();
        window.page_column().set_view(zoom, 0);
        window.load_pdf(write_pdf(dir.path(), "huge.pdf", pages));
        QCOMPARE(window.page_column().zoom_level(), zoom);
        const auto point = [](double x, double y) {
            return Json{{"internal", ""}, {"response", ""}, {"norm_x", x}, {"norm_y", y}};
        };
        change_stored_points(window.review().session(), [&](Json& points) {
            for (const char* page : {"0", "300"}) {
                points[page]["a"] = point(0.5, 0.5);
                points[page]["b"] = point(1, 1);
                points[page]["c"] = point(1.5, -0.5);
            }
        });
        window.refresh_view();
        QVERIFY(!window.doc()->page_size_known(300));

        // The sizes are read in idle slices: slow under the sanitizers, so the wait is long.
        QTRY_COMPARE_WITH_TIMEOUT(window.doc()->page_sizes_known(), 1200, 60000);
        QVERIFY2(window.page_column().zoom_level() < zoom,
                 qPrintable(QString::number(window.page_column().zoom_level())));
        QCOMPARE(window.statusBar()->currentMessage(), QString("The pages cannot be shown any larger."));
        check_canvas_sizes(window);
        const int height = window.page_column().page_layout()->minimumSize().height();
        QVERIFY(height <= QWIDGETSIZE_MAX);
        QVERIFY(height > QWIDGETSIZE_MAX * 0.99);
        check_column_stacked(window, height);
        QTRY_VERIFY(window.page_column().page_container()->height() >=
                    window.page_column().canvas_at(1199)->geometry().bottom());
        for (const int page : {0, 300}) {
            const ClickableLabel* canvas = window.page_column().canvas_at(page);
            QCOMPARE(canvas->comments_on_page.size(), std::size_t(3));
            for (const Dot& dot : canvas->comments_on_page)
                QVERIFY2(canvas->rect().contains(dot.pos),
                         qPrintable(QString("page %1, dot %2 at %3, %4 on a canvas of %5 x %6")
                                        .arg(page)
                                        .arg(dot.id)
                                        .arg(dot.pos.x())
                                        .arg(dot.pos.y())
                                        .arg(canvas->width())
                                        .arg(canvas->height())));
        }
    }

    // "-" stops at the smallest zoom instead of shrinking the pages towards nothing; the status bar
    // says why it did nothing more.
    void zoom_out_stops_at_the_smallest_zoom() {
        PDFViewer window;
        window.show();
        window.load_pdf(two_pages);
        for (int i = 0; i < 16; ++i) find_button(&window, "-")->click();
        QVERIFY(window.page_column().zoom_level() > 0.05);
        QCOMPARE(window.statusBar()->currentMessage(), QString());
        find_button(&window, "-")->click();
        QCOMPARE(window.page_column().zoom_level(), 0.05);
        QCOMPARE(window.statusBar()->currentMessage(), QString("The pages cannot be shown any smaller."));
        check_canvas_sizes(window);
        QTRY_VERIFY(!window.page_column().canvas_at(0)->pixmap().isNull());
        window.statusBar()->clearMessage();
        find_button(&window, "-")->click();
        QCOMPARE(window.page_column().zoom_level(), 0.05);
        QCOMPARE(window.statusBar()->currentMessage(), QString("The pages cannot be shown any smaller."));
    }

    // The keys of the view: zoom in, out and back to 1.0, turn, and move page by page.
    void keys_zoom_turn_and_page() {
        PDFViewer window;
        window.show();
        window.load_pdf(write_pdf(dir.path(), "keys.pdf", 12));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(std::abs(window.page_column().zoom_level() - 1.44) < 1e-9);
        QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(std::abs(window.page_column().zoom_level() - 1.2) < 1e-9);
        QTest::keyClick(&window, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(window.page_column().zoom_level(), 1.0);
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(window.page_column().rotation(), 90);
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(window.page_column().rotation(), 0);

        QTRY_VERIFY(window.page_column().scroll_area()->verticalScrollBar()->maximum() >
                    window.page_column().canvas_at(11)->y() / 2);
        QTest::keyClick(&window, Qt::Key_PageDown);
        QTest::keyClick(&window, Qt::Key_PageDown);
        QCOMPARE(window.page_column().page_list()->currentRow(), 2);
        QVERIFY(page_in_view(window, 2));
        QTest::keyClick(&window, Qt::Key_PageUp);
        QCOMPARE(window.page_column().page_list()->currentRow(), 1);
        QTest::keyClick(&window, Qt::Key_End);
        QVERIFY(page_in_view(window, 11));
        QTest::keyClick(&window, Qt::Key_Home);
        QCOMPARE(window.page_column().scroll_area()->verticalScrollBar()->value(), 0);
    }

    // Over the pages, Ctrl + wheel zooms instead of scrolling; without Ctrl the wheel scrolls.
    void wheel_over_pages() {
        PDFViewer window;
        window.show();
        window.load_pdf(write_pdf(dir.path(), "long.pdf", 20));
        QTRY_VERIFY(window.page_column().scroll_area()->verticalScrollBar()->maximum() > 0);
        QScrollBar* bar = window.page_column().scroll_area()->verticalScrollBar();
        bar->setValue(300);
        const double spot = centre_on_page(window, 0).y();
        wheel(window.page_column().scroll_area()->viewport(), -120, Qt::ControlModifier);
        QCOMPARE(window.page_column().zoom_level(), 0.9);
        QVERIFY(std::abs(centre_on_page(window, 0).y() - spot) * 792 * 0.9 < 4);  // zoomed, not scrolled
        const int before = bar->value();
        wheel(window.page_column().scroll_area()->viewport(), -120, Qt::NoModifier);
        QCOMPARE(window.page_column().zoom_level(), 0.9);
        QVERIFY(bar->value() > before);
    }
};

QTEST_MAIN(ZoomTest)
#include "zoom_test.moc"
