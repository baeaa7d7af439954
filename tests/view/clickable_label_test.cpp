#include <QTest>

#include "app/main_window.h"
#include "view/clickable_label.h"

using namespace tallimar;

namespace {

bool near_colour(QRgb actual, QColor expected, int tolerance = 15) {
    return std::abs(qRed(actual) - expected.red()) <= tolerance &&
           std::abs(qGreen(actual) - expected.green()) <= tolerance &&
           std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

bool black(QRgb c) { return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60; }

// A canvas on white paper with the given dots, painted as on screen.
QImage painted(PDFViewer& window, QSize size, std::vector<Dot> dots) {
    ClickableLabel canvas(&window, 0);
    QPixmap paper(size);
    paper.fill(Qt::white);
    canvas.setPixmap(paper);
    canvas.setFixedSize(size);
    canvas.comments_on_page = std::move(dots);
    return canvas.grab().toImage();
}

}  // namespace

class ClickableLabelTest : public QObject {
    Q_OBJECT

private slots:
    // Every dot, the first as well as the last, is a red disc of diameter 30 with a 2-pixel ring.
    void dots_have_a_two_pixel_ring() {
        PDFViewer window;
        const std::vector<Dot> dots = {
            {{40, 40}, "1.1", "1.1"}, {{100, 40}, "1.2", "1.2"}, {{160, 40}, "1.3", "1.3"}};
        const QImage image = painted(window, {200, 80}, dots);
        const QColor ring("#006064"), red("#FF0000");
        // Along the row through the centre: disc, two ring pixels, paper.
        for (const Dot& dot : dots) {
            const auto at = [&](int dx) { return image.pixel(dot.pos.x() + dx, dot.pos.y()); };
            QVERIFY2(near_colour(at(12), red), qPrintable(dot.id));
            QVERIFY2(near_colour(at(14), ring) && near_colour(at(15), ring), qPrintable(dot.id));
            QVERIFY2(near_colour(at(16), Qt::white), qPrintable(dot.id));
            QVERIFY2(near_colour(at(-13), red), qPrintable(dot.id));
            QVERIFY2(near_colour(at(-15), ring) && near_colour(at(-16), ring), qPrintable(dot.id));
            QVERIFY2(near_colour(at(-17), Qt::white), qPrintable(dot.id));
        }
    }

    // A number wider than the dot (point 10 of page 12) is cut at the dot's square.
    void long_number_is_clipped_to_the_square() {
        PDFViewer window;
        const QImage image = painted(window, {200, 100}, {{{100, 50}, "12.10", "12.10"}});
        int inside = 0;
        for (int y = 35; y < 65; ++y)
            for (int x = 0; x < 200; ++x) {
                if (!black(image.pixel(x, y))) continue;
                QVERIFY2(x >= 85 && x < 115, qPrintable(QString("text at %1, %2").arg(x).arg(y)));
                ++inside;
            }
        QVERIFY(inside > 20);  // the text is there
    }

    // A canvas without its image yet shows blank paper.
    void canvas_without_image_is_blank_paper() {
        PDFViewer window;
        ClickableLabel canvas(&window, 0);
        canvas.setFixedSize(50, 60);
        const QImage image = canvas.grab().toImage();
        QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(49, 59), qRgb(255, 255, 255));
    }
};

QTEST_MAIN(ClickableLabelTest)
#include "clickable_label_test.moc"
