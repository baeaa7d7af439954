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

    // Black pixels of the id drawn in the dot at centre, as the span of columns they cover.
    static std::pair<int, int> text_columns(const QImage& image, QPoint centre, int* count = nullptr) {
        int left = image.width(), right = -1, n = 0;
        for (int y = centre.y() - 15; y < centre.y() + 15; ++y)
            for (int x = std::max(0, centre.x() - 40); x < std::min(image.width(), centre.x() + 40); ++x)
                if (black(image.pixel(x, y))) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    ++n;
                }
        if (count) *count = n;
        return {left, right};
    }

    // Ids wider than the dot at the normal size are drawn smaller, whole and inside the ring.
    void long_ids_shrink_to_fit_the_dot_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("12.10") << "12.10";
        QTest::newRow("1158.1") << "1158.1";
        QTest::newRow("1158.12") << "1158.12";
    }
    void long_ids_shrink_to_fit_the_dot() {
        QFETCH(QString, id);
        PDFViewer window;
        const QImage image = painted(window, {200, 100}, {{{100, 50}, id, id}});
        int count = 0;
        const auto [left, right] = text_columns(image, {100, 50}, &count);
        QVERIFY2(left > 86 && right < 114, qPrintable(QString("text from %1 to %2").arg(left).arg(right)));
        QVERIFY2(right - left > 12 && count > 30, qPrintable(QString("%1 pixels").arg(count)));
    }

    // A dot at the canvas's edge is cut, but its id is drawn whole on the canvas.
    void dot_at_the_edge_keeps_its_id_whole() {
        PDFViewer window;
        int inside = 0, at_edge = 0;
        text_columns(painted(window, {200, 100}, {{{100, 50}, "1.1", "1.1"}}), {100, 50}, &inside);
        const QImage image = painted(window, {200, 100}, {{{2, 50}, "1.1", "1.1"}});
        const auto [left, right] = text_columns(image, {2, 50}, &at_edge);
        QVERIFY2(left > 0, qPrintable(QString::number(left)));
        QVERIFY2(std::abs(at_edge - inside) <= inside / 10,
                 qPrintable(QString("%1 / %2").arg(at_edge).arg(inside)));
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
