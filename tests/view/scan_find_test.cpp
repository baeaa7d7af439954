// A scan opened with no project (a text PDF rendered to an image-only PDF by the test): its pages are
// recognized in the background while the window goes on, find in the document sees the words (a
// find that found nothing looks again as pages come), and the page list's tooltip says which pages'
// text was recognized. Recognition is real.
#include <QHelpEvent>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "app/main_window.h"
#include "pdf/ocr_text.h"
#include "pdf_fixtures.h"
#include "view/text_search.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

std::vector<int> hit_pages(const PDFViewer& window) {
    std::vector<int> pages;
    for (const TextHit& hit : window.page_column().search().hits()) pages.push_back(hit.page_index);
    return pages;
}

// What the page list's tooltip says over the row: empty when it shows none.
QString page_tooltip(QListWidget& list, int row) {
    // A tooltip goes a moment after it is told to.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)) return QStringLiteral("(stays shown)");
    const QPoint at = list.visualItemRect(list.item(row)).center();
    QHelpEvent event(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &event);
    return QToolTip::text();
}

}  // namespace

class ScanFindTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString scan_;
    QString text_pdf_;

private slots:
    void initTestCase() {
        text_pdf_ = write_text_pdf(dir_.path(), "typed.pdf",
                                   {{{"Scope of supply", 72, 80, 14}},
                                    {{"Hydrostatic test at 24 bar.", 72, 110, 14}},
                                    {{"Painting to the customer's colour.", 72, 110, 14}}});
        QVERIFY(!text_pdf_.isEmpty());
        scan_ = write_scanned_copy(text_pdf_, dir_.path(), "datasheet.pdf");
        QVERIFY(!scan_.isEmpty());
    }

    void find_sees_the_words_of_a_scan_opened_alone() {
        PDFViewer window;
        window.show();
        QVERIFY(window.load_pdf(scan_));
        // Asked at once: nothing is recognized yet, and the find looks again as the pages come.
        window.show_find_bar();
        window.find_text("hydrostatic");
        QTRY_VERIFY_WITH_TIMEOUT(hit_pages(window) == std::vector<int>{1}, 120000);
        QVERIFY(!window.page_column().search().hits().front().boxes.empty());
        window.find_text("colour");
        QTRY_VERIFY_WITH_TIMEOUT(hit_pages(window) == std::vector<int>{2}, 120000);
    }

    void the_page_list_says_which_pages_were_recognized() {
        PDFViewer window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.load_pdf(scan_));
        QListWidget& list = *window.page_column().page_list();
        QTRY_COMPARE_WITH_TIMEOUT(page_tooltip(list, 2),
                                  QStringLiteral("Pagina 3 – ") + pdf::recognized_text_note, 120000);
        QCOMPARE(page_tooltip(list, 0), QStringLiteral("Pagina 1 – ") + pdf::recognized_text_note);

        // A page with text of its own says nothing of the kind.
        QVERIFY(window.load_pdf(text_pdf_));
        QCOMPARE(page_tooltip(list, 1), QString());
    }
};

QTEST_MAIN(ScanFindTest)
#include "scan_find_test.moc"
