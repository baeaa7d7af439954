/*
 * Drives the window's report commands from end to end: the review report, the customer report and
 * the carry-over report, each as a PDF with a text file beside it. A test builds a document or
 * project in a temporary folder, arms helpers that will answer the coming dialogs, and only then
 * triggers the command, since the dialogs are modal and have to be answered while the command is
 * still running. Afterwards it checks what the boxes showed, what was printed, what was logged and
 * what lies on disk. All tests share one debug log and one fake xdg-open, found through PATH,
 * whose log shows which file was opened.
 */
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include <sys/stat.h>

#include "../project/dialog_driving.h"
#include "../project/stdout_capture.h"
#include "../review/review_test_support.h"
#include "app/main_window.h"
#include "base/debug_log.h"
#include "files/json_text.h"
#include "link_fixture.h"
#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "pdf_readback.h"
#include "stored_points.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// A4 height in PDF points: 29.7 cm / 2.54 * 72 is about 841.89.
constexpr double a4_height = 29.7 * 72 / 2.54;

const QString cyrillic = QString(
    "\u041f\u0440\u043e\u0432\u0435\u0440\u0438\u0442\u044c "
    "\u0434\u0430\u0432\u043b\u0435\u043d\u0438\u0435");

// QVERIFY in a helper returns from the helper only. The test is marked as failed but its body goes
// on, so later failures may merely follow from a file that was not written here.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The marker keeps a file that cannot be opened apart from an empty one, so comparing with
// expected bytes fails clearly and contains() checks on a missing file find nothing.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The baseline of the line with this text, in centimetres from the page's bottom edge; -1 when absent.
double baseline_cm(const PdfSummary& pdf, const QString& text) {
    // The origin is measured down from the top of the page, hence the subtraction: a baseline at y
    // = 56.7 points gives (841.89 - 56.7) * 2.54 / 72 = 27.7 cm. The text has to match the whole
    // line, and the first match wins when a text occurs more than once.
    for (const auto& line : pdf.lines)
        if (line.text == text) return (a4_height - line.origin.y()) * 2.54 / 72;
    // Negative, so that an absent line can neither come within tolerance of a real height nor pass
    // a "> 0" check.
    return -1;
}

// What the program printed, without the test framework's own messages on the same stream.
QString status_lines(const QString& captured) {
    // Output ending in a newline leaves an empty last element, and join puts that newline back.
    // Expected strings therefore end in "\n", and splitting two printed lines gives three
    // elements.
    QStringList lines = captured.split('\n');
    lines.removeIf([](const QString& line) { return line.startsWith("QWARN") || line.startsWith("QDEBUG"); });
    return lines.join('\n');
}

// Filled in while the box is open, because the box may be gone once the command returns. It must
// outlive the answer that writes to it, so tests declare it before arming.
struct BoxSeen {
    QString title, text, informative;
    QStringList buttons;  // "text:role" in the order they were added
};

// Answers the next message box by clicking the button with this text, noting what it showed.
std::shared_ptr<ModalAnswer> click_in_box(const QString& button_text, BoxSeen* seen) {
    // Everything is noted before the click, since the click ends the box. The handler runs inside
    // the box's own event loop, so this has to be armed before the command that shows the box; the
    // caller then checks answered to learn whether a box came at all.
    return when_modal_of<QMessageBox>([button_text, seen](QMessageBox* box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->informative = box->informativeText();
        for (QAbstractButton* button : box->buttons())
            seen->buttons << QStringLiteral("%1:%2").arg(button->text()).arg(int(box->buttonRole(button)));
        for (QAbstractButton* button : box->buttons())
            if (button->text() == button_text) return button->click();
        // Without a button of that text the box is closed anyway, so that the command under test
        // can return and the test fails on its checks instead of hanging.
        box->close();
    });
}

// Answers the next message box as click_in_box does, first confirming the file dialog's question
// whether to replace an existing file when that comes first.
std::shared_ptr<ModalAnswer> click_after_replacing(const QString& button_text, BoxSeen* seen,
                                                   std::shared_ptr<ModalAnswer>* after) {
    // The pointers are captured by value and written when the box appears, so seen and after have
    // to live until then. A box with both Yes and No is taken for the question about replacing;
    // any other is already the box the test is after.
    return when_modal_of<QMessageBox>([=](QMessageBox* box) {
        if (box->button(QMessageBox::Yes) && box->button(QMessageBox::No)) {
            *after = click_in_box(button_text, seen);
            // The next answer is armed just before this click, as Yes lets the command go on and
            // the following box can open before click() returns.
            return box->button(QMessageBox::Yes)->click();
        }
        *after = nullptr;
        // No question came, so this is the awaited box itself. Only title and text are noted on
        // this path; informative and buttons stay empty.
        seen->title = box->windowTitle();
        seen->text = box->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == button_text) return button->click();
        box->close();
    });
}

// Every file under folder with its content: what a refused command must leave as it was.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    // Keyed by path, so comparing two snapshots shows added, removed and changed entries alike.
    // Times and permissions are not part of it.
    QMap<QString, QByteArray> files;
    // Hidden and System entries are listed too, so a leftover temporary file or a dangling link
    // would show up as a difference. Links to folders are not descended into.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A folder has no bytes to compare and gets a marker; a link to a file is read through, so
        // a change to its target shows here as well.
        files[path] = it.fileInfo().isDir() ? QByteArray("<folder>") : read(path);
    }
    return files;
}

// Accepts the next file dialog with path, or with its proposal when path is empty.
std::shared_ptr<ModalAnswer> save_as(const QString& path, QString* title, QString* proposed) {
    // Title and proposal are stored before another path is selected, so proposed holds what the
    // program suggested and not what the test chose. Both pointers must stay valid until the
    // dialog has opened.
    return when_modal_of<QFileDialog>([=](QFileDialog* dialog) {
        *title = dialog->windowTitle();
        *proposed = dialog->selectedFiles().value(0);
        if (!path.isEmpty()) dialog->selectFile(path);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        // The direct connection runs it at once, including a possible question about replacing a
        // file, which needs its own answer armed beforehand.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

}  // namespace

// Test cases for the report commands, run in one process. HOME, PATH and the debug log are set up
// once in initTestCase and shared, while the opener's files are removed before each test function
// and data row. Tests therefore look only at log text added since their own start, and one that
// changes an environment variable has to put it back.
class ReportCommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    // Holds the fake xdg-open and the files it writes. Being first in PATH, it is what the window
    // finds when it opens a report.
    QTemporaryDir bin;
    // Read when the object is constructed, before initTestCase changes PATH, so it is the value to
    // return to.
    QByteArray saved_path = qgetenv("PATH");

    // A document with a Latin point on page 1 and a Cyrillic remark on page 2.
    void open_document(PDFViewer& viewer, const QString& folder) {
        // Two pages, which makes store keys "0" and "1" real pages. Keys count from 0 while
        // reports count from 1: the remark stored under "1" appears below PAGE 2.
        const QString path =
            write_pdf(folder, "Pump Spec.pdf", {FixturePage(595, 842), FixturePage(595, 842, 90)});
        QVERIFY(viewer.load_pdf(path));
        Json store = Json::object();
        store["0"]["1.1"] = {
            {"internal", "Check flange"}, {"response", "Accepted."}, {"norm_x", 0.5}, {"norm_y", 0.25}};
        store["1"]["2.1"] = {
            {"internal", cyrillic.toStdString()}, {"response", ""}, {"norm_x", 0.2}, {"norm_y", 0.8}};
        // Replaces the whole store of the session, so a test starts with exactly points 1.1 and
        // 2.1. The store belongs to the loaded document, hence loading comes first.
        viewer.review().session().replace_store(CommentStore(store));
        {
            ProjectInfo info = viewer.project_info();
            // The reference becomes part of the report names: "Pump Spec.pdf" with P-17 gives
            // "Pump Spec_P-17".
            info.set_field("Internal ref", "P-17");
            viewer.set_project(viewer.project_path(), info);
        }
        {
            ProjectInfo info = viewer.project_info();
            info.set_field("Projectname", "Pump / Line 2");
            viewer.set_project(viewer.project_path(), info);
        }
    }

    QString opener_log() const { return bin.filePath("opener.log"); }
    QString opener_ended() const { return bin.filePath("opener.ended"); }
    // Takes the bytes added after an earlier log_size(), so a test can demand that its own message
    // is the first one. This works because the log is shared and grows; the size has to be read
    // before the command runs.
    QByteArray log_since(qint64 size) const { return read(DebugLog::path()).mid(size); }
    qint64 log_size() const { return QFileInfo(DebugLog::path()).size(); }

private slots:
    void initTestCase() {
        // Comes before any viewer is made, so that settings and the log land in the temporary home
        // and not with the person running the tests.
        qputenv("HOME", home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        QVERIFY2(DebugLog::open(QDir(home.path()).filePath("debug_log.txt"), &error), qPrintable(error));
        // A stand-in for the desktop's opener: it records its arguments (renamed into place, so that
        // the test never reads half a file), then stays for OPENER_SECONDS as a viewer would, then
        // notes the file it opened as ended (an opener of an earlier test may still end late).
        const QString opener = bin.filePath("xdg-open");
        const QByteArray log = opener_log().toUtf8();
        // The log's first line is the argument count and each argument follows on its own line, so
        // opening /tmp/x/r.pdf gives "1\n/tmp/x/r.pdf\n". A path that had been split at its spaces
        // would show a higher count. The log is written before the sleep and the ended note after
        // it, which lets a test tell a started opener from a finished one.
        write(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + log + ".part\"\nmv \"" + log +
                          ".part\" \"" + log +
                          "\"\nsleep \"${OPENER_SECONDS:-0}\"\nprintf '%s\\n' \"$1\" >> \"" +
                          opener_ended().toUtf8() + "\"\n");
        // A newly written file is not executable, and without this the search through PATH would
        // pass over it.
        QFile::setPermissions(opener, QFile::permissions(opener) | QFile::ExeOwner);
        // The fake comes first so that it wins over a real xdg-open. The old PATH stays behind it
        // because the script itself needs mv and sleep.
        qputenv("PATH", bin.path().toUtf8() + ":" + saved_path);
    }
    void cleanupTestCase() { qputenv("PATH", saved_path); }
    // Runs before every test function and every data row. Without it a log left by the previous
    // row could satisfy the next check before the new opener has even started.
    void init() {
        QFile::remove(opener_log());
        QFile::remove(opener_ended());
    }

    void export_pdf_writes_both_reports() {
        QTemporaryDir dir;
        PDFViewer viewer;
        open_document(viewer, dir.path());
        QString title, proposed;
        BoxSeen done;
        // Capturing starts after the document is open, so nothing printed during loading can end
        // up in the comparison.
        StdoutCapture out;
        auto file_answer = save_as(QString(), &title, &proposed);
        auto box_answer = click_in_box("Close", &done);
        // Returns only when both dialogs have been answered, so everything below looks at a
        // finished export.
        find_button(&viewer, "Export PDF")->click();
        const QString printed = status_lines(out.text());
        QVERIFY(file_answer->answered && box_answer->answered);

        const QString review = QDir(dir.path()).filePath("Review and Response");
        const QString pdf_path = QDir(review).filePath("Pump Spec_P-17.pdf");
        const QString txt_path = QDir(review).filePath("Pump Spec_P-17.txt");
        QCOMPARE(title, QString("Save Report "));
        // save_as got an empty path and accepted the proposal, so this checks the suggested name
        // and the written files check that it was used.
        QCOMPARE(proposed, pdf_path);
        QCOMPARE(printed,
                 "Repport saved as " + pdf_path + "\nText report automatically saved as " + txt_path + "\n");
        QCOMPARE(done.title, QString("Report Generated"));
        QCOMPARE(done.text, QString("The report has been successfully created:\n\nPDF: Pump Spec_P-17.pdf\n"
                                    "TXT: Pump Spec_P-17.txt"));

        const QByteArray text = read(txt_path);
        QVERIFY(text.startsWith("TECHNICAL SPECIFICATION REVIEW REPORT\n"));
        // Both page heading and remark are matched together: this proves that the point stands
        // under its own page and that Cyrillic reaches the text file as UTF-8.
        QVERIFY(text.contains("\n>>> PAGE 2 <<<\n\nPoint 2.1:\n  [Internal Remarks]\n    " +
                              cyrillic.toUtf8() + "\n"));

        const PdfSummary pdf = read_pdf(pdf_path);
        QCOMPARE(pdf.title, QString("Review: Pump Spec.pdf"));
        // Heights are in centimetres from the bottom of an A4 page, so they fall as the report
        // goes down. In this report "Date: " is a line of its own in the readback, whatever the
        // day.
        const QList<QPair<QString, double>> expected = {{"Review: Pump Spec.pdf", 27.7},
                                                        {"Projectname: Pump / Line 2", 26.7},
                                                        {"Date: ", 24.9},
                                                        {"Comments:", 23.3},
                                                        {"Point 1.1:", 22.3},
                                                        {"Check flange", 21.4},
                                                        {cyrillic, 18.6},
                                                        {"Project Specifications:", 17.5}};
        // A tolerance of 0.01 cm absorbs rounding in the conversion but not a shifted line; an
        // absent line gives -1 and fails as well.
        for (const auto& [string, y] : expected)
            QVERIFY2(qAbs(baseline_cm(pdf, string) - y) < 0.01, qPrintable(string));
        // Works in both directions: the standard Helvetica faces must not be embedded, and every
        // other font must be. The Cyrillic text depends on the latter, as a reader cannot be
        // expected to have that font.
        for (const FontObject& font : pdf.fonts)
            QCOMPARE(font.embedded, !font.base_font.startsWith("Helvetica"));
    }

    void export_pdf_without_document_only_prints() {
        PDFViewer viewer;
        BoxSeen seen;
        StdoutCapture out;
        // Watches for any modal widget, not just a message box, so a file dialog would be caught
        // too. Closing it keeps an unexpected dialog from hanging the test.
        auto answer = when_modal_of<QWidget>([](QWidget* w) { w->close(); }, 300);
        viewer.export_pdf_dialog();
        // Longer than the 300 given to the watcher, so it has run its full time before answered is
        // checked.
        QTest::qWait(350);
        QCOMPARE(status_lines(out.text()), QString("No PDF opened to create a report.\n"));
        QVERIFY(!answer->answered);
    }

    void export_pdf_cancelled_writes_nothing() {
        QTemporaryDir dir;
        PDFViewer viewer;
        open_document(viewer, dir.path());
        auto answer = when_modal_of<QFileDialog>([](QFileDialog* d) { d->reject(); });
        viewer.export_pdf_dialog();
        QVERIFY(answer->answered);
        // Opening a document already makes this folder, so the test is that it is empty, not that
        // it is absent.
        QVERIFY(QDir(dir.filePath("Review and Response")).isEmpty());
    }

    // The buttons with and without a text report, and what each one opens: the opener gets the path
    // as its one argument.
    void completion_dialog_data() {
        QTest::addColumn<QString>("txt");
        QTest::addColumn<QString>("click");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("opened");
        // Roles are compared as numbers in the "text:role" form of BoxSeen. A wrong role would
        // matter because Escape and closing the box depend on which button rejects.
        const QString accept = QString::number(QMessageBox::AcceptRole);
        const QString reject = QString::number(QMessageBox::RejectRole);
        const QStringList three{"Open PDF:" + accept, "Open TXT:" + accept, "Close:" + reject};
        QTest::newRow("open pdf") << "r.txt"
                                  << "Open PDF" << three << "r.pdf";
        QTest::newRow("open txt") << "r.txt"
                                  << "Open TXT" << three << "r.txt";
        QTest::newRow("close") << "r.txt"
                               << "Close" << three << "";
        // An empty text path removes the button and the TXT line together, leaving two buttons.
        QTest::newRow("no text report")
            << ""
            << "Open PDF" << QStringList{"Open PDF:" + accept, "Close:" + reject} << "r.pdf";
    }
    void completion_dialog() {
        QFETCH(QString, txt);
        QFETCH(QString, click);
        QFETCH(QStringList, buttons);
        QFETCH(QString, opened);
        QTemporaryDir dir;
        const QString pdf_path = dir.filePath("r.pdf");
        // A null path stands for "no text report". Neither file is created here, so the buttons
        // follow from the paths passed in and not from what is on disk.
        const QString txt_path = txt.isEmpty() ? QString() : dir.filePath(txt);
        PDFViewer viewer;
        BoxSeen seen;
        auto answer = click_in_box(click, &seen);
        viewer.show_report_success_dialog(pdf_path, txt_path);
        QVERIFY(answer->answered);
        QCOMPARE(seen.buttons, buttons);
        QCOMPARE(seen.informative, QString("Which file do you want to open and view?"));
        QCOMPARE(seen.text, QString("The report has been successfully created:\n\nPDF: r.pdf") +
                                (txt.isEmpty() ? QString() : "\nTXT: " + txt));
        if (opened.isEmpty()) {
            // That nothing was opened can only be shown by waiting a while, since the opener runs
            // as a separate process and would write its log after the dialog has closed.
            QTest::qWait(300);
            QVERIFY(!QFile::exists(opener_log()));
        } else {
            // Polls, because the dialog returns before the opener has written. Until the log is
            // there read() gives "<missing>", which simply counts as not yet equal.
            QTRY_COMPARE(QString::fromUtf8(read(opener_log())), "1\n" + dir.filePath(opened) + "\n");
        }
    }

    // The window goes on while the opener (and the viewer it starts) runs: the command returns long
    // before a slow opener ends, and the opener still gets the absolute path as its one argument.
    void opening_never_waits_for_the_opener() {
        QTemporaryDir dir;
        PDFViewer viewer;
        open_document(viewer, dir.path());
        const QString chosen = QDir(dir.path()).filePath("report.pdf");
        constexpr int opener_seconds = 10;
        // The script takes this from the environment it inherits, so it has to be set before the
        // click that starts it.
        qputenv("OPENER_SECONDS", QByteArray::number(opener_seconds));
        QString title, proposed;
        BoxSeen done;
        auto file_answer = save_as(chosen, &title, &proposed);
        auto box_answer = click_in_box("Open TXT", &done);
        QElapsedTimer timer;
        timer.start();
        find_button(&viewer, "Export PDF")->click();
        const qint64 elapsed = timer.elapsed();
        // The opener already running has its own copy of the environment and keeps sleeping;
        // removing the variable here only spares openers of later tests the delay.
        qunsetenv("OPENER_SECONDS");
        QVERIFY(file_answer->answered && box_answer->answered);
        // Half the opener's time, 5000 ms, is the limit: far above what an export needs, yet out
        // of reach for a command that waited the full 10 seconds.
        QVERIFY2(elapsed < opener_seconds * 1000 / 2, qPrintable(QString::number(elapsed)));
        QTRY_COMPARE(QString::fromUtf8(read(opener_log())), "1\n" + dir.filePath("report.txt") + "\n");
        // The log above shows that the opener started, and this shows that it has not finished.
        // The path is looked for, not the file's existence, since an opener from another test may
        // add its own line meanwhile.
        QVERIFY(!read(opener_ended()).contains(QFile::encodeName(dir.filePath("report.txt"))));
    }

    void opener_that_cannot_start_shows_opening_error() {
        QTemporaryDir empty;
        // An empty folder as the whole PATH means that no xdg-open can be found, neither the fake
        // nor a real one.
        qputenv("PATH", empty.path().toUtf8());
        PDFViewer viewer;
        BoxSeen error;
        std::shared_ptr<ModalAnswer> second;
        auto first = when_modal_of<QMessageBox>([&](QMessageBox* box) {
            // Armed from inside the first box, before its button is clicked: armed outside, it
            // would have competed with the first answer for the same completion box.
            second = click_in_box("OK", &error);
            for (QAbstractButton* button : box->buttons())
                if (button->text() == "Open PDF") button->click();
        });
        viewer.show_report_success_dialog(empty.filePath("r.pdf"));
        // Stays null when the first box never came, so it is checked before it is dereferenced
        // below.
        QVERIFY(second);
        qputenv("PATH", bin.path().toUtf8() + ":" + saved_path);
        QVERIFY(first->answered && second->answered);
        QCOMPARE(error.title, QString("Opening error"));
        QVERIFY(error.text.startsWith("Could not open the file: "));
        // Something has to follow the fixed words: a message without a reason would pass
        // startsWith alone.
        QVERIFY(error.text.size() > QString("Could not open the file: ").size());
    }

    // A document from outside the project folder, opened while the project is open, even one named
    // like a document of the project: its points go beside it, the project's review folder is left
    // as it was, and the project's customer report holds only the project's own responses.
    void a_document_outside_the_project_stays_out_of_its_review_folder_and_report() {
        QTemporaryDir dir;
        const QDir root(dir.path());
        QVERIFY(root.mkpath("project/Review and Response") && root.mkpath("elsewhere"));
        const QDir project(root.filePath("project"));
        write_pdf(project.path(), "Spec A.pdf", 1);
        // Same page and same document name as the outside file will have, so both lead to "Spec
        // A_NoRef.json" and only the folder tells them apart. A lookup by name alone would mix
        // them up.
        Json comments = {{"0", {{"1.1", {{"internal", "x"}, {"response", "The project's own response"}}}}}};
        const QString own_file = project.filePath("Review and Response/Spec A_NoRef.json");
        write(own_file, QByteArray::fromStdString(write_json_text(comments, JsonEscaping::KeepNonAscii)));
        const QString outside = write_pdf(root.filePath("elsewhere"), "Spec A.pdf", 1);

        PDFViewer viewer;
        // isVisible() is true for a child only when its window is shown, so without this the label
        // check below would fail whatever the label's state.
        viewer.show();
        ProjectInfo info = viewer.project_info();
        info.set_field("Projectname", "Pump Line");
        viewer.set_project(project.path(), info);
        QVERIFY(viewer.load_pdf(outside));
        QCOMPARE(viewer.lbl_outside_project()->text(),
                 QString("Not part of the project Pump Line: its points are kept beside it"));
        QVERIFY(viewer.lbl_outside_project()->isVisible());
        // Read after the outside document was loaded and before the point is placed, so the
        // comparison below covers the saving of that point.
        const QByteArray own_before = read(own_file);
        place_point(viewer, 0, {50, 50}, "outside remark", "Response of the outside document");

        QCOMPARE(read(own_file), own_before);
        // Checks the whole listing, as a file under a different name would not show in the
        // comparison of Spec A_NoRef.json.
        QCOMPARE(QDir(project.filePath("Review and Response")).entryList(QDir::Files),
                 QStringList{"Spec A_NoRef.json"});
        QVERIFY(read(root.filePath("elsewhere/Review and Response/Spec A_NoRef.json"))
                    .contains("Response of the outside document"));

        BoxSeen done;
        auto answer = click_in_box("Close", &done);
        find_button(&viewer, "Generate Customer Report")->click();
        QVERIFY(answer->answered);
        const QByteArray report =
            read(project.filePath("Review and Response/Response_to_Specifications_Pump Line.txt"));
        QVERIFY2(report.contains("The project's own response"), report.constData());
        // One word covers both texts of the placed point, "outside remark" and "Response of the
        // outside document".
        QVERIFY2(!report.contains("outside"), report.constData());

        // Opened from the project, the document of that name is the project's again.
        QVERIFY(viewer.load_pdf(project.filePath("Spec A.pdf")));
        QVERIFY(!viewer.lbl_outside_project()->isVisible());
        // With no reference set the name ends in _NoRef, and it has to lead back to the project's
        // own file now that the document was opened from inside.
        QCOMPARE(QFileInfo(viewer.get_save_directory_and_name(".json")).absoluteFilePath(), own_file);
    }

    void customer_report_from_the_project_folder() {
        QTemporaryDir dir;
        const QDir project(dir.path());
        QVERIFY(project.mkdir("Review and Response"));
        // Only a stub: the customer report is made from the folder's file names and comment files,
        // and does not need a readable PDF.
        write(project.filePath("Spec A.pdf"), "%PDF");
        // Outer spaces, a Windows line break and an indented second line in one value. The report
        // has to give "  First\n  second": trimmed, split at the break, each line indented by two
        // spaces.
        Json comments = {{"0", {{"1.1", {{"internal", "x"}, {"response", " First\r\n  second "}}}}}};
        write(project.filePath("Review and Response/Spec A_NoRef.json"),
              QByteArray::fromStdString(write_json_text(comments, JsonEscaping::KeepNonAscii)));
        PDFViewer viewer;
        viewer.set_project(dir.path(), viewer.project_info());
        {
            ProjectInfo info = viewer.project_info();
            info.set_field("Projectname", "Pump / Line 2");
            viewer.set_project(viewer.project_path(), info);
        }
        BoxSeen done;
        StdoutCapture out;
        auto answer = click_in_box("Close", &done);
        find_button(&viewer, "Generate Customer Report")->click();
        const QString printed = status_lines(out.text());
        QVERIFY(answer->answered);

        const QString stem = project.filePath("Review and Response/Response_to_Specifications_Pump  Line 2");
        // Only the text report is announced on standard output; text_report_not_written relies on
        // this when it picks the line to look at.
        QCOMPARE(printed, "Customer text report automatically saved as " + stem + ".txt\n");
        QCOMPARE(done.text, QString("The report has been successfully created:\n\n"
                                    "PDF: Response_to_Specifications_Pump  Line 2.pdf\n"
                                    "TXT: Response_to_Specifications_Pump  Line 2.txt"));
        QCOMPARE(read(stem + ".txt"), QByteArray("RESPONSE TO SPECIFICATIONS: Pump / Line 2\n"
                                                 "========================================\n\n"
                                                 "Document: Spec A.pdf\n"
                                                 "----------------------------------------\n"
                                                 "Punt 1.1:\n  First\n  second\n\n\n"));
        const PdfSummary pdf = read_pdf(stem + ".pdf");
        // The document title has its own capitalisation, unlike the upper-case heading of the text
        // file, so the two are compared separately.
        QCOMPARE(pdf.title, QString("Response to Specifications: Pump / Line 2"));
        const QList<QPair<QString, double>> expected = {{"Response to Specifications: Pump / Line 2", 27.7},
                                                        {"Document: Spec A.pdf", 26.2},
                                                        {"Punt 1.1:", 25.2},
                                                        {"First", 24.7},
                                                        {"second", 24.3}};
        for (const auto& [string, y] : expected)
            QVERIFY2(qAbs(baseline_cm(pdf, string) - y) < 0.01, qPrintable(string));
    }

    // "Carry-over report" in the window's menu: a PDF proposed beside the review report under the
    // naming rule, the text report beside the PDF, both named in the completion dialog.
    void carry_over_report_beside_the_review_report() {
        QTemporaryDir dir;
        PDFViewer viewer;
        open_document(viewer, dir.path());
        // Makes a point with the extra previous_* and carry_state fields. Points 1.1 and 2.1 from
        // open_document lack them and must therefore stay out of the report.
        const auto carried = [](const char* previous_id, const char* state, const char* previous_text) {
            return Json{{"internal", "i"},
                        {"response", "r"},
                        {"norm_x", 0.4},
                        {"norm_y", 0.4},
                        {"previous_id", previous_id},
                        {"previous_document", "Pump Spec Rev A.pdf"},
                        {"carry_state", state},
                        {"previous_text", previous_text}};
        };
        change_stored_points(viewer.review().session(), [&](Json& store) {
            // Placed on the first page although its old id, 2.10, is the higher one, so page order
            // and order of old ids disagree and the report shows which is used.
            store["0"]["1.2"] = carried("2.10", "not found", cyrillic.toUtf8().constData());
            store["1"]["2.2"] = carried("2.9", "carried", "Flanges to EN 1092-1.");
        });
        QAction* entry = nullptr;
        // The menu is found by its text with the ampersand that marks the shortcut letter, and the
        // entry by its visible text. Renaming either leaves entry null and stops the test at the
        // check below.
        for (QAction* menu : viewer.menuBar()->actions())
            if (menu->text() == "&Acties")
                for (QAction* action : menu->menu()->actions())
                    if (action->text() == "Carry-over report") entry = action;
        QVERIFY(entry);

        QString title, proposed;
        BoxSeen done;
        StdoutCapture out;
        auto file_answer = save_as(QString(), &title, &proposed);
        auto box_answer = click_in_box("Close", &done);
        // Triggering the action runs the whole command, dialogs included, before it returns, just
        // like a button click.
        entry->trigger();
        const QString printed = status_lines(out.text());
        QVERIFY(file_answer->answered && box_answer->answered);

        const QString review = QDir(dir.path()).filePath("Review and Response");
        const QString pdf_path = QDir(review).filePath("Pump Spec_P-17_carry-over.pdf");
        const QString txt_path = QDir(review).filePath("Pump Spec_P-17_carry-over.txt");
        QCOMPARE(title, QString("Save carry-over report"));
        QCOMPARE(proposed, pdf_path);
        QCOMPARE(printed, "Carry-over report saved as " + pdf_path + "\nCarry-over text report saved as " +
                              txt_path + "\n");
        QCOMPARE(done.title, QString("Report Generated"));
        QCOMPARE(done.text,
                 QString("The report has been successfully created:\n\n"
                         "PDF: Pump Spec_P-17_carry-over.pdf\nTXT: Pump Spec_P-17_carry-over.txt"));

        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QStringList lines = QString::fromUtf8(read(txt_path)).split('\n');
        // 2.9 comes before 2.10, so ids are ordered by their numbers; as plain text "2.10" would
        // be first, because '1' sorts before '9'. The old text is given only for the point that
        // was not found, where the reader has nothing else to go by. The empty last element stands
        // for the final newline.
        QCOMPARE(lines, QStringList({"Carry-over report", "=================",
                                     "Previous revision: Pump Spec Rev A.pdf", "New revision: Pump Spec.pdf",
                                     "Date: " + today, "", "Previous point: 2.9", "  New point: 2.2",
                                     "  State: carried", "", "Previous point: 2.10", "  New point: not found",
                                     "  State: not found", "  Previous text: " + cyrillic, ""}));

        const PdfSummary pdf = read_pdf(pdf_path);
        QCOMPARE(pdf.title, QString("Carry-over report: Pump Spec.pdf"));
        // Here the date is part of the same line as its label, unlike in the review report, so
        // today's date belongs in the expected text.
        const QList<QPair<QString, double>> expected = {
            {"Carry-over report", 27.7},    {"Previous revision: Pump Spec Rev A.pdf", 26.7},
            {"Date: " + today, 25.5},       {"Previous point: 2.9", 23.9},
            {"Previous point: 2.10", 22.1}, {"Previous text: " + cyrillic, 20.8}};
        for (const auto& [string, y] : expected)
            QVERIFY2(qAbs(baseline_cm(pdf, string) - y) < 0.01, qPrintable(string));
    }

    // As the review report: without a document a line is printed and nothing is asked; a PDF that
    // cannot be written is shown and logged, and nothing follows.
    void carry_over_report_without_document_only_prints() {
        PDFViewer viewer;
        StdoutCapture out;
        auto answer = when_modal_of<QWidget>([](QWidget* w) { w->close(); }, 300);
        viewer.export_carry_over_report();
        QTest::qWait(350);
        QCOMPARE(status_lines(out.text()), QString("No PDF opened to create a report.\n"));
        QVERIFY(!answer->answered);
    }

    void carry_over_report_failure_is_shown() {
        QTemporaryDir dir;
        PDFViewer viewer;
        open_document(viewer, dir.path());
        write(dir.filePath("plain"), "x");
        // "plain" is an ordinary file, so no path below it can be created. That fails for every
        // user, whereas a folder without write permission would not stop root.
        const QString chosen = dir.filePath("plain/r.pdf");
        const qint64 log_before = log_size();
        QString title, proposed;
        BoxSeen error;
        StdoutCapture out;
        auto file_answer = save_as(chosen, &title, &proposed);
        auto box_answer = click_in_box("OK", &error);
        // Looks for a second box after the error. It has to stay unanswered: a completion box here
        // would announce a report that does not exist.
        auto completion = when_modal_of<QMessageBox>([](QMessageBox* box) { box->close(); }, 1000);
        viewer.export_carry_over_report();
        // Outlasts the 1000 given to the watcher for the second box, so "not answered" really
        // means that none came.
        QTest::qWait(1100);
        QVERIFY(file_answer->answered && box_answer->answered);
        QVERIFY(!completion->answered);
        QCOMPARE(error.title, QString("Report error"));
        QVERIFY2(
            error.text.startsWith("Could not create the carry-over report:\n") && error.text.contains(chosen),
            qPrintable(error.text));
        QCOMPARE(status_lines(out.text()), QString());
        QVERIFY(!QFile::exists(dir.filePath("plain/r.txt")));
        // Text added since log_before has to begin with this message, so a different entry logged
        // first would fail the test.
        QVERIFY(log_since(log_before).startsWith("ERROR:root:Could not create the carry-over report: "));
    }

    // A text report that cannot be written is reported on standard output; nothing else stops.
    void text_report_errors_are_printed() {
        QTemporaryDir dir;
        PDFViewer viewer;
        open_document(viewer, dir.path());
        // The customer report works on a project, so one is set even though the document itself is
        // already open.
        viewer.set_project(dir.path(), viewer.project_info());
        StdoutCapture out;
        viewer.generate_txt_report(dir.filePath("missing/r.txt"));
        viewer.generate_customer_txt_report(dir.filePath("missing/c.txt"));
        const QStringList lines = status_lines(out.text()).split('\n');
        // Two messages, each ending in a newline, split into three elements with the last one
        // empty. Anything else on standard output would raise the number.
        QCOMPARE(lines.size(), 3);
        // The prefix is 22 characters long, so a size above 24 asks for a reason of at least
        // three. The customer line works likewise with 31 and 33.
        QVERIFY(lines[0].startsWith("TXT Generation Error: ") && lines[0].size() > 24);
        QVERIFY(lines[1].startsWith("Customer TXT Generation Error: ") && lines[1].size() > 33);
    }

    void customer_report_without_project_does_nothing() {
        QTemporaryDir dir;
        PDFViewer viewer;
        // A document is open but no project is set, which shows that the open document does not
        // count as a project here.
        open_document(viewer, dir.path());
        // Opening made the document's review folder; the report must not make it again.
        QVERIFY(QDir(dir.filePath("Review and Response")).removeRecursively());
        StdoutCapture out;
        auto answer = when_modal_of<QWidget>([](QWidget* w) { w->close(); }, 300);
        find_button(&viewer, "Generate Customer Report")->click();
        QTest::qWait(350);
        QVERIFY(!answer->answered);
        QCOMPARE(status_lines(out.text()), QString());
        // Checks that the command gives up before it prepares its output folder, not just before
        // it writes a file.
        QVERIFY(!QDir(dir.filePath("Review and Response")).exists());
    }

    // A PDF that cannot be written is shown in the window and logged; nothing else follows.
    void review_report_failure_is_shown() {
        QTemporaryDir dir;
        PDFViewer viewer;
        open_document(viewer, dir.path());
        write(dir.filePath("plain"), "x");
        const QString chosen = dir.filePath("plain/r.pdf");
        const qint64 log_before = log_size();
        QString title, proposed;
        BoxSeen error;
        StdoutCapture out;
        auto file_answer = save_as(chosen, &title, &proposed);
        auto box_answer = click_in_box("OK", &error);
        auto completion = when_modal_of<QMessageBox>([](QMessageBox* box) { box->close(); }, 1000);
        // The modal dialogs are answered during this click; the wait after it is only for the
        // watcher that must see nothing.
        find_button(&viewer, "Export PDF")->click();
        QTest::qWait(1100);
        QVERIFY(file_answer->answered && box_answer->answered);
        QVERIFY(!completion->answered);
        QCOMPARE(error.title, QString("Report error"));
        QVERIFY(error.text.startsWith("Could not create the review report:\n"));
        // The user has just chosen this path, and the message has to say which file it was about.
        // The log entry below is held to the same rule.
        QVERIFY2(error.text.contains(chosen), qPrintable(error.text));
        QCOMPARE(status_lines(out.text()), QString());
        const QByteArray logged = log_since(log_before);
        QVERIFY2(logged.startsWith("ERROR:root:Could not create the review report: ") &&
                     logged.contains(chosen.toUtf8()),
                 logged.constData());
    }

    void customer_report_failure_is_shown_data() {
        QTest::addColumn<bool>("review_folder_is_a_file");
        QTest::addColumn<QByteArray>("comment_file");
        QTest::newRow("review folder cannot be made") << true << QByteArray();
        // Valid JSON but an array, not an object of pages, so reading succeeds and the failure has
        // to come from the check of its shape.
        QTest::newRow("comment file without points") << false << QByteArray("[1, 2]");
    }
    void customer_report_failure_is_shown() {
        QFETCH(bool, review_folder_is_a_file);
        QFETCH(QByteArray, comment_file);
        QTemporaryDir dir;
        const QDir project(dir.path());
        write(project.filePath("Spec.pdf"), "%PDF");
        if (review_folder_is_a_file) {
            // A file already has the folder's name, so the folder can be neither made nor used. No
            // comment file can exist in this row.
            write(project.filePath("Review and Response"), "x");
        } else {
            QVERIFY(project.mkdir("Review and Response"));
            write(project.filePath("Review and Response/Spec_NoRef.json"), comment_file);
        }
        PDFViewer viewer;
        viewer.set_project(dir.path(), viewer.project_info());
        const qint64 log_before = log_size();
        BoxSeen error;
        StdoutCapture out;
        auto box_answer = click_in_box("OK", &error);
        find_button(&viewer, "Generate Customer Report")->click();
        QVERIFY(box_answer->answered);
        QCOMPARE(error.title, QString("Report error"));
        QVERIFY2(error.text.startsWith("Could not create the customer report:\n") &&
                     error.text.size() > QString("Could not create the customer report:\n").size(),
                 qPrintable(error.text));
        QCOMPARE(status_lines(out.text()), QString());
        QVERIFY(log_since(log_before).startsWith("ERROR:root:Could not create the customer report: "));
        // Projectname is not set in this test, so the name checked has nothing after its last
        // underscore. The point is that no half-made report stays behind when the box reports an
        // error.
        QVERIFY(!QFile::exists(project.filePath("Review and Response/Response_to_Specifications_.pdf")));
    }

    // A text report that cannot be written is named in the completion box and never offered, even
    // when an earlier export left a file of that name.
    void text_report_not_written_data() {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<bool>("stale_file");
        QTest::newRow("review report, target is a folder") << false << false;
        QTest::newRow("review report, earlier file stays") << false << true;
        QTest::newRow("customer report, target is a folder") << true << false;
    }
    void text_report_not_written() {
        QFETCH(bool, customer);
        QFETCH(bool, stale_file);
        QTemporaryDir dir;
        const QDir project(dir.path());
        PDFViewer viewer;
        open_document(viewer, dir.path());
        // Makes the document's folder the project, with the fields open_document filled in, so
        // that the customer row has a project name to build its file names from.
        viewer.set_project(dir.path(), viewer.project_info());
        QVERIFY(project.mkpath("Review and Response") && project.mkpath("out"));
        QString pdf_path, txt_path;
        if (customer) {
            pdf_path = project.filePath("Review and Response/Response_to_Specifications_Pump  Line 2.pdf");
            txt_path = project.filePath("Review and Response/Response_to_Specifications_Pump  Line 2.txt");
        } else if (stale_file) {
            // A chosen name without extension leaves the text report four characters longer than the
            // PDF: at 249 characters the file itself fits in a name, but the temporary file that the
            // write goes through (".XXXXXX" appended) does not, so that write alone fails.
            pdf_path = project.filePath("out/" + QString(245, 'r'));
            txt_path = pdf_path + ".txt";
        } else {
            pdf_path = project.filePath("out/r.pdf");
            txt_path = project.filePath("out/r.txt");
        }
        // A folder in the text report's place makes that write fail, while the PDF beside it is
        // unaffected. In the stale row a real file has to be there, to prove that its mere
        // existence does not bring the Open TXT button back.
        if (stale_file)
            write(txt_path, "an earlier report");
        else
            QVERIFY(QDir().mkpath(txt_path));

        QString title, proposed;
        BoxSeen done;
        StdoutCapture out;
        // Null for the customer report, which opens no file dialog. The check after the click
        // tests customer first, so the null pointer is not dereferenced.
        auto file_answer = customer ? nullptr : save_as(pdf_path, &title, &proposed);
        auto box_answer = click_in_box("Open PDF", &done);
        find_button(&viewer, customer ? "Generate Customer Report" : "Export PDF")->click();
        const QStringList printed = status_lines(out.text()).split('\n');
        QVERIFY(box_answer->answered && (customer || file_answer->answered));

        const QString txt_name = QFileInfo(txt_path).fileName();
        QCOMPARE(done.title, QString("Report Generated"));
        QVERIFY2(done.text.startsWith("The report has been created, except for its text file:\n\nPDF: " +
                                      QFileInfo(pdf_path).fileName() + "\nTXT: " + txt_name +
                                      " was not written: ") &&
                     done.text.contains(txt_path),
                 qPrintable(done.text));
        const QString accept = QString::number(QMessageBox::AcceptRole);
        const QString reject = QString::number(QMessageBox::RejectRole);
        // Open TXT has to be missing in every row, the one with an older text file included.
        QCOMPARE(done.buttons, QStringList({"Open PDF:" + accept, "Close:" + reject}));
        // The review report first announces its PDF, which puts the error on the second line. The
        // customer report prints nothing for its PDF, so there the error is the first line.
        QVERIFY(printed.value(customer ? 0 : 1)
                    .startsWith(customer ? "Customer TXT Generation Error: " : "TXT Generation Error: "));
        if (stale_file) QCOMPARE(read(txt_path), QByteArray("an earlier report"));
        // The failed text file must not cost the user the PDF: it has to be readable and, as
        // checked next, the one that is opened.
        QVERIFY(read_pdf(pdf_path).page_count >= 1);
        QTRY_COMPARE(QString::fromUtf8(read(opener_log())), "1\n" + pdf_path + "\n");
    }

    // Neither the PDF nor the text report beside it may replace the open document or a specification
    // document of the project, by its own path or through a link, nor the one the other; both are
    // checked before anything is written.
    void review_report_never_replaces_a_document_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("link");  // "name>target": a symbolic link, "name=target": a hard link
        QTest::addColumn<QString>("named");
        // The named column is the file that the error has to mention, which is not always the
        // chosen one.
        QTest::newRow("the open document") << "Pump Spec.pdf"
                                           << ""
                                           << "Pump Spec.pdf";
        QTest::newRow("the open document, other spelling") << "./Pump Spec.pdf"
                                                           << ""
                                                           << "Pump Spec.pdf";
        // Reached through a symbolic link, the message names the link the user chose, not the
        // document behind it.
        QTest::newRow("symbolic link to the open document") << "link.pdf"
                                                            << "link.pdf>Pump Spec.pdf"
                                                            << "link.pdf";
        // A hard link is a second name for the same file, so comparing or resolving paths finds
        // nothing; only the file's identity shows it. The message then names Other.pdf, the
        // document that would have been overwritten.
        QTest::newRow("hard link to a specification") << "out/copy.pdf"
                                                      << "out/copy.pdf=Other.pdf"
                                                      << "Other.pdf";
        // The chosen notes.pdf is free, but its text report would be notes.txt, which is a
        // document of the project.
        QTest::newRow("text beside is a specification") << "notes.pdf"
                                                        << ""
                                                        << "notes.txt";
        // A relative link target counts from the folder of the link, so from out/ the target
        // ../notes.txt is the one in the project folder.
        QTest::newRow("text beside links to a specification") << "out/r.pdf"
                                                              << "out/r.txt>../notes.txt"
                                                              << "notes.txt";
        // Choosing a .txt name for the PDF gives the text report the very same path, so one would
        // overwrite the other.
        QTest::newRow("its own text file") << "out/r.txt"
                                           << ""
                                           << "r.txt";
    }
    void review_report_never_replaces_a_document() {
        QFETCH(QString, chosen);
        QFETCH(QString, link);
        QFETCH(QString, named);
        QTemporaryDir dir;
        const QDir project(dir.path());
        PDFViewer viewer;
        open_document(viewer, dir.path());
        viewer.set_project(dir.path(), viewer.project_info());
        // Made before the export, so that both count as documents of the project when the paths
        // are checked.
        write(project.filePath("notes.txt"), "customer notes");
        write(project.filePath("Other.pdf"), "%PDF other");
        QVERIFY(project.mkpath("out"));
        make_link(project, link);
        // The folder is made before the snapshot is taken, so that a command that creates it does
        // not show up as a change.
        QVERIFY(project.mkpath("Review and Response"));
        // Has to be the last step of the preparation, since everything created after it would
        // count as a difference.
        const QMap<QString, QByteArray> before = snapshot(dir.path());

        QString title, proposed;
        BoxSeen error;
        std::shared_ptr<ModalAnswer> error_box;
        StdoutCapture out;
        auto file_answer = save_as(project.filePath(chosen), &title, &proposed);
        // Some rows choose an existing file and may first get the dialog's question about
        // replacing it; others go straight to the error. This answer copes with both.
        auto first_box = click_after_replacing("OK", &error, &error_box);
        find_button(&viewer, "Export PDF")->click();
        // error_box is null when no question came before the error, and must have been answered
        // when one did.
        QVERIFY(file_answer->answered && first_box->answered && (!error_box || error_box->answered));
        QCOMPARE(error.title, QString("Report error"));
        QVERIFY2(error.text.startsWith("Could not create the review report:\n") && error.text.contains(named),
                 qPrintable(error.text));
        QCOMPARE(status_lines(out.text()), QString());
        // Compares the whole tree, so neither the PDF nor the text file nor a temporary one may
        // have been written, even when just one of the two paths was refused.
        QCOMPARE(snapshot(dir.path()), before);
    }

    // The customer report reads the comment file of the current reference; when none matches, the
    // newest of several, and the log names the ones left out.
    void customer_report_logs_a_doubtful_comment_file() {
        QTemporaryDir dir;
        const QDir project(dir.path());
        QVERIFY(project.mkpath("Review and Response"));
        write(project.filePath("spec.pdf"), "%PDF");
        write(project.filePath("Spec sheet B.pdf"), "%PDF");
        const QDateTime now = QDateTime::currentDateTime();
        // spec.pdf has two candidates, one 600 seconds older. Spec sheet B.pdf has a single file
        // whose name also begins with "spec" when case is ignored, so a loose match by prefix
        // would count it among the candidates for spec.pdf.
        for (const auto& [name, response, age] : {std::tuple{"spec_OLD.json", "old", 600},
                                                  {"spec_NEW.json", "new", 0},
                                                  {"Spec sheet B_NoRef.json", "sheet B", 0}}) {
            const QString path = project.filePath(QStringLiteral("Review and Response/") + name);
            write(path, QByteArray::fromStdString(write_json_text(
                            {{"0", {{"1.1", {{"response", response}}}}}}, JsonEscaping::KeepNonAscii)));
            // The time is set by hand, because files written in quick succession could otherwise
            // get equal times. setFileTime works on an open file only.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
        }
        PDFViewer viewer;
        viewer.set_project(dir.path(), viewer.project_info());
        {
            ProjectInfo info = viewer.project_info();
            info.set_field("Projectname", "P");
            viewer.set_project(viewer.project_path(), info);
        }
        {
            ProjectInfo info = viewer.project_info();
            // Matches none of OLD, NEW and NoRef, so the choice has to fall back on the newest
            // file.
            info.set_field("Internal ref", "P-18");
            viewer.set_project(viewer.project_path(), info);
        }
        const qint64 log_before = log_size();
        BoxSeen done;
        auto answer = click_in_box("Close", &done);
        find_button(&viewer, "Generate Customer Report")->click();
        QVERIFY(answer->answered);
        const QByteArray text =
            read(project.filePath("Review and Response/Response_to_Specifications_P.txt"));
        // The surrounding spaces and newline tie the word to a response line of its own, so
        // letters inside another word cannot match.
        QVERIFY2(text.contains("Punt 1.1:\n  new\n") && !text.contains("  old\n"), text.constData());
        QCOMPARE(text.count("Punt 1.1:"), 2);  // spec.pdf and Spec sheet B.pdf, each from its own file
        const QByteArray logged = log_since(log_before);
        // Only the passed-over file is named. Spec sheet B has one candidate, so there was no
        // doubt to report even though its reference does not match either.
        QVERIFY2(logged.startsWith("WARNING:root:") && logged.contains("spec_OLD.json") &&
                     !logged.contains("Spec sheet B_NoRef.json"),
                 logged.constData());
        // One line for one doubtful document, with no further messages from the rest of the
        // report.
        QCOMPARE(logged.count('\n'), 1);
    }

    // A store as a comment file may leave it: pages beyond the document and keys that are no page
    // numbers, odd values on a real page. The report is made from the document's own pages.
    void review_report_of_an_odd_store() {
        QTemporaryDir dir;
        PDFViewer viewer;
        open_document(viewer, dir.path());
        change_stored_points(viewer.review().session(), [](Json& store) {
            // An array and a null where texts belong, but on a page that exists. The point is
            // still listed, only without remarks: in the text file its heading is followed
            // directly by the line of 40 dashes.
            store["0"]["1.2"] = {
                {"internal", {1, 2}}, {"response", nullptr}, {"norm_x", 0.1}, {"norm_y", 0.1}};
            // The document has two pages, keys "0" and "1", so "7" and "9" lie beyond it and "x"
            // is no page at all. Their points must be passed over without failing the report.
            store["7"] = {{"8.1", "not a record"}};
            store["9"]["10.1"] = {{"internal", {1, 2}}, {"response", "beyond"}};
            store["x"] = {{"1.9", {{"response", "no page"}}}};
        });
        // Taken after the odd values went in, to be compared at the end: making a report must not
        // tidy up or drop stored data.
        const std::string stored = viewer.review().session().store().json().dump();
        QString title, proposed;
        BoxSeen done;
        auto file_answer = save_as(dir.filePath("r.pdf"), &title, &proposed);
        auto box_answer = click_in_box("Close", &done);
        find_button(&viewer, "Export PDF")->click();
        QVERIFY(file_answer->answered && box_answer->answered);
        QCOMPARE(done.title, QString("Report Generated"));
        const QByteArray text = read(dir.filePath("r.txt"));
        QVERIFY2(text.contains("\nPoint 1.1:\n") && text.contains("\nPoint 1.2:\n" + QByteArray(40, '-')) &&
                     text.contains("\nPoint 2.1:\n") && !text.contains("beyond") &&
                     !text.contains("no page") && !text.contains("8.1"),
                 text.constData());
        const PdfSummary pdf = read_pdf(dir.filePath("r.pdf"));
        // baseline_cm gives -1 for an absent line, so the signs mean that 1.2 is in the PDF and
        // 10.1 is not.
        QVERIFY(baseline_cm(pdf, "Point 1.2:") > 0 && baseline_cm(pdf, "Point 10.1:") < 0);
        QCOMPARE(viewer.review().session().store().json().dump(), stored);
    }
    // The customer report never writes through a link, into a pipe or through a review folder that is
    // a link, and never reads a comment file that is a link or a pipe: "Generate Customer Report"
    // asks for no file name, so the box is all the user learns. The files elsewhere keep every byte.
    void customer_report_refuses_links_and_special_files_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("entry");  // in the review folder
        QTest::addColumn<QString>("box");    // title, then text
        const QString failed = "Report error: Could not create the customer report:\n";
        const QString pdf = "Review and Response/Response_to_Specifications_Acme.pdf";
        const QString txt = "Review and Response/Response_to_Specifications_Acme.txt";
        const QString json = "Review and Response/Spec_NoRef.json";
        const QString special = " is not a regular file; Tallimar reads and writes only regular files";
        // Paths in the messages are relative to the project folder, so they can be compared in
        // full although the temporary folder has a new name on every run.
        QTest::newRow("report PDF links into the home folder")
            << "link"
            << "Response_to_Specifications_Acme.pdf"
            << failed + pdf + " is a link; Tallimar does not write through links";
        // Only the text file is refused here, so the PDF is made and the completion box appears,
        // with the reason in it, in place of an error box.
        QTest::newRow("report text links into the home folder")
            << "link"
            << "Response_to_Specifications_Acme.txt"
            << "Report Generated: The report has been created, except for its text file:\n\n"
               "PDF: Response_to_Specifications_Acme.pdf\nTXT: Response_to_Specifications_Acme.txt was not "
               "written: " +
                   txt + " is a link; Tallimar does not write through links";
        QTest::newRow("report PDF is a pipe")
            << "fifo"
            << "Response_to_Specifications_Acme.pdf" << failed + pdf + special;
        QTest::newRow("comment file links to a file elsewhere")
            << "link"
            << "Spec_NoRef.json" << failed + json + " is a link; Tallimar does not read through links";
        // Reading /dev/zero never reaches an end, so the link has to be noticed before any attempt
        // to read the content.
        QTest::newRow("comment file links to /dev/zero")
            << "zero"
            << "Spec_NoRef.json" << failed + json + " is a link; Tallimar does not read through links";
        // Opening a pipe for reading waits until someone writes to it. Nobody does here, so the
        // test would hang if the file were opened in the ordinary way first.
        QTest::newRow("comment file is a pipe") << "fifo"
                                                << "Spec_NoRef.json" << failed + json + special;
        QTest::newRow("review folder is a link")
            << "folder link"
            << "" << failed + "Review and Response is a link; Tallimar does not write through links";
    }
    void customer_report_refuses_links_and_special_files() {
        QFETCH(QString, kind);
        QFETCH(QString, entry);
        QFETCH(QString, box);
        QTemporaryDir dir, home_folder;
        const QDir project(dir.path());
        const QDir elsewhere(home_folder.path());
        write(project.filePath("Spec.pdf"), "%PDF");
        const QByteArray home_bytes = "the user's own file\n";
        write(elsewhere.filePath("notes.txt"), home_bytes);
        const QByteArray comments = R"({"0": {"1.1": {"internal": "x", "response": "Sent by them"}}})";
        if (kind == "folder link") {
            // A good comment file lies behind the link, so the report could be made if the folder
            // link were followed. The refusal therefore comes from the link and not from missing
            // input.
            write(elsewhere.filePath("Spec_NoRef.json"), comments);
            QVERIFY(QFile::link(home_folder.path(), project.filePath("Review and Response")));
        } else {
            QVERIFY(project.mkdir("Review and Response"));
            const QString at = project.filePath("Review and Response/" + entry);
            // Unless the comment file is itself the entry under test, an ordinary one is provided,
            // so that the command gets as far as writing its reports.
            if (entry != "Spec_NoRef.json")
                write(project.filePath("Review and Response/Spec_NoRef.json"), comments);
            if (kind == "link") QVERIFY(QFile::link(elsewhere.filePath("notes.txt"), at));
            if (kind == "zero") QVERIFY(QFile::link("/dev/zero", at));
            if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(at).constData(), 0644), 0);
        }
        // Together with the bytes of notes.txt this shows a new, removed or renamed file in the
        // folder that the links lead to.
        const QStringList elsewhere_before = elsewhere.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        PDFViewer viewer;
        viewer.set_project(dir.path(), viewer.project_info());
        {
            ProjectInfo info = viewer.project_info();
            info.set_field("Projectname", "Acme");
            viewer.set_project(viewer.project_path(), info);
        }
        BoxSeen seen;
        StdoutCapture out;
        // click_in_box closes a box that has no button of this text, so the same answer serves for
        // the error box and the completion box.
        auto answer = click_in_box("Close", &seen);
        find_button(&viewer, "Generate Customer Report")->click();
        QVERIFY(answer->answered);
        // Title and text are joined in the form of the box column, which lets one column cover
        // both kinds of box and compares the wording completely.
        QCOMPARE(seen.title + ": " + seen.text, box);
        QCOMPARE(read(elsewhere.filePath("notes.txt")), home_bytes);
        QCOMPARE(elsewhere.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), elsewhere_before);
        // Removes the link itself and not the folder behind it, before the temporary folders are
        // cleaned up.
        if (kind == "folder link") QVERIFY(QFile::remove(project.filePath("Review and Response")));
    }
};

// Supplies main() with a QApplication, which the windows and dialogs need. The .moc file has to be
// included after it because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(ReportCommandsTest)
#include "report_commands_test.moc"
