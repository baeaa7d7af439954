/*
 * Drives the application's main window through its widgets, menus and keys, and compares what a
 * user would see: texts, sizes, menu entries, dialogs and the closing question. Each test builds
 * its own PDFViewer, so window state does not carry over, but the temporary folder, the debug log
 * and the manual file are shared by the whole run. Where a dialog may open, a ModalDriver is set
 * up first and the action triggered after it, because a modal dialog holds the triggering call
 * until it is closed. Log checks compare the file with a copy read earlier in the same test.
 */
#include <QAction>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include "../review/review_test_support.h"
#include "app/main_window.h"
#include "app/paths.h"
#include "base/debug_log.h"
#include "modal_driver.h"
#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "widget_lookup.h"

using namespace tallimar;

namespace {

// Both texts must match exactly, including the "&" of the menu title, as in "&Acties". Only direct
// entries of a menu are searched, not those of its submenus, and the first match wins. The result
// is null when nothing matches, and callers trigger it unchecked, so a renamed entry crashes the
// test instead of failing a comparison.
QAction* menu_action(PDFViewer& window, const QString& menu_title, const QString& entry) {
    for (QAction* menu : window.menuBar()->actions()) {
        if (menu->text() != menu_title) continue;
        for (QAction* action : menu->menu()->actions())
            if (action->text() == entry) return action;
    }
    return nullptr;
}

// A file that cannot be opened gives the same empty string as an empty file.
QString read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir temp;
    // Filled in by initTestCase, once the temporary folder is known to be valid.
    QString log_path;
    QString manual_path = get_resource_path("manual_E.md");

private slots:
    void initTestCase() {
        QVERIFY(temp.isValid());
        log_path = temp.filePath("debug_log.txt");
        QVERIFY(DebugLog::open(log_path, nullptr));
        // A run that was cut short can leave a manual behind; the result is ignored because having
        // no file is the normal case.
        QFile::remove(manual_path);
    }

    // Runs after each test function, failed ones too, so a manual written by one test is never
    // found by the next.
    void cleanup() { QFile::remove(manual_path); }

    void title_banner_and_file_label() {
        PDFViewer window;
        QCOMPARE(window.windowTitle(), QString("Tallimar --- version E 2.02     by Vorn"));
        QCOMPARE(window.lbl_app_title()->text(), QString("Tallimar"));
        QCOMPARE(window.lbl_filename()->text(), QString("No open file"));
        QCOMPARE(window.page_column().page_list()->width(), 120);
        QCOMPARE(window.size(), QSize(1200, 800));
        QCOMPARE(window.page_column().zoom_level(), 1.0);
        QCOMPARE(window.page_column().rotation(), 0);
        // Compared as text, so the order of the keys counts as well as their empty values.
        QCOMPARE(
            window.project_info().json().dump(),
            std::string(R"({"Projectname":"","Internal ref":"","Reviewed by":"","Date":"","Specs":""})"));
    }

    void toolbar_order_tooltips_and_spacing() {
        PDFViewer window;
        // The toolbar is reached as the parent of one of its buttons, so that button must sit
        // directly in it.
        const QWidget* toolbar = test::find_button(&window, "Start Project")->parentWidget();
        auto* layout = qobject_cast<QHBoxLayout*>(toolbar->layout());
        QVERIFY(layout);
        QStringList items;
        // Walks the layout in visual order and turns each button into "text | tooltip" and each
        // spacer into "space N". A stretch has a width hint of 0, which gives the closing "space
        // 0". A widget that is not a push button adds nothing to the list.
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (auto* button = qobject_cast<QPushButton*>(item->widget()))
                items << button->text() + " | " + button->toolTip();
            else if (item->spacerItem())
                items << QString("space %1").arg(item->spacerItem()->sizeHint().width());
        }
        const QStringList expected{
            "Start Project | Open project folder and set project details.",
            "space 20",
            "Open PDF | Open an individual PDF file to review. (Ctrl+O)",
            "Load Comments | Load a previously saved JSON comment file.",
            "Save Comments | Manually save the current comments and dots. (Ctrl+S)",
            "Rotate 90° | Rotate all pages 90 degrees. (Ctrl+R)",
            "space 20",
            "Generate Customer Report | Create a merged PDF and TXT report for the customer.",
            "Printable PDF (with dots) | Export the current document including permanently drawn red dots.",
            "Export PDF | Generate a report of this document (saves both PDF & TXT).",
            "space 20",
            "- | Zoom out page. (Ctrl+-)",
            "+ | Zoom in page. (Ctrl++)",
            "Fit | Fit page to window width.",
            "space 20",
            "Full Screen | Switch to full screen. (F11)",
            "space 0",
        };
        QCOMPARE(items, expected);
        for (const QString text : {"-", "+"}) {
            for (auto* button : toolbar->findChildren<QPushButton*>())
                if (button->text() == text) QCOMPARE(button->width(), 30);
        }
    }

    void menus_and_their_alt_letters() {
        PDFViewer window;
        QStringList menus;
        for (QAction* menu : window.menuBar()->actions()) {
            QStringList entries;
            for (QAction* action : menu->menu()->actions()) {
                // A shortcut is appended to its entry, so Undo becomes "Undo (Ctrl+Z)". A submenu
                // appears here by its title alone; the contents of "For the next round" are read
                // separately below.
                entries << (action->isSeparator() ? "---" : action->text());
                const QKeySequence key = action->shortcut();
                if (!key.isEmpty()) entries.last() += " (" + key.toString() + ")";
            }
            menus << menu->text() + ": " + entries.join(", ");
        }
        QCOMPARE(
            menus,
            QStringList(
                {"&Acties: Start Project, Open PDF (Ctrl+O), Recent files, Save Comments (Ctrl+S), Carry "
                 "review to a new revision…, Import customer answers…, Project overview, Generate "
                 "Client Report, Generate Compliance Statement, Generate Deviation List, Export PDF with "
                 "comment dots (Ctrl+P), Export PDF with comments, Export "
                 "comment matrix, For the next round, Carry-over report, ---, Close",
                 "&Edit: Undo (Ctrl+Z), Redo (Ctrl+Shift+Z), ---, New point at the centre (Ins), Move "
                 "selected "
                 "point, Delete selected point… (Del), ---, Find… (Ctrl+F), Find Next (F3), Find "
                 "Previous (Shift+F3), Search project… (Ctrl+Shift+F), ---, Your name…",
                 "&View: Zoom In (Ctrl++), Zoom Out (Ctrl+-), Actual Size (Ctrl+0), Rotate 90° (Ctrl+R), "
                 "Full Screen (F11), ---, Points",
                 "&Help: User Manual"}));
        QStringList next_round;
        for (QAction* menu : window.menuBar()->actions())
            for (QAction* action : menu->menu()->actions())
                if (action->text() == "For the next round")
                    for (QAction* entry : action->menu()->actions()) next_round << entry->text();
        QCOMPARE(next_round, QStringList({"Generate Client Report", "Export PDF with comments",
                                          "Export comment matrix"}));
    }

    void full_screen_and_escape() {
        PDFViewer window;
        window.show();
        // Deliberately different from the starting size: leaving full screen must give 1200 x 800,
        // not the size the window had before.
        window.resize(1400, 900);
        QPushButton* full_screen = nullptr;
        for (auto* button : window.findChildren<QPushButton*>())
            if (button->text() == "Full Screen") full_screen = button;
        QVERIFY(full_screen);

        QTest::keyClick(&window, Qt::Key_Escape);  // normal window: nothing happens
        QCOMPARE(window.size(), QSize(1400, 900));

        QTest::mouseClick(full_screen, Qt::LeftButton);
        QVERIFY(window.isFullScreen());
        QCOMPARE(full_screen->text(), QString("Full Screen"));
        // 1200 x 800, unless the toolbar's fonts need a wider window on this platform.
        const QSize start_size = QSize(1200, 800).expandedTo(window.minimumSizeHint());
        // expandedTo takes the larger value per dimension: a minimum hint of 1300 x 700 would make
        // the expected size 1300 x 800.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isFullScreen());
        QCOMPARE(window.size(), start_size);

        // The same button enters full screen on the first click and leaves it on the second.
        QTest::mouseClick(full_screen, Qt::LeftButton);
        QTest::mouseClick(full_screen, Qt::LeftButton);
        QVERIFY(!window.isFullScreen());
        QCOMPARE(window.size(), start_size);
    }

    void close_without_document_asks_nothing() {
        PDFViewer window;
        window.show();
        test::ModalDriver driver;
        driver.press(QMessageBox::Cancel);
        menu_action(window, "&Acties", "Close")->trigger();
        // Gives the event loop time, so that a question opened late would still be noticed.
        QTest::qWait(50);
        QVERIFY(!driver.answered());
        QVERIFY(!window.isVisible());
    }

    // With every point on disk the window closes without a question; otherwise the question names
    // the points and the file, and only "Close without them" lets them go.
    void closing_asks_only_for_points_not_on_disk() {
        PDFViewer window;
        window.show();
        const QString pdf = test::write_pdf(temp.path(), "close.pdf", 2);
        QVERIFY(window.load_pdf(pdf));
        test::place_point(window, 0, {40, 40}, "saved");
        test::ModalDriver none;
        // No question is expected here. The wait below, 400, is longer than the 300 given to the
        // driver, so its watch is over before the result is read.
        none.when_modal([](QWidget* modal) { modal->close(); }, 300);
        window.close();
        QTest::qWait(400);
        QVERIFY(!none.answered());
        QVERIFY(!window.isVisible());

        // Closing only hid the window: the document and point 1.1 are still loaded.
        window.show();
        // The comment file becomes a folder: the next point cannot be written.
        const QString file = QDir(temp.path()).filePath("Review and Response/close_NoRef.json");
        // The file has to go first, since a folder cannot be made under a name that is taken. This
        // also takes point 1.1 off the disk, which is why the question names both points.
        QVERIFY(QFile::remove(file) && QDir().mkpath(file));
        // The page index counts from 0 and the point names from 1, so index 1 yields point 2.1.
        test::place_point(window, 1, {60, 60}, "not saved");
        // Cancel has to come first: it leaves the window open for the second round, which closes
        // it.
        for (const QString answer : {"Cancel", "Close without them"}) {
            test::ModalDriver ask;
            QStringList buttons;
            ask.when_modal([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                // The labels are gathered before any click, because the click ends the box.
                // Removing "&" works on a copy of the text and drops the shortcut marker a
                // platform style may add.
                for (QAbstractButton* button : box->buttons()) buttons << button->text().remove('&');
                for (QAbstractButton* button : box->buttons())
                    if (button->text().remove('&') == answer) return button->click();
            });
            window.close();
            QVERIFY(ask.answered());
            QCOMPARE(ask.title(), QString("Close"));
            QCOMPARE(ask.text(), QString("2 points (1.1, 2.1) are not saved to close_NoRef.json."));
            QCOMPARE(buttons.size(), 3);
            QVERIFY(buttons.contains("Save As…") && buttons.contains("Close without them") &&
                    buttons.contains("Cancel"));
            QCOMPARE(window.isVisible(), answer == "Cancel");
            // Neither answer discards the point from memory; closing without it only gives up on
            // writing it.
            QVERIFY(window.review().session().store().page(1)->contains("2.1"));
        }
        // Later tests share the temporary folder and must not meet the blocked comment file.
        QDir(QDir(temp.path()).filePath("Review and Response")).removeRecursively();
    }

    void manual_window_shows_markdown() {
        {
            // The inner block closes the file, so its text is on disk before the window reads it.
            QFile file(manual_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("# Heading\n\n- *first* item\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
        }
        PDFViewer window;
        test::ModalDriver driver;
        QString shown;
        QSize size;
        // Text and size are copied out while the dialog still exists; after the trigger returns
        // there may be nothing left to ask.
        driver.when_modal([&](QWidget* dialog) {
            shown = dialog->findChild<QTextBrowser*>()->toPlainText();
            size = dialog->size();
            dialog->close();
        });
        menu_action(window, "&Help", "User Manual")->trigger();
        QVERIFY(driver.answered());
        QCOMPARE(driver.title(), QString("User Manual"));
        QCOMPARE(size, QSize(1000, 600));
        QVERIFY2(shown.startsWith("Heading\n"), qPrintable(shown));  // rendered, not the raw "# Heading"
        QVERIFY(shown.contains("first item"));
    }

    void manual_missing_or_unreadable() {
        PDFViewer window;
        test::ModalDriver driver;
        QString shown;
        driver.when_modal([&](QWidget* dialog) {
            shown = dialog->findChild<QTextBrowser*>()->toPlainText();
            dialog->close();
        });
        // The manual is absent at this point. That is reported in the dialog alone, so the log
        // must stay exactly as it was.
        const QString log_before = read_file(log_path);
        menu_action(window, "&Help", "User Manual")->trigger();
        QCOMPARE(shown, QString("Manual (manual_E.md) not found."));
        QCOMPARE(read_file(log_path), log_before);

        {
            QFile file(manual_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The bytes ff and fe never occur in valid UTF-8, so decoding this manual must fail.
            file.write("# Bad \xff\xfe bytes\n");
        }
        test::ModalDriver no_dialog;
        no_dialog.when_modal([](QWidget* dialog) { dialog->close(); }, 300);
        menu_action(window, "&Help", "User Manual")->trigger();
        QTest::qWait(400);
        QVERIFY(!no_dialog.answered());
        // Cuts off what the log held before, leaving only the records added by this test.
        const QString added = read_file(log_path).mid(log_before.size());
        QVERIFY2(added.startsWith("CRITICAL:root:Unhandled crash\n"), qPrintable(added));
        QVERIFY(added.contains("not valid UTF-8"));

        // Still usable: a second failure gives a second record.
        menu_action(window, "&Help", "User Manual")->trigger();
        // Counted from the same starting point as before, so the 2 covers the first failure and
        // this one.
        QCOMPARE(read_file(log_path).mid(log_before.size()).count("CRITICAL:root:Unhandled crash"), 2);
    }
};

// Creates the QApplication before the test object, so it already exists when the member
// initialisers run.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
