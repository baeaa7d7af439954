#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "pdf/document.h"
#include "pdf/page_marker.h"
#include "pdf_fixtures.h"
#include "pdf_readback.h"

using namespace tallimar;
using namespace tallimar::pdf;
using tallimar::test::FixturePage;

namespace {

QString mark_to(const QTemporaryDir& dir, const QString& source, const PageMarks& marks) {
    const QString path = dir.filePath("marked.pdf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(mark_pdf(source, marks)) < 0) return {};
    return path;
}

bool is_red(QRgb pixel) { return qRed(pixel) > 160 && qGreen(pixel) < 100 && qBlue(pixel) < 100; }

// Centre of the bounding box of the red pixels within reach of near, in page units.
QPointF red_disc_centre(const QImage& image, QPointF near) {
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    for (int y = int(near.y()) - 16; y <= int(near.y()) + 16; ++y)
        for (int x = int(near.x()) - 16; x <= int(near.x()) + 16; ++x) {
            if (!image.rect().contains(x, y) || !is_red(image.pixel(x, y))) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    if (left > right) return {-1000, -1000};
    return {(left + right + 1) / 2.0, (top + bottom + 1) / 2.0};
}

const test::TextLine* line_with(const test::PdfSummary& pdf, const QString& text) {
    for (const auto& line : pdf.lines)
        if (line.text == text) return &line;
    return nullptr;
}

}  // namespace

class PageMarkerTest : public QObject {
    Q_OBJECT

private slots:
    // Whatever the page's own rotation (and an offset MediaBox), each disc stands at the displayed
    // position of its point and its id reads upright at the top of the dot; the page's own content
    // survives untouched.
    void discs_and_ids_on_the_displayed_page_data() {
        QTest::addColumn<FixturePage>("page");
        QTest::newRow("0") << FixturePage(595, 842, 0);
        QTest::newRow("90") << FixturePage(595, 842, 90);
        QTest::newRow("180") << FixturePage(595, 842, 180);
        QTest::newRow("270") << FixturePage(595, 842, 270);
        QTest::newRow("270, offset MediaBox") << FixturePage(400, 300, 270, true, QPointF(100, -50));
    }
    void discs_and_ids_on_the_displayed_page() {
        QFETCH(FixturePage, page);
        QTemporaryDir dir;
        const QString source = test::write_pdf(dir.path(), "source.pdf", {page});
        const std::vector<PointMark> points = {{"1.1", 0.5, 0.25}, {"1.2", 0.3, 0.7}, {"1.10", 0.8, 0.6}};
        const QString marked = mark_to(dir, source, {{0, points}});

        const auto pdf = test::read_pdf(marked);
        const QSizeF size = pdf.page_sizes.at(0);
        const QImage image = test::render_pdf_page(marked, 0);
        for (const PointMark& point : points) {
            const QPointF at(point.norm_x * size.width(), point.norm_y * size.height());
            const QPointF centre = red_disc_centre(image, at);
            QVERIFY2(qAbs(centre.x() - at.x()) <= 1 && qAbs(centre.y() - at.y()) <= 1,
                     qPrintable(QString("%1: disc at %2,%3, point at %4,%5")
                                    .arg(point.id)
                                    .arg(centre.x())
                                    .arg(centre.y())
                                    .arg(at.x())
                                    .arg(at.y())));
            const auto* id = line_with(pdf, point.id);
            QVERIFY2(id, qPrintable(point.id));
            QVERIFY(qAbs(id->direction.x() - 1) < 1e-3 && qAbs(id->direction.y()) < 1e-3);
            QVERIFY(id->origin.x() >= at.x() - 10 && id->origin.x() < at.x());
            QVERIFY(id->origin.y() > at.y() - 10 && id->origin.y() < at.y());
        }
        QVERIFY(line_with(pdf, "Page 1"));
        const QPointF square = test::content_square_centre(page);
        QCOMPARE(qGray(image.pixel(square.toPoint())) < 128, true);
    }

    // "10.10" is wider than the 20-unit box at 8 points: it is written whole, smaller, inside the box.
    void wide_ids_shrink_to_the_box() {
        QTemporaryDir dir;
        const QString source = test::write_pdf(dir.path(), "source.pdf", {FixturePage(595, 842)});
        const auto pdf =
            test::read_pdf(mark_to(dir, source, {{0, {{"1.1", 0.5, 0.5}, {"10.10", 0.2, 0.2}}}}));
        const auto* narrow = line_with(pdf, "1.1");
        const auto* wide = line_with(pdf, "10.10");
        QVERIFY(narrow && wide);
        QCOMPARE(narrow->size, 8.0);
        QVERIFY(wide->size < 8.0 && wide->size > 5.0);
        QVERIFY(wide->origin.x() >= 0.2 * 595 - 10 - 0.01);
    }

    // Marks for pages the document does not have draw nothing; pages without marks stay as they were;
    // a position far off the page (a hand-edited file) still gives a readable file.
    void pages_beyond_the_document_draw_nothing() {
        QTemporaryDir dir;
        const QString source = test::write_pdf(dir.path(), "source.pdf", {FixturePage(), FixturePage()});
        const auto pdf = test::read_pdf(
            mark_to(dir, source, {{7, {{"8.1", 0.5, 0.5}}}, {1, {}}, {0, {{"1.1", 1e300, -1e300}}}}));
        QVERIFY(line_with(pdf, "1.1"));
        QCOMPARE(pdf.page_count, 2);
        QVERIFY(!line_with(pdf, "8.1"));
        QVERIFY(line_with(pdf, "Page 2"));
    }

    // Ids are drawn by the report writer: digits and dots in standard Helvetica-Bold, anything else
    // a hand-edited file holds in an embedded subset, legible and readable as text beside the page's
    // own fonts.
    void ids_beyond_winansi_use_the_report_fonts() {
        QTemporaryDir dir;
        const QString source = test::write_pdf(dir.path(), "source.pdf", {FixturePage(595, 842)});
        const QString greek = "2.\u03a9", arabic = "\u0663.\u0664";
        const auto pdf = test::read_pdf(
            mark_to(dir, source, {{0, {{"1.1", 0.3, 0.3}, {greek, 0.5, 0.5}, {arabic, 0.7, 0.7}}}}));
        QVERIFY(line_with(pdf, "1.1"));
        QVERIFY(line_with(pdf, greek));
        QVERIFY(line_with(pdf, arabic));
        QVERIFY(line_with(pdf, "Page 1"));
        bool standard_bold = false, subset = false;
        for (const auto& font : pdf.fonts) {
            if (font.base_font == "Helvetica-Bold" && !font.embedded) standard_bold = true;
            if (font.embedded && font.base_font.indexOf('+') == 6) subset = true;
        }
        QVERIFY(standard_bold);
        QVERIFY(subset);
    }

    void unreadable_source_is_an_error() {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(PdfError, mark_pdf(dir.filePath("missing.pdf"), {}));
        const QString damaged = test::write_damaged_pdf(dir.path(), "damaged.pdf");
        QVERIFY_THROWS_EXCEPTION(PdfError, mark_pdf(damaged, {{0, {{"1.1", 0.5, 0.5}}}}));
    }
};

QTEST_GUILESS_MAIN(PageMarkerTest)
#include "page_marker_test.moc"
