#include <QTemporaryDir>
#include <QTest>

#include "pdf/document.h"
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
            QCOMPARE(image.format(), QImage::Format_RGB888);
            const pdf::PixelRect r = pdf::rendered_pixel_rect(expected.width(), expected.height(), zoom, 0);
            QCOMPARE(image.size(), QSize(r.width(), r.height()));
            const QPointF square = content_square_centre(p) * zoom;
            QVERIFY2(is_dark(image.pixel(square.toPoint())), qPrintable(QString("page %1").arg(i + 1)));
            // The opposite corner is blank paper.
            QCOMPARE(image.pixel(image.width() - 1 - int(square.x()), image.height() - 1 - int(square.y())),
                     qRgb(255, 255, 255));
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

    // A file cut off in the middle either opens whole (MuPDF repairs what it can) or fails at open;
    // it never opens with pages that fail later.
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
            for (int i = 0; i < doc->page_count(); ++i) QVERIFY(!doc->render(i, 0.2, 0).isNull());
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
