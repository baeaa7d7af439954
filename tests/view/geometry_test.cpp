#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "view/geometry.h"

using namespace tallimar;

namespace {

// Checks that the rendered image has the fixture's dark square exactly where the geometry puts it:
// along every edge, the whole pixel just inside is dark and the whole pixel just outside is paper,
// so an image origin or a turn that is one pixel off fails.
void check_square_edges(const QImage& image, QPointF a, QPointF b) {
    const double left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
    const double top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
    const int mid_x = int((left + right) / 2), mid_y = int((top + bottom) / 2);
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 100; };
    const auto paper = [&](int x, int y) { return qGray(image.pixel(x, y)) > 250; };
    QVERIFY(dark(int(std::ceil(left)), mid_y));
    QVERIFY(paper(int(std::floor(left)) - 1, mid_y));
    QVERIFY(dark(int(std::floor(right)) - 1, mid_y));
    QVERIFY(paper(int(std::ceil(right)), mid_y));
    QVERIFY(dark(mid_x, int(std::ceil(top))));
    QVERIFY(paper(mid_x, int(std::floor(top)) - 1));
    QVERIFY(dark(mid_x, int(std::floor(bottom)) - 1));
    QVERIFY(paper(mid_x, int(std::ceil(bottom))));
}

}  // namespace

class GeometryTest : public QObject {
    Q_OBJECT

private slots:
    void worked_example_data() {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("origin");
        QTest::addColumn<QPoint>("canvas");
        QTest::newRow("0") << 0 << QSize(300, 400) << QPoint(0, 0) << QPoint(75, 50);
        QTest::newRow("90") << 90 << QSize(400, 300) << QPoint(-400, 0) << QPoint(350, 75);
        QTest::newRow("180") << 180 << QSize(300, 400) << QPoint(-300, -400) << QPoint(225, 350);
        QTest::newRow("270") << 270 << QSize(400, 300) << QPoint(0, -300) << QPoint(50, 225);
    }

    // A 600 x 800 page at zoom 0.5: image, origin and the page point (150, 100) in both directions.
    void worked_example() {
        QFETCH(int, rotation);
        QFETCH(QSize, size);
        QFETCH(QPoint, origin);
        QFETCH(QPoint, canvas);
        const PageSize page{600, 800};
        const ViewTransform view{0.5, rotation};
        const ImageRect rect = image_rect(page, view);
        QCOMPARE(rect.size, size);
        QCOMPARE(rect.origin, origin);
        QCOMPARE(page_to_canvas({150, 100}, page, view), canvas);
        const PagePoint back = canvas_to_page(canvas, page, view);
        QCOMPARE(back.x, 150.0);
        QCOMPARE(back.y, 100.0);
    }

    void truncates_toward_zero() {
        QCOMPARE(page_to_canvas({151, 101}, {600, 800}, {0.5, 0}), QPoint(75, 50));
    }

    void a4_height_at_three_quarters() {
        const ImageRect rect = image_rect({595.28, 841.89}, {0.75, 90});
        QCOMPARE(rect.size.width(), 632);
        QCOMPARE(rect.origin, QPoint(-632, 0));
    }

    void matches_the_rendered_image_data() {
        QTest::addColumn<int>("own_rotation");
        QTest::addColumn<int>("rotation");
        for (int own : {0, 90})
            for (int r : {0, 90, 180, 270}) QTest::addRow("own %d, view %d", own, r) << own << r;
    }

    // The image MuPDF renders has the size the geometry computes, and page points land where the
    // page-to-canvas mapping puts them (which holds the image origin to the renderer's rounding).
    void matches_the_rendered_image() {
        QFETCH(int, own_rotation);
        QFETCH(int, rotation);
        QTemporaryDir dir;
        // A4 gives fractional image edges at this zoom, so the outward rounding matters.
        const test::FixturePage fixture{595.28, 841.89, own_rotation};
        const auto doc = pdf::Document::open(test::write_pdf(dir.path(), "a4.pdf", {fixture}));
        const QSizeF size = doc->page_size(0);
        const PageSize page{size.width(), size.height()};
        const ViewTransform view{0.8, rotation};

        const QImage image = doc->render(0, view.zoom, view.rotation);
        const ImageRect rect = image_rect(page, view);
        QCOMPARE(image.size(), rect.size);

        const QPointF centre = test::content_square_centre(fixture);
        const auto canvas = [&](double x, double y) { return view.apply({x, y}) - QPointF(rect.origin); };
        check_square_edges(image, canvas(centre.x() - 25, centre.y() - 25),
                           canvas(centre.x() + 25, centre.y() + 25));
        if (QTest::currentTestFailed()) return;
        const QPoint c = page_to_canvas({centre.x(), centre.y()}, page, view);
        QVERIFY(qGray(image.pixel(c)) < 100);
    }

    // At the largest zoom the stacked images fit the limit in both directions; a little more and
    // they would not.
    void largest_zoom_keeps_the_column_within_the_limit_data() {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("count");
        QTest::addColumn<QSizeF>("page");
        QTest::newRow("long document") << 0 << 1158 << QSizeF(612, 792);
        QTest::newRow("long document turned") << 90 << 1158 << QSizeF(612, 792);
        QTest::newRow("one narrow strip, wide limit") << 0 << 1 << QSizeF(0.5, 3);
        QTest::newRow("one wide strip, turned") << 270 << 3 << QSizeF(100000, 10);
    }
    void largest_zoom_keeps_the_column_within_the_limit() {
        QFETCH(int, rotation);
        QFETCH(int, count);
        QFETCH(QSizeF, page);
        const qint64 limit = 16'777'215;
        const std::vector<PageSize> pages(std::size_t(count), PageSize{page.width(), page.height()});
        const double zoom = largest_zoom(pages, rotation, 6, 5, limit);
        const auto column = [&](double z) {
            qint64 height = 10 + 6 * qint64(count - 1);
            qint64 width = 0;
            for (const PageSize& p : pages) {
                const QSize size = image_rect(p, {z, rotation}).size;
                height += size.height();
                width = std::max<qint64>(width, size.width() + 10);
            }
            return std::max(height, width);
        };
        QVERIFY2(column(zoom) <= limit, qPrintable(QString::number(column(zoom))));
        QVERIFY2(column(zoom * 1.001) > limit - limit / 500, qPrintable(QString::number(zoom)));
    }
};

QTEST_GUILESS_MAIN(GeometryTest)
#include "geometry_test.moc"
