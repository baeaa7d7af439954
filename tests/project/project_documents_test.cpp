// Opening specification files from the setup dialog's list, with their comment files.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include "app/main_window.h"
#include "app/recent_files.h"
#include "base/debug_log.h"
#include "dialog_driving.h"
#include "modal_driver.h"
#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "project/project_setup_dialog.h"
#include "project_test_support.h"
#include "review/save_warning_bar.h"
#include "view/clickable_label.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// A comment file with one point on the first page whose response is response.
void write_comment_file(const QString& path, const QString& response) {
    // A failing QVERIFY in a helper returns from the helper alone; the calling test runs on with
    // the failure recorded.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // The response goes into the JSON text as it is, so callers must pass text without quotes or
    // backslashes. The point sits at the middle of the page, and the second page has an entry
    // without points.
    write_file(path,
               QString(R"({"0": {"1.1": {"internal": "i", "response": "%1", "norm_x": 0.5, "norm_y": 0.5}},)"
                       R"( "1": {}})")
                   .arg(response)
                   .toUtf8());
}

QString first_response(const PDFViewer& viewer) {
    const Json& store = viewer.review().session().store().json();
    if (!store.contains("0") || !store["0"].contains("1.1")) return QString();
    return QString::fromStdString(store["0"]["1.1"].value("response", std::string()));
}

// Clicks an entry as a user would, through the viewport, because visualItemRect gives viewport
// coordinates. Nothing scrolls here, so the entry must already be in view.
void click_entry(QListWidget* list, const QString& name) {
    const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchExactly);
    // Exactly one match is required: none would leave nothing to click, and a duplicate would make
    // the choice arbitrary.
    QVERIFY2(items.size() == 1, qPrintable(name));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.first()).center());
}

}  // namespace

class ProjectDocumentsTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

private slots:
    void initTestCase() {
        // Test mode moves the standard writable locations away from the user's own, so it is
        // switched on before any window is made.
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        // The log is opened once for the whole run, so a test that checks a record has to look
        // only at what was added since its own starting point.
        QVERIFY2(DebugLog::open(QDir(home_.path()).filePath("debug_log.txt"), &error), qPrintable(error));
    }

    // An entry opens with its comment file behind the open dialog, again on a second click; an
    // entry that cannot be opened (a damaged Word file) leaves the open document as it was.
    void list_entries_open_with_their_comment_files() {
        QTemporaryDir project;
        const QDir dir(project.path());
        write_pdf(project.path(), "spec.pdf", 2);
        write_file(dir.filePath("offer.docx"), QByteArray("PK\x03\x04 cut off in transfer"));
        write_file(dir.filePath("project_config.json"), R"({"Internal ref": "P-17"})");
        const QString comments = dir.filePath("Review and Response/spec_P-17.json");
        write_comment_file(comments, "first");

        PDFViewer viewer;
        viewer.show();
        QString label_after_open, label_after_failure, response_after_open, response_again, failure_record,
            failure_box;
        int dots_after_open = -1;
        bool open_after_click = false, same_document_after_failure = false;
        QVERIFY(start_project(viewer, project.path(), [&](ProjectSetupDialog* d) {
                    click_entry(d->spec_list, "spec.pdf");
                    open_after_click = d->isVisible() && QApplication::activeModalWidget() == d;
                    label_after_open = viewer.lbl_filename()->text();
                    response_after_open = first_response(viewer);
                    dots_after_open = viewer.page_column().canvas_at(0)
                                          ? int(viewer.page_column().canvas_at(0)->comments_on_page.size())
                                          : -1;

                    write_comment_file(comments, "second");
                    click_entry(d->spec_list, "spec.pdf");
                    response_again = first_response(viewer);

                    const pdf::Document* before = viewer.doc();
                    const QByteArray log_before = read_file(DebugLog::path());
                    // The conversion runs first: the box comes after its progress, maybe a dialog of
                    // its own.
                    QString box_said;
                    auto box = when_modal_of<QMessageBox>(
                        [&](QMessageBox* message) {
                            box_said = message->windowTitle() + ": " + message->text();
                            message->button(QMessageBox::Ok)->click();
                        },
                        120'000);
                    click_entry(d->spec_list, "offer.docx");
                    box->cancelled = !box->answered;
                    failure_box = box_said;
                    same_document_after_failure = viewer.doc() == before && d->isVisible();
                    failure_record = QString::fromUtf8(read_file(DebugLog::path()).mid(log_before.size()));
                    label_after_failure = viewer.lbl_filename()->text();
                    QTest::keyClick(d, Qt::Key_Escape);
                }).dialog_shown);
        QVERIFY(open_after_click);
        QCOMPARE(label_after_open, QString("Active file: spec.pdf"));
        QCOMPARE(response_after_open, QString("first"));
        QCOMPARE(dots_after_open, 1);
        QCOMPARE(response_again, QString("second"));
        QVERIFY(same_document_after_failure);
        const QString why =
            "Could not open \"offer.docx\":\nLibreOffice could not convert \"offer.docx\". The file may be "
            "damaged";
        QVERIFY2(failure_box.startsWith("Opening error: " + why), qPrintable(failure_box));
        QVERIFY2(failure_record.startsWith("ERROR:root:Opening a document failed: " + why),
                 qPrintable(failure_record));
        QCOMPARE(label_after_failure, QString("Active file: spec.pdf"));
        QCOMPARE(first_response(viewer), QString("second"));
    }

    // Until the dialog is accepted, the main window's project folder and record name the comment
    // file, also for a document from a folder picked inside the dialog; afterwards the new ones do.
    void comment_files_follow_the_accepted_project() {
        // Both folders hold a comment file for "spec", each under another reference, and the
        // second has no project record. The response alone thus tells which folder and reference
        // were used.
        QTemporaryDir first, second;
        write_file(QDir(first.path()).filePath("project_config.json"), R"({"Internal ref": "P-17"})");
        write_comment_file(QDir(first.path()).filePath("Review and Response/spec_P-17.json"), "from first");
        write_pdf(second.path(), "spec.pdf", 2);
        write_comment_file(QDir(second.path()).filePath("Review and Response/spec_Q 9.json"), "from second");

        PDFViewer viewer;
        viewer.show();
        QString response;
        QVERIFY(start_project(viewer, first.path(), [&](ProjectSetupDialog* d) {
                    // The answer is queued before the click: the folder dialog runs its own event
                    // loop inside click(), where the timer finds it. By the time click() returns,
                    // the flag is settled.
                    const auto picked = choose_folder(second.path());
                    d->btn_folder->click();
                    QVERIFY(picked->answered);
                    click_entry(d->spec_list, "spec.pdf");
                    response = first_response(viewer);
                    // The reference is typed after the document was opened, so at this moment the
                    // open document still belongs to the empty reference.
                    d->ref_number->setText("Q 9");
                    save_and_start(d);
                }).dialog_shown);
        // Opened with the dialog's folder and its empty reference: not the first project's file.
        QCOMPARE(response, QString());
        QCOMPARE(viewer.project_path(), second.path());
        // The space in "Q 9" is kept in the file name.
        QCOMPARE(viewer.get_save_directory_and_name(".json"),
                 QDir(second.path()).filePath("Review and Response/spec_Q 9.json"));
        // The accepted reference names a file that the points were not read from: they are now.
        QCOMPARE(first_response(viewer), QString("from second"));
    }

    // Day two: the project is not started, yet a document of a project folder opened from the
    // command line or "Recent files" shows its points, the project shows in the status bar, and
    // the next point goes into the same file after them.
    void a_document_opens_under_its_own_project_data() {
        // Both rows run the same checks, so the two ways of opening a document cannot drift apart.
        QTest::addColumn<bool>("from_recent_files");
        QTest::newRow("command line") << false;
        QTest::newRow("recent files") << true;
    }
    void a_document_opens_under_its_own_project() {
        QFETCH(bool, from_recent_files);
        QTemporaryDir project;
        const QDir dir(project.path());
        const QString spec = write_pdf(project.path(), "SPEC.pdf", 2);
        write_file(dir.filePath("project_config.json"),
                   R"({"Projectname": "Pumpstation Nord", "Internal ref": "TR-1"})");
        const QString comments = dir.filePath("Review and Response/SPEC_TR-1.json");
        QVERIFY(dir.mkpath("Review and Response"));
        // The numbers "1.1" and "1.2" are taken, so the point added further down has to become
        // "1.3".
        write_file(comments,
                   R"({"0": {"1.1": {"internal": "a", "response": "r", "norm_x": 0.2, "norm_y": 0.2},)"
                   R"( "1.2": {"internal": "b", "response": "", "norm_x": 0.6, "norm_y": 0.6}}, "1": {}})");

        PDFViewer viewer;
        viewer.show();
        if (from_recent_files) {
            remember_recent_file(spec);
            QMenu* recent = nullptr;
            // The menus are found by their shown texts, with the "&" of the shortcut, so renaming
            // either one makes the test fail at the check below.
            for (QAction* menu : viewer.menuBar()->actions())
                if (menu->text() == "&Acties")
                    for (QAction* action : menu->menu()->actions())
                        if (action->text() == "Recent files") recent = action->menu();
            QVERIFY(recent);
            // The menu is never popped up here, so the signal that precedes showing it is sent by
            // hand before its entries are read.
            emit recent->aboutToShow();
            // value(0) gives null for an empty menu, which the next check reports instead of
            // crashing.
            QAction* entry = recent->actions().value(0);
            QVERIFY(entry && entry->text().contains("SPEC.pdf"));
            entry->trigger();
        } else {
            QVERIFY(viewer.load_pdf(spec));
        }
        QVERIFY(viewer.doc());
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link, which gives one folder two spellings.
        QCOMPARE(QFileInfo(viewer.project_path()).canonicalFilePath(),
                 QFileInfo(project.path()).canonicalFilePath());
        QCOMPARE(viewer.lbl_project()->text(), QString("Project: Pumpstation Nord · TR-1"));
        QCOMPARE(viewer.page_column().canvas_at(0)->comments_on_page.size(), std::size_t(2));
        QVERIFY(!viewer.save_warning_bar()->isVisible());

        test::ModalDriver dialog;
        dialog.when_modal([](QWidget* modal) {
            // The text goes into the first text edit of the dialog, and the later check looks for
            // it anywhere in the file, whatever field it was saved under.
            modal->findChildren<QTextEdit*>().first()->setPlainText("next day");
            find_button(modal, "Save")->click();
        });
        ClickableLabel* canvas = viewer.page_column().canvas_at(0);
        // The click lands at 0.5, 0.1 of the canvas, away from the points at 0.2, 0.2 and 0.6,
        // 0.6, so that it asks for a new point rather than hitting an old one.
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(canvas->width() / 2, canvas->height() / 10));
        QVERIFY(dialog.answered());
        const QByteArray saved = read_file(comments);
        QVERIFY2(saved.contains("\"1.3\"") && saved.contains("next day") && saved.contains("\"1.1\""),
                 saved.constData());
        // One JSON file in the folder shows that the new point did not start a second file under
        // another name.
        QCOMPARE(QDir(dir.filePath("Review and Response")).entryList({"*.json"}),
                 QStringList{"SPEC_TR-1.json"});

        // The next "Start Project" in a new window proposes this project's folder.
        PDFViewer next;
        QString proposed;
        // The callback may hold references to local variables because it runs inside the click
        // below, before this function ends.
        auto question = when_modal_of<QFileDialog>([&](QFileDialog* folder_dialog) {
            proposed = folder_dialog->directory().absolutePath();
            // Rejecting the folder dialog leaves the new window without a project; only the
            // proposed folder matters.
            folder_dialog->reject();
        });
        find_button(&next, "Start Project")->click();
        QVERIFY(question->answered);
        QCOMPARE(QFileInfo(proposed).canonicalFilePath(), QFileInfo(project.path()).canonicalFilePath());
    }

    // A document in a folder whose record cannot be read opens outside that project, and a box says
    // why, naming the file and the place; the record is left as it is.
    void a_document_beside_an_unreadable_record_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("place");
        QTest::newRow("reference not a text")
            << QByteArray("{\n    \"Projectname\": \"Nord\",\n    \"Internal ref\": 17\n}")
            << "line 3, column 21: the value of \"Internal ref\" is not a text";
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf{\"Internal ref\": \"TR-1\"}")
                                         << "line 1, column 1: the file begins with a byte-order mark";
        QTest::newRow("trailing comma") << QByteArray("{\n    \"Internal ref\": \"TR-1\",\n}")
                                        << "line 3, column 1: a comma before the closing '}'";
    }
    void a_document_beside_an_unreadable_record() {
        QFETCH(QByteArray, config);
        QFETCH(QString, place);
        QTemporaryDir project;
        const QString spec = write_pdf(project.path(), "spec.pdf", 1);
        const QString path = QDir(project.path()).filePath("project_config.json");
        write_file(path, config);
        PDFViewer viewer;
        test::ModalDriver box;
        box.press(QMessageBox::Ok);
        // The load must succeed although the record is refused: a damaged record costs the
        // project, not the document.
        QVERIFY(viewer.load_pdf(spec));
        QVERIFY(box.answered());
        QCOMPARE(box.title(), QString("Project record"));
        QVERIFY2(box.text().contains(QDir::toNativeSeparators(path) + "\n" + place), qPrintable(box.text()));
        QVERIFY(viewer.project_path().isEmpty());
        // Comparing the bytes shows that the record was not repaired or rewritten on the way.
        QCOMPARE(read_file(path), config);
    }

    // Two projects with a document of the same name: one opened from the dialog's list after its
    // folder was chosen there reads and writes that folder's file only, also after the dialog is
    // rejected, while the window's project stays as it was.
    void the_dialog_list_opens_with_the_dialogs_folder() {
        // The folders match in document name and comment file name and differ only in the
        // response, so looking in the wrong folder shows up as "from A".
        QTemporaryDir a, b;
        for (const QTemporaryDir* project : {&a, &b}) {
            write_pdf(project->path(), "Spec.pdf", 2);
            // Neither folder has a project record, hence no reference, and the file name then
            // carries "NoRef" in its place.
            write_comment_file(QDir(project->path()).filePath("Review and Response/Spec_NoRef.json"),
                               project == &a ? "from A" : "from B");
        }
        const QString a_file = QDir(a.path()).filePath("Review and Response/Spec_NoRef.json");
        const QString b_file = QDir(b.path()).filePath("Review and Response/Spec_NoRef.json");
        // Taken before any window exists, so that every later write to this file would show in the
        // last comparison.
        const QByteArray a_before = read_file(a_file);

        PDFViewer viewer;
        viewer.show();
        QString response;
        QVERIFY(start_project(viewer, a.path(), [&](ProjectSetupDialog* d) {
                    const auto picked = choose_folder(b.path());
                    d->btn_folder->click();
                    QVERIFY(picked->answered);
                    click_entry(d->spec_list, "Spec.pdf");
                    response = first_response(viewer);
                    // After rejecting, the window's project is still the first folder while the
                    // open document comes from the second. The point added below must follow the
                    // document.
                    d->reject();
                }).dialog_shown);
        QCOMPARE(response, QString("from B"));
        QCOMPARE(viewer.project_path(), a.path());
        QCOMPARE(viewer.page_column().canvas_at(0)->comments_on_page.size(), std::size_t(1));

        test::ModalDriver dialog;
        dialog.when_modal([](QWidget* modal) {
            modal->findChildren<QTextEdit*>().first()->setPlainText("on B");
            find_button(modal, "Save")->click();
        });
        // The second page has no points, so this click cannot land on an existing one.
        QTest::mouseClick(viewer.page_column().canvas_at(1), Qt::LeftButton, {}, QPoint(30, 30));
        QVERIFY(dialog.answered());
        QVERIFY(read_file(b_file).contains("on B"));
        QCOMPARE(read_file(a_file), a_before);
    }
};

// The tests use widgets and need the full application object that this macro makes. The moc output
// is included below because the class is declared in a source file.
QTEST_MAIN(ProjectDocumentsTest)
#include "project_documents_test.moc"
