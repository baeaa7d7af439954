#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "base/debug_log.h"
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
};

QTEST_MAIN(HostilePdfTest)
#include "hostile_pdf_test.moc"
