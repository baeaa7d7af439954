// "Recent files" in the first menu: the last documents opened, kept between runs.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "app/recent_files.h"
#include "base/debug_log.h"
#include "modal_driver.h"
#include "pdf_fixtures.h"

using namespace tallimar;

namespace {

QMenu* recent_menu(PDFViewer& window) {
    for (QAction* menu : window.menuBar()->actions()) {
        if (menu->text() != "&Acties") continue;
        for (QAction* action : menu->menu()->actions())
            if (action->text() == "Recent files") return action->menu();
    }
    return nullptr;
}

// The menu as the user sees it when it opens: each entry's text, "(grey)" when disabled.
QStringList shown_entries(QMenu* menu) {
    menu->popup(QPoint(0, 0));
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << (action->isSeparator() ? "---" : action->text() + (action->isEnabled() ? "" : " (grey)"));
    menu->hide();
    return entries;
}

QAction* entry_named(QMenu* menu, const QString& text) {
    menu->popup(QPoint(0, 0));
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

}  // namespace

class RecentFilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir temp;

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(temp.isValid());
        QVERIFY(DebugLog::open(temp.filePath("debug_log.txt"), nullptr));
    }

    void init() { clear_recent_files(); }

    void with_recent_file_data() {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("expected");
        const QStringList ten = {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/10"};
        QTest::newRow("first") << QStringList() << "/a" << QStringList{"/a"};
        QTest::newRow("newest first") << QStringList{"/a", "/b"} << "/c" << QStringList{"/c", "/a", "/b"};
        QTest::newRow("again moves to the top")
            << QStringList{"/a", "/b", "/c"} << "/c" << QStringList{"/c", "/a", "/b"};
        QTest::newRow("eleventh drops the oldest")
            << ten << "/new" << QStringList{"/new", "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9"};
        QTest::newRow("again in a full list keeps ten")
            << ten << "/10" << QStringList{"/10", "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9"};
    }

    void with_recent_file() {
        QFETCH(QStringList, list);
        QFETCH(QString, path);
        QFETCH(QStringList, expected);
        QCOMPARE(tallimar::with_recent_file(list, path), expected);
    }

    // Whatever opened them (here the command behind "Open PDF" with a path, as the project list and
    // the command line call it), newest first, missing ones greyed out; an entry opens its document.
    void menu_lists_opened_documents() {
        QDir(temp.path()).mkpath("docs");
        const QString folder = temp.filePath("docs");
        const QString a = test::write_pdf(folder, "a.pdf", 1);
        const QString b = test::write_pdf(folder, "b.pdf", 1);
        const QString c = test::write_pdf(folder, "c & d.pdf", 2);
        {
            PDFViewer window;
            window.show();
            QCOMPARE(shown_entries(recent_menu(window)),
                     QStringList({"No recent files (grey)", "---", "Clear list (grey)"}));
            for (const QString& path : {a, b, c, a}) QVERIFY(window.load_pdf(path));
        }
        QVERIFY(QFile::remove(b));

        // Kept between runs.
        PDFViewer window;
        window.show();
        QMenu* menu = recent_menu(window);
        // A "&" in a path is shown, not taken for the entry's key.
        const QString c_shown = QString(c).replace("&", "&&");
        QCOMPARE(shown_entries(menu),
                 QStringList({"&1 " + a, "&2 " + c_shown, "&3 " + b + " (grey)", "---", "Clear list"}));

        entry_named(menu, "&2 " + c_shown)->trigger();
        QCOMPARE(window.lbl_filename()->text(), QString("Active document: c & d.pdf"));
        QCOMPARE(window.page_column().page_list()->count(), 2);
        // Written once the window has been painted.
        QTRY_COMPARE(recent_files().first(), temp.filePath("docs/c & d.pdf"));

        entry_named(menu, "Clear list")->trigger();
        QVERIFY(recent_files().isEmpty());
        QCOMPARE(shown_entries(menu), QStringList({"No recent files (grey)", "---", "Clear list (grey)"}));
    }

    // A document that failed to open is not listed; the failure is the usual box.
    void failed_open_is_not_listed() {
        const QString damaged = test::write_damaged_pdf(temp.path(), "damaged.pdf");
        PDFViewer window;
        window.show();
        test::ModalDriver driver;
        driver.press(QMessageBox::Ok);
        QVERIFY(!window.load_pdf(damaged));
        QVERIFY(driver.answered());
        QCOMPARE(driver.title(), QString("Opening error"));
        QVERIFY(recent_files().isEmpty());
    }
};

QTEST_MAIN(RecentFilesTest)
#include "recent_files_test.moc"
