/*
 * Drives text search through the viewer window, by key presses or direct calls, and checks the
 * hits, the find bar's status and the highlights on the page canvases. Searching goes on while the
 * event loop runs, so the tests wait with the QTRY macros before they read its results. The PDFs
 * come from the local write_text_pdf, or from write_pdf for the long one, and page indexes in the
 * checks count from 0.
 */
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "pdf_fixtures.h"
#include "view/clickable_label.h"
#include "view/find_bar.h"
#include "view/text_search.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// A letter-size PDF whose pages hold the given lines of Helvetica text, one per page.
QString write_text_pdf(const QString& folder, const QString& name, const QStringList& texts) {
    // Objects 1 to 3 are the catalog, page tree and font, so page i is object 4 + 2i and its
    // content 5 + 2i; the third text gets 8 and 9.
    const int first_page = 4;
    QByteArray kids;
    for (int i = 0; i < texts.size(); ++i) kids += QByteArray::number(first_page + 2 * i) + " 0 R ";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(texts.size()) + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int i = 0; i < texts.size(); ++i) {
        // The text goes between the parentheses unescaped, so the texts given here must not hold a
        // backslash or an unbalanced parenthesis.
        const QByteArray content = "BT /F1 14 Tf 72 600 Td (" + texts[i].toLatin1() + ") Tj ET";
        objects
            << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
               "/Contents " +
                   QByteArray::number(first_page + 2 * i + 1) + " 0 R >>"
            << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    }
    return write_raw_pdf(folder, name, objects);
}

bool page_in_view(PDFViewer& window, int page_index) {
    const ClickableLabel* canvas = window.page_column().canvas_at(page_index);
    const QWidget* viewport = window.page_column().scroll_area()->viewport();
    // Any overlap counts, even a strip at the edge of the viewport.
    return QRect(canvas->mapTo(viewport, QPoint(0, 0)), canvas->size()).intersects(viewport->rect());
}

std::vector<int> hit_pages(const PDFViewer& window) {
    std::vector<int> pages;
    for (const TextHit& hit : window.page_column().search().hits()) pages.push_back(hit.page_index);
    return pages;
}

}  // namespace

// The slots share one temporary folder, removed with the test object, so each writes its PDF under
// a name of its own. Each also makes its own window, so that no search carries over from one to
// the next.
class FindTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // The first search of a document, with the whole word at once as a paste gives it, finds its
    // hits: the search's worker for the document is made then, and must search for that word.
    void the_first_search_of_a_document_finds_the_word() {
        const QString path = write_text_pdf(dir.path(), "pasted.pdf",
                                            {"Scope of supply", "Check the FLANGE rating", "Flange"});
        PDFViewer window;
        window.show();
        QVERIFY(window.load_pdf(path));
        window.show_find_bar();
        window.find_text("flange");
        QTRY_VERIFY(!window.page_column().search().running());
        QCOMPARE(hit_pages(window), (std::vector<int>{1, 2}));
    }

    // The word on pages 2 and 5 gives two hits in page order; Enter, Shift+Enter, F3 and Shift+F3
    // go round them and bring each into view; at a quarter turn the current hit's highlight stands
    // on the word's ink, turned with it; Esc takes the bar and the highlights away.
    void hits_in_order_go_round_and_sit_on_the_word() {
        const QString path = write_text_pdf(dir.path(), "spec.pdf",
                                            {"Scope of supply", "Check the FLANGE rating", "Materials",
                                             "Testing", "Flange bolts to ISO 4014", "Painting"});
        PDFViewer window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.load_pdf(path));

        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(window.find_bar()->isVisible());
        QVERIFY(window.find_bar()->field()->hasFocus());
        // Sent as separate key presses, so the field passes through f, fl and so on before it
        // holds the full word, unlike the paste in the first test.
        QTest::keyClicks(window.find_bar()->field(), "flange");
        QTRY_VERIFY(!window.page_column().search().running());
        QCOMPARE(hit_pages(window), (std::vector<int>{1, 4}));
        QCOMPARE(window.find_bar()->status(), QString("1 of 2"));
        QVERIFY(page_in_view(window, 1));

        // The rows are one walk, each starting where the one before ended: from hit 1 to 2, round
        // to 1, back round to 2, round to 1 and back round to 2. It must end on page index 4,
        // because the checks after it expect that hit to be the current one.
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int page;
            const char* status;
        } steps[] = {{Qt::Key_Return, Qt::NoModifier, 4, "2 of 2"},
                     {Qt::Key_Return, Qt::NoModifier, 1, "1 of 2"},
                     {Qt::Key_Return, Qt::ShiftModifier, 4, "2 of 2"},
                     {Qt::Key_F3, Qt::NoModifier, 1, "1 of 2"},
                     {Qt::Key_F3, Qt::ShiftModifier, 4, "2 of 2"}};
        for (const auto& step : steps) {
            QTest::keyClick(window.find_bar()->field(), step.key, step.modifiers);
            QCOMPARE(window.find_bar()->status(), QString(step.status));
            QVERIFY2(page_in_view(window, step.page), step.status);
        }

        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(window.page_column().rotation(), 90);
        ClickableLabel* canvas = window.page_column().canvas_at(4);
        // The turned page's image can arrive later than the turn itself, and the pixels read below
        // need it.
        QTRY_VERIFY(!canvas->pixmap().isNull());
        QCOMPARE(canvas->highlights().size(), std::size_t(1));
        const Highlight highlight = canvas->highlights()[0];
        QVERIFY(highlight.current);
        QVERIFY(canvas->rect().contains(highlight.box));
        QVERIFY(highlight.box.height() > 2 * highlight.box.width());
        const QImage image = canvas->pixmap().toImage();
        int ink = 0;
        // bottom() and right() are the last row and column inside the box, hence the <= in both
        // loops. Each pixel darker than mid-grey adds one to ink.
        for (int y = highlight.box.top(); y <= highlight.box.bottom(); ++y)
            for (int x = highlight.box.left(); x <= highlight.box.right(); ++x)
                ink += qGray(image.pixel(x, y)) < 128;
        QVERIFY2(ink > 20, qPrintable(QString::number(ink)));
        QCOMPARE(window.page_column().canvas_at(1)->highlights().size(), std::size_t(1));
        QVERIFY(!window.page_column().canvas_at(1)->highlights()[0].current);

        // Typing on searches again; text that is nowhere leaves no highlight.
        QTest::keyClicks(window.find_bar()->field(), "x");
        QTRY_COMPARE(window.find_bar()->status(), QString("Not found"));
        QVERIFY(window.page_column().canvas_at(4)->highlights().empty());
        QTest::keyClick(window.find_bar()->field(), Qt::Key_Backspace);
        // The search is expected to come back to hit 2, where the view was left, and not to start
        // over at hit 1.
        QTRY_COMPARE(window.find_bar()->status(), QString("2 of 2"));

        QTest::keyClick(window.find_bar()->field(), Qt::Key_Escape);
        QVERIFY(!window.find_bar()->isVisible());
        QVERIFY(window.page_column().canvas_at(1)->highlights().empty());
        QVERIFY(window.page_column().canvas_at(4)->highlights().empty());

        // Opened again, the bar still holds the text and finds it again, from the page in view.
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(window.find_bar()->text(), QString("flange"));
        QTRY_COMPARE(window.find_bar()->status(), QString("2 of 2"));
        QCOMPARE(window.page_column().canvas_at(4)->highlights().size(), std::size_t(1));
    }

    // On a long document the first hit is shown while later pages are still being searched.
    void long_document_shows_its_first_hit_before_the_search_ends() {
        PDFViewer window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.load_pdf(write_pdf(dir.path(), "long.pdf", 2000)));
        window.show_page(300);
        bool running_at_first_hit = false;
        int searched_at_first_hit = -1;
        connect(&window.page_column().search(), &TextSearch::current_changed, &window, [&] {
            // Only the first signal with a current hit is recorded; -1 marks that none has come
            // yet. That hit may belong to a shorter text than the full one, as the field is typed
            // key by key.
            if (searched_at_first_hit < 0 && window.page_column().search().current() >= 0) {
                running_at_first_hit = window.page_column().search().running();
                searched_at_first_hit = window.page_column().search().pages_searched();
            }
        });
        window.show_find_bar();
        QTest::keyClicks(window.find_bar()->field(), "page 1999");
        // QTRY_VERIFY alone waits 5 seconds, which 2000 pages could exceed.
        QTRY_VERIFY_WITH_TIMEOUT(!window.page_column().search().running(), 60000);
        QVERIFY(running_at_first_hit);
        QVERIFY2(searched_at_first_hit < 2000, qPrintable(QString::number(searched_at_first_hit)));
        // The page texts count from 1 and the indexes from 0, so the text Page 1999 is on index
        // 1998.
        QCOMPARE(hit_pages(window), (std::vector<int>{1998}));
        QVERIFY(page_in_view(window, 1998));
    }
};

QTEST_MAIN(FindTest)
#include "find_test.moc"
