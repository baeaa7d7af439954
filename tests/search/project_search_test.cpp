// "Search project…" through the real window: the index is built once a project starts, the panel
// finds text in every document and in the points, a chosen hit opens its document at the hit with
// the words highlighted, and find in the document reads only the pages the index names.
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "../review/review_test_support.h"
#include "app/main_window.h"
#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "search/project_search.h"
#include "search/search_panel.h"
#include "view/find_bar.h"
#include "view/text_search.h"
#include "view/view_position.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// Compares the whole text, including the ellipsis character, and searches the submenus as well.
// Returns null when no entry matches, so callers check before they use it.
QAction* menu_entry(PDFViewer& viewer, const QString& text) {
    for (QAction* action : viewer.menuBar()->findChildren<QAction*>())
        if (action->text() == text) return action;
    return nullptr;
}

// Every row of the results as it reads: groups, then their rows indented.
QStringList rows(const QTreeWidget* tree) {
    QStringList shown;
    // Reads the top level only, so tests compare group titles such as "piping.pdf (1)", where the
    // number stands for the hits below.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* group = tree->topLevelItem(i);
        shown << group->text(0);
    }
    return shown;
}

}  // namespace

// Each test drives a real window: it sets the project, opens pump.pdf, waits for the index and
// then types and clicks as a user would. Results arrive through the event loop, so they are
// awaited with the QTRY macros; a plain check is used where the outcome must hold as soon as the
// call returns.
class ProjectSearchTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString project_;
    // Made by init() and destroyed by cleanup() for every test, so no window keeps working on an
    // earlier test's project.
    std::unique_ptr<PDFViewer> viewer_;

    PDFViewer& viewer() { return *viewer_; }

    void wait_for_index() {
        // The indexer pointer is tested first, as there may be none yet. The condition is tried
        // again for up to 20 seconds while events are handled.
        QTRY_VERIFY_WITH_TIMEOUT(
            viewer().project_search().indexer() && viewer().project_search().indexer()->progress().ready,
            20000);
    }

private slots:
    void init() {
        project_ = dir_.filePath(QString::fromLatin1(QTest::currentTestFunction()));
        QVERIFY(QDir().mkpath(project_));
        // PN16 stands only on the second page of pump.pdf and PN25 only on the second page of
        // piping.pdf; the page numbers and hit counts below rest on that.
        QVERIFY(!write_text_pdf(project_, "pump.pdf",
                                {{{"Pump datasheet"}, {"4.2 Flanges", 72, 100}},
                                 {{"Connections are flanged to PN16.", 72, 72}},
                                 {{"Noise below 80 dB.", 72, 72}}})
                     .isEmpty());
        QVERIFY(
            !write_text_pdf(project_, "piping.pdf",
                            {{{"Piping class A1"}}, {{"3.1 Flanges", 72, 72}, {"Flanges to PN25.", 72, 100}}})
                 .isEmpty());
        viewer_ = std::make_unique<PDFViewer>();
        viewer().show();
        // The tests send keys and clicks and check the focus, so the window has to be on screen
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(&viewer()));
    }
    void cleanup() { viewer_.reset(); }

    void a_hit_in_another_document_opens_there_highlighted() {
        viewer().set_project(project_, viewer().project_info());
        QVERIFY(viewer().load_pdf(QDir(project_).filePath("pump.pdf")));
        wait_for_index();

        QAction* entry = menu_entry(viewer(), "Search project…");
        QVERIFY(entry);
        QCOMPARE(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
        entry->trigger();
        SearchPanel* panel = viewer().project_search().panel();
        QVERIFY(panel->isVisible());
        QVERIFY(panel->query_field->hasFocus());
        // Typed in lower case on purpose: the find bar is later expected to hold "PN25", as the
        // document writes it.
        QTest::keyClicks(panel->query_field, "pn25");
        QTRY_COMPARE(rows(panel->result_tree), QStringList{"piping.pdf (1)"});

        QTreeWidgetItem* hit = panel->result_tree->topLevelItem(0)->child(0);
        QVERIFY(hit);
        const QRect place = panel->result_tree->visualItemRect(hit);
        // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to
        // the tree itself.
        QTest::mouseClick(panel->result_tree->viewport(), Qt::LeftButton, {}, place.center());
        QTRY_VERIFY(viewer().doc() && viewer().doc()->path().endsWith("piping.pdf"));
        QVERIFY(viewer().find_bar()->isVisible());
        QCOMPARE(viewer().find_bar()->text(), QString("PN25"));
        const TextSearch& search = viewer().page_column().search();
        // current() is below zero until a hit is selected; waiting for one also keeps the index
        // into hits() on the next line valid.
        QTRY_VERIFY(search.current() >= 0);
        QCOMPARE(search.hits()[std::size_t(search.current())].page_index, 1);
    }

    void a_remark_is_found_as_soon_as_it_is_written() {
        viewer().set_project(project_, viewer().project_info());
        QVERIFY(viewer().load_pdf(QDir(project_).filePath("pump.pdf")));
        wait_for_index();
        // Page 2 is zero-based, the third and last page. "gasket*" matches both the remark and the
        // response, hence the 2 in the group title.
        place_point(viewer(), 2, QPoint(100, 100), "Check the gasket material", "Gaskets to EN 1514.");
        viewer().show_project_search();
        SearchPanel* panel = viewer().project_search().panel();
        QTest::keyClicks(panel->query_field, "gasket*");
        QTRY_COMPARE(rows(panel->result_tree), QStringList{"Remarks and responses (2)"});
        // Chosen from the top of the document, the point's page comes into view.
        viewer().show_page(0);
        QTreeWidgetItem* remark = panel->result_tree->topLevelItem(0)->child(0);
        QTest::mouseClick(panel->result_tree->viewport(), Qt::LeftButton, {},
                          panel->result_tree->visualItemRect(remark).center());
        QTRY_COMPARE(page_mostly_in_view(viewer().page_column()), 2);
    }

    void find_in_the_document_reads_only_the_pages_that_hold_the_text() {
        viewer().set_project(project_, viewer().project_info());
        QVERIFY(viewer().load_pdf(QDir(project_).filePath("pump.pdf")));
        const TextSearch& search = viewer().page_column().search();
        // Before the index holds the document, every page is read.
        viewer().find_text("PN16");
        QCOMPARE(search.page_count(), 3);
        wait_for_index();
        // Opened before searching, as the bar's status is read at the end.
        viewer().show_find_bar();
        viewer().find_text("pn16");
        // The index names one page for this text, so the search covers 1 page instead of 3.
        QCOMPARE(search.page_count(), 1);
        QTRY_VERIFY(!search.running());
        QCOMPARE(search.hits().size(), std::size_t(1));
        QCOMPARE(search.hits()[0].page_index, 1);
        viewer().find_text("nowhere at all");
        // Checked without waiting: with no page to read, the search must be over when find_text
        // returns.
        QVERIFY(!search.running());
        QCOMPARE(viewer().find_bar()->status(), QString("Not found"));
    }

    void a_document_added_meanwhile_is_found() {
        viewer().set_project(project_, viewer().project_info());
        QVERIFY(viewer().load_pdf(QDir(project_).filePath("pump.pdf")));
        wait_for_index();
        viewer().show_project_search();
        SearchPanel* panel = viewer().project_search().panel();
        QTest::keyClicks(panel->query_field, "gaskets");
        // Waiting for the empty result shows that the query has run before the file exists.
        // Nothing is typed afterwards, so the panel has to repeat the query by itself.
        QTRY_VERIFY(panel->status_label->text().contains("No hits"));
        // A colleague copies a revised document into the folder while the window is open.
        QVERIFY(!write_text_pdf(project_, "valves.pdf", {{{"Gaskets to EN 1514.", 72, 72}}}).isEmpty());
        // Allows more than the usual 5 seconds, since the new file must first be noticed and
        // indexed.
        QTRY_COMPARE_WITH_TIMEOUT(rows(panel->result_tree), QStringList{"valves.pdf (1)"}, 15000);
    }

    void without_a_project_the_search_says_what_to_do() {
        ModalDriver driver;
        // The answer is arranged beforehand because the message box is modal and holds up the call
        // below until it is closed.
        driver.press(QMessageBox::Ok);
        viewer().show_project_search();
        // Shows that the box really came up.
        QVERIFY(driver.answered());
        QCOMPARE(driver.title(), QString("Search project"));
    }
};

QTEST_MAIN(ProjectSearchTest)
#include "project_search_test.moc"
