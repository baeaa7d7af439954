#include <QTest>

#include "view/geometry.h"

using namespace tallimar;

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
};

QTEST_GUILESS_MAIN(GeometryTest)
#include "geometry_test.moc"
