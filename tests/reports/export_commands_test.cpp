/*
 * Drives the export and report commands of the main window as a user would and searches the files
 * they write. Each test sets up a window, with a project and an open document where the command
 * needs them, and arms the answers to the dialogs it expects before calling the command, because
 * the command blocks while a dialog is open. The outputs are then read back as plain text. Remarks
 * and responses are made of distinctive words, so a simple search tells which points and which
 * texts reached the customer's files and which only the internal ones.
 */
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "../project/dialog_driving.h"
#include "../review/review_test_support.h"
#include "app/main_window.h"
#include "base/debug_log.h"
#include "files/json_text.h"
#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "pdf_readback.h"
#include "review/naming.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// A file that is missing or cannot be opened gives an empty array. A check that a word is absent
// would pass on that, so the tests also look for words that must be present.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held. A failed open marks the test as failed but by default leaves
// only this helper.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// What a message box showed, filled in while the box is open and examined after the command has
// returned.
struct Seen {
    QString title, text;
};

// Arms an answer for the next message box and returns at once; the box is answered later, while
// the command waits on it. The callback keeps the bare pointer, so seen must live until then.
// Callers hold the returned object and check its answered flag, which tells whether a box came up
// at all.
std::shared_ptr<ModalAnswer> any_box(Seen* seen) {
    return when_modal_of<QMessageBox>([seen](QMessageBox* box) {
        // Title and text are copied before the click, since the box may be gone once it is
        // dismissed.
        seen->title = box->windowTitle();
        seen->text = box->text();
        // The completion dialog has "Close"; the others "OK".
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::RejectRole ||
                box->buttonRole(button) == QMessageBox::AcceptRole)
                if (button->text() == "Close" || button->text() == "&OK" || button->text() == "OK")
                    return button->click();
        // Reached only when no button matched. Closing the box lets the command go on, so the test
        // can fail on what was seen instead of hanging.
        box->close();
    });
}

// Picks filter in the next save dialog's list of file types as a user does, then path, and accepts
// (a file that exists is replaced without the dialog's question); proposed receives the file name
// the dialog offered first and, once filter is chosen, the one it offers then.
std::shared_ptr<ModalAnswer> save_as(const QString& filter, const QString& path,
                                     QStringList* proposed = nullptr) {
    // Filter and path are captured by value because the dialog opens after this function has
    // returned. The list behind proposed is captured as a pointer and must outlive the dialog.
    return when_modal_of<QFileDialog>([=](QFileDialog* dialog) {
        if (proposed) *proposed << QFileInfo(dialog->selectedFiles().value(0)).fileName();
        // This is the object name of the file type list in Qt's own file dialog. A native dialog
        // has no such child, and the index then stays at -1.
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        const int index = types ? types->findText(filter) : -1;
        // An unknown filter cancels the dialog, so a changed filter text shows up as a failed test
        // and not as a file of another kind.
        if (index < 0) return dialog->reject();
        types->setCurrentIndex(index);
        // Setting the index from code does not send these signals, which Qt keeps for a choice
        // made by the user. They are sent by hand so that whatever follows the choice of type also
        // runs here.
        emit types->activated(index);
        emit types->textActivated(filter);
        if (proposed) *proposed << QFileInfo(dialog->selectedFiles().value(0)).fileName();
        // Without this the dialog would ask about an existing file in a further message box, which
        // would take the answer meant for the command's own box.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        // The path is set after the file type, because choosing a type can change the proposed
        // name and would overwrite it.
        dialog->selectFile(path);
        // QFileDialog makes accept() protected, so it is called by name through the meta-object,
        // directly and not through the event loop.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

// Every text an output holds where a reader of it could find it.
QString text_of_pdf(const QString& path) {
    // The raw bytes are read as Latin-1, which maps each byte to one character, so words in
    // uncompressed parts such as the metadata are found. Page lines and annotations are added from
    // the PDF reader, since their streams may be compressed.
    QString text = QString::fromLatin1(read(path));
    for (const TextLine& line : read_pdf(path).lines) text += '\n' + line.text;
    for (const AnnotationRecord& note : read_annotations(path))
        text += '\n' + note.contents + '\n' + note.author + '\n' + note.name;
    return text;
}

QString text_of_workbook(const QString& path) {
    // A workbook is a zip archive. With -p the unzip program writes the contents of all its
    // entries one after another to standard output, so cells, shared strings and properties are
    // searched together. The program must be installed where the tests run.
    QProcess unzip;
    unzip.start("unzip", {"-p", path});
    // A timeout of 30 seconds or a failed run gives an empty text, which then fails the checks for
    // words that must be there.
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0) return {};
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// Triggers the window's menu entry as a user picks it.
void choose_menu_entry(PDFViewer& viewer, const QString& text) {
    // The search goes through all submenus and compares the whole text, so a renamed entry ends in
    // the failure below. Only the first match is triggered.
    for (QAction* action : viewer.menuBar()->findChildren<QAction*>())
        if (action->text() == text) return action->trigger();
    QFAIL(qPrintable("no menu entry " + text));
}

// Each word occurs in an internal remark of the shared project and nowhere else in it. One has
// umlauts, so text outside ASCII is covered as well.
const QStringList internal_words{"Quokkafrost", "Zirbelmaut", "Xylofantine", "Ümlautgrütze"};
// The order counts: the first is the response in spec.pdf, the second the deviation in other.pdf.
// The tests pick one of them by its position.
const QStringList response_words{"Acknowledged-Gamma", "Accepted-Delta"};

}  // namespace

// The slots run in the order they are declared and share one project on disk. The first one saves
// the comment file of spec.pdf again, so later tests that use open_spec read it as that test left
// it. Tests that need other points write a project of their own.
class ExportCommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    // Holds both documents, their comment files and the folder for the exported files.
    QTemporaryDir project;
    // Path of the comment folder in the shared project, empty until make_project has run.
    QString review;

    // Two documents whose internal remarks are all made of distinctive words.
    void make_project() {
        review = QDir(project.path()).filePath(review_folder_name);
        QDir().mkpath(review);
        write_text_pdf(
            project.path(), "spec.pdf",
            {{{"4.2.1 Flanges", 72, 72}, {"Flanges to EN 1092-1.", 72, 100}}, {{"Bolts.", 72, 300}}});
        write_pdf(project.path(), "other.pdf", {FixturePage(595, 842, 90)});
        Json spec = Json::object();
        // Has both a remark and a response, so the customer's files must show one half of the
        // record and hide the other.
        spec["0"]["1.1"] = Json{{"internal", "Quokkafrost"},
                                {"response", "Acknowledged-Gamma"},
                                {"norm_x", 0.2},
                                {"norm_y", 0.12}};
        // Has only an internal remark. With its empty response the customer's files must leave the
        // whole point out, its number included.
        spec["1"]["2.1"] =
            Json{{"internal", "Zirbelmaut only"}, {"response", ""}, {"norm_x", 0.2}, {"norm_y", 0.4}};
        write(QDir(review).filePath("spec_NoRef.json"),
              QByteArray::fromStdString(write_json_text(spec, JsonEscaping::KeepNonAscii)));
        // A deviation, so that the deviation list has a point to keep the remark out of.
        Json other = Json::object();
        other["0"]["1.1"] = Json{{"internal", "Xylofantine, Ümlautgrütze"},
                                 {"response", "Accepted-Delta"},
                                 {"norm_x", 0.5},
                                 {"norm_y", 0.5},
                                 {"compliance", "Deviation"}};
        write(QDir(review).filePath("other_NoRef.json"),
              QByteArray::fromStdString(write_json_text(other, JsonEscaping::KeepNonAscii)));
    }

    // Opens the shared project and spec.pdf in the window. It needs make_project to have run, and
    // it reads the comment file anew on each call.
    void open_spec(PDFViewer& viewer) {
        viewer.set_project(project.path(), viewer.project_info());
        {
            // The record is changed in a copy and handed back, and the next block starts from the
            // window's current record, so the second change keeps the first. The project name also
            // ends up in the names of the report files.
            ProjectInfo info = viewer.project_info();
            info.set_field("Projectname", "Leak check");
            viewer.set_project(viewer.project_path(), info);
        }
        {
            ProjectInfo info = viewer.project_info();
            // A name of its own, which lets the tests tell the project's reviewer from the person
            // who exports the notes.
            info.set_field("Reviewed by", "Anna Müller");
            viewer.set_project(viewer.project_path(), info);
        }
        const QString path = QDir(project.path()).filePath("spec.pdf");
        QVERIFY(viewer.load_pdf(path));
        // Puts the points from the file into the session directly, so the exports work on exactly
        // these.
        viewer.review().session().replace_store(
            CommentStore(read_json_text(read(QDir(review).filePath("spec_NoRef.json")).toStdString())));
    }

    // Runs one export of notes from file dialog to closing message and fails unless it reports
    // success. The command is a parameter so that the next round's export can go through the same
    // steps.
    void export_notes(PDFViewer& viewer, const QString& filter, const QString& path,
                      void (PDFViewer::*command)() = &PDFViewer::export_commented_pdf) {
        Seen seen;
        // Both answers are armed before the command runs, since it returns only after its dialogs
        // are closed. They wait for different dialog types, so neither can take the other's.
        auto file = save_as(filter, path);
        auto box = any_box(&seen);
        (viewer.*command)();
        // An answer still open here means the command ended without showing that dialog, so there
        // is no result to look at.
        QVERIFY(file->answered && box->answered);
        // A failed export also ends in a message box, under another title, and its text becomes
        // the failure message.
        QVERIFY2(seen.title == "Comments exported", qPrintable(seen.title + ": " + seen.text));
    }

    // The same steps for the comment matrix. A message saying that not everything could be
    // included counts as a failure too, because an incomplete matrix could hide a missing or
    // leaked word.
    void export_matrix(PDFViewer& viewer, const QString& filter, const QString& path,
                       void (PDFViewer::*command)() = &PDFViewer::export_comment_matrix) {
        Seen seen;
        auto file = save_as(filter, path);
        auto box = any_box(&seen);
        (viewer.*command)();
        QVERIFY(file->answered && box->answered);
        QVERIFY2(seen.title == "Comment matrix" && !seen.text.contains("Not everything"),
                 qPrintable(seen.text));
    }

private slots:
    void initTestCase() {
        // Home folder and standard paths are turned to test locations before the first window is
        // made, so the tests neither read nor change the settings of whoever runs them.
        qputenv("HOME", home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        // The log is opened in the temporary home before any window exists.
        QVERIFY2(DebugLog::open(QDir(home.path()).filePath("debug_log.txt"), &error), qPrintable(error));
        make_project();
    }

    // Every output meant for the customer, made through its command, holds the responses and none
    // of the words of the internal remarks.
    void customer_outputs_never_carry_internal_text() {
        PDFViewer viewer;
        open_spec(viewer);
        // The internal-only point 2.1 opened again in the window and saved as it stands: the dialog
        // has put its header line into the empty response, and the file keeps exactly that.
        viewer.set_project(project.path(), viewer.project_info());
        QVERIFY(viewer.load_pdf(QDir(project.path()).filePath("spec.pdf")));
        {
            ModalDriver driver;
            SeenDialog seen;
            // Armed before open_point, which shows the comment dialog and returns only when it is
            // closed. The dialog is saved without any change.
            answer_comment_dialog(driver, seen, DialogAnswer::Save);
            // The page index counts from zero, so 1 is the second page, where point 2.1 stands.
            viewer.open_point(1, "2.1");
            QVERIFY(seen.opened);
        }
        // The stored response is no longer an empty string but a header line with blank lines. The
        // outputs must still treat the point as having no response, and the rest of this test
        // depends on that.
        QCOMPARE(CommentStore::response(viewer.review().session().store().json().at("1").at("2.1")),
                 QString("spec.pdf - Page 2 - Point 2.1 :\n\n"));
        // The header line must be in the file as well, since the reports cover the project and not
        // only the open document.
        QVERIFY(read(QDir(review).filePath("spec_NoRef.json")).contains("Point 2.1 :"));
        const QDir out(QDir(project.path()).filePath("out"));
        QVERIFY(out.mkpath("."));

        Seen report;
        auto box = any_box(&report);
        viewer.generate_customer_report();
        QVERIFY(box->answered);
        // The project name set in open_spec ends the file name, and the report is written under
        // this stem both as PDF and as text.
        const QString stem = QDir(review).filePath("Response_to_Specifications_Leak check");
        // These two are picked from the menu, so the entries and their connection to the commands
        // are tested along with the outputs.
        for (const char* entry : {"Generate Compliance Statement", "Generate Deviation List"}) {
            Seen announced;
            auto announcement = any_box(&announced);
            choose_menu_entry(viewer, entry);
            QVERIFY(announcement->answered);
            QVERIFY2(announced.title == "Report Generated",
                     qPrintable(announced.title + ": " + announced.text));
        }
        const QString statement = QDir(review).filePath("Compliance_Statement_Leak check");
        const QString deviations = QDir(review).filePath("Deviations_Leak check");
        export_notes(viewer, "PDF with comments for the customer (*.pdf)", out.filePath("notes.pdf"));
        export_notes(viewer, "XFDF comments for the customer (*.xfdf)", out.filePath("notes.xfdf"));
        export_matrix(viewer, "Comment matrix CSV for the customer (*.csv)", out.filePath("matrix.csv"));
        export_matrix(viewer, "Comment matrix workbook for the customer (*.xlsx)",
                      out.filePath("matrix.xlsx"));

        // The label is more than text for messages: the loop below reads from its beginning which
        // responses to expect. A renamed entry can change what is checked.
        const QList<QPair<QString, QString>> outputs{
            {"customer report PDF", text_of_pdf(stem + ".pdf")},
            {"customer report text", QString::fromUtf8(read(stem + ".txt"))},
            {"annotated PDF", text_of_pdf(out.filePath("notes.pdf"))},
            {"XFDF", QString::fromUtf8(read(out.filePath("notes.xfdf")))},
            {"matrix CSV", QString::fromUtf8(read(out.filePath("matrix.csv")))},
            {"matrix workbook", text_of_workbook(out.filePath("matrix.xlsx"))},
            {"compliance statement PDF", text_of_pdf(statement + ".pdf")},
            {"compliance statement workbook", text_of_workbook(statement + ".xlsx")},
            {"deviation list PDF", text_of_pdf(deviations + ".pdf")},
            {"deviation list workbook", text_of_workbook(deviations + ".xlsx")}};
        for (const auto& [name, text] : outputs) {
            // The notes are the open document's; the reports and the matrix cover the project; the
            // deviation list only the deviation of the other document.
            const bool project_wide = !name.startsWith("annotated") && name != "XFDF";
            // "XFDF" and "annotated PDF" expect only the first response, "matrix CSV" both, and
            // "deviation list PDF" only the second. The deviation lists are asked for first,
            // because they would count as project-wide too.
            const QStringList responses = name.startsWith("deviation") ? response_words.mid(1)
                                          : project_wide               ? response_words
                                                                       : response_words.mid(0, 1);
            for (const QString& word : responses)
                QVERIFY2(text.contains(word), qPrintable(name + " lacks the response " + word));
            // Case is ignored, so a remark set in capitals, in a heading for instance, would be
            // found as well.
            for (const QString& word : internal_words)
                QVERIFY2(!text.contains(word, Qt::CaseInsensitive), qPrintable(name + " carries " + word));
            // The bare number will not do, because the clause heading "4.2.1 Flanges" contains
            // "2.1" and may rightly appear. The number is therefore looked for together with the
            // marks or the word that go with it as a point number.
            QVERIFY2(!text.contains("2.1 :") && !text.contains("Punt 2.1") && !text.contains("2.1: "),
                     qPrintable(name + " carries the internal-only point 2.1"));
        }

        // The notes are signed with the name of who exports them, not the project's "Reviewed by".
        const QByteArray xfdf = read(out.filePath("notes.xfdf"));
        // XFDF keeps the author of an annotation in its title attribute.
        QVERIFY2(xfdf.contains("title=\"" + viewer.reviewer_name().toUtf8() + '"'), xfdf.constData());
        QVERIFY(!xfdf.contains("Anna Müller"));
        int signed_notes = 0;
        for (const AnnotationRecord& note : read_annotations(out.filePath("notes.pdf"))) {
            // Only the notes themselves carry the name that matters here; other annotations in the
            // file are passed over.
            if (note.subtype != "Text") continue;
            QCOMPARE(note.author, viewer.reviewer_name());
            ++signed_notes;
        }
        // Without a single note the loop would have compared nothing and passed.
        QVERIFY(signed_notes > 0);

        // The same search finds the words where they belong.
        export_notes(viewer, "PDF with comments, internal (*.pdf)", out.filePath("internal.pdf"));
        export_matrix(viewer, "Comment matrix workbook, internal (*.xlsx)", out.filePath("internal.xlsx"));
        const QString internal_pdf = text_of_pdf(out.filePath("internal.pdf"));
        // Only the two words of spec.pdf are expected, because the notes cover the open document
        // alone. The workbook below covers the project and must hold all four.
        QVERIFY(internal_pdf.contains("Quokkafrost") && internal_pdf.contains("Zirbelmaut"));
        const QString internal_book = text_of_workbook(out.filePath("internal.xlsx"));
        for (const QString& word : internal_words) QVERIFY2(internal_book.contains(word), qPrintable(word));
        // The workbooks carry the open project's record as their document properties.
        for (const QString& book : {internal_book, text_of_workbook(out.filePath("matrix.xlsx"))}) {
            // The title comes from the project name and the creator from the reviewer field, both
            // set in open_spec. The customer's workbook has them as well as the internal one.
            QVERIFY(book.contains("<dc:title>Leak check</dc:title>"));
            QVERIFY(book.contains("<dc:creator>Anna Müller</dc:creator>"));
        }
    }

    // A carried point that was not found in this revision, and waits for the reviewer to place it,
    // appears in no output for the customer, and in no commented export for anyone: a comment needs a
    // place on its page. The team's matrix lists it.
    void a_point_waiting_for_its_place_stays_out() {
        QTemporaryDir carried;
        const QDir folder(carried.path());
        const QString carried_review = folder.filePath(review_folder_name);
        QVERIFY(QDir().mkpath(carried_review));
        write_text_pdf(carried.path(), "spec Rev B.pdf",
                       {{{"4.2.1 Flanges", 72, 72}, {"Flanges to EN 1092-1.", 72, 100}}});
        // Both points get the same place and the same earlier point, so only carry_state and the
        // words differ and the state alone can decide which one is exported.
        const auto point = [](const char* internal, const char* response, const char* state) {
            return Json{{"internal", internal}, {"response", response},
                        {"norm_x", 0.2},        {"norm_y", 0.12},
                        {"previous_id", "1.4"}, {"previous_document", "spec Rev A.pdf"},
                        {"carry_state", state}, {"previous_text", "Flanges to EN 1092-1."}};
        };
        Json points = Json::object();
        // One point was carried over and one was not found. Both texts of the second begin with
        // "Unplaced-", so one search covers its remark and its response.
        points["0"]["1.1"] = point("Kept-Remark-Kappa", "Carried-Response-Kappa", "carried");
        points["0"]["1.2"] = point("Unplaced-Remark-Omikron", "Unplaced-Response-Sigma", "not found");
        const QString comment_file = QDir(carried_review).filePath("spec Rev B_NoRef.json");
        write(comment_file, QByteArray::fromStdString(write_json_text(points, JsonEscaping::KeepNonAscii)));

        PDFViewer viewer;
        // The project record is left without a name here, so the report's file name ends right
        // after the underscore.
        viewer.set_project(carried.path(), viewer.project_info());
        QVERIFY(viewer.load_pdf(folder.filePath("spec Rev B.pdf")));
        // The exports of notes work on the session's points, so these are set from the file just
        // written.
        viewer.review().session().replace_store(
            CommentStore(read_json_text(read(comment_file).toStdString())));
        const QString out = folder.filePath("out");
        QVERIFY(QDir().mkpath(out));

        Seen report;
        auto box = any_box(&report);
        viewer.generate_customer_report();
        QVERIFY(box->answered);
        QCOMPARE(report.title, QString("Report Generated"));
        const QString stem = QDir(carried_review).filePath("Response_to_Specifications_");
        export_notes(viewer, "PDF with comments for the customer (*.pdf)", out + "/customer.pdf");
        export_notes(viewer, "XFDF comments for the customer (*.xfdf)", out + "/customer.xfdf");
        export_notes(viewer, "PDF with comments, internal (*.pdf)", out + "/internal.pdf");
        export_notes(viewer, "XFDF comments, internal (*.xfdf)", out + "/internal.xfdf");
        export_matrix(viewer, "Comment matrix CSV for the customer (*.csv)", out + "/matrix.csv");
        export_matrix(viewer, "Comment matrix workbook for the customer (*.xlsx)", out + "/matrix.xlsx");
        export_matrix(viewer, "Comment matrix CSV, internal (*.csv)", out + "/internal.csv");

        const QList<QPair<QString, QString>> outputs{
            {"customer report PDF", text_of_pdf(stem + ".pdf")},
            {"customer report text", QString::fromUtf8(read(stem + ".txt"))},
            {"annotated PDF", text_of_pdf(out + "/customer.pdf")},
            {"XFDF", QString::fromUtf8(read(out + "/customer.xfdf"))},
            {"internal annotated PDF", text_of_pdf(out + "/internal.pdf")},
            {"internal XFDF", QString::fromUtf8(read(out + "/internal.xfdf"))},
            {"matrix CSV", QString::fromUtf8(read(out + "/matrix.csv"))},
            {"matrix workbook", text_of_workbook(out + "/matrix.xlsx")}};
        for (const auto& [name, text] : outputs) {
            // The carried point must be in every output, the internal ones included. This also
            // makes sure that the check for the unplaced point does not pass on an empty text.
            QVERIFY2(text.contains("Carried-Response-Kappa"), qPrintable(name + " lacks the carried point"));
            QVERIFY2(!text.contains("Unplaced-"),
                     qPrintable(name + " carries the point waiting for its place"));
        }
        // The internal matrix is the one file that must list the unplaced point, with its remark
        // and its response, so that the team does not lose sight of it.
        const QString internal_matrix = QString::fromUtf8(read(out + "/internal.csv"));
        QVERIFY2(internal_matrix.contains("Unplaced-Remark-Omikron") &&
                     internal_matrix.contains("Unplaced-Response-Sigma"),
                 qPrintable(internal_matrix));
    }

    // The outputs for the next round leave the closed points out and tell each other point's status
    // and the customer's reply beside the response; the customer's still carry no internal text.
    void next_round_outputs() {
        QTemporaryDir folder_dir;
        const QDir folder(folder_dir.path());
        const QString round_review = folder.filePath(review_folder_name);
        QVERIFY(QDir().mkpath(round_review));
        write_text_pdf(
            folder.path(), "spec.pdf",
            {{{"4.2.1 Flanges", 72, 72}, {"Flanges to EN 1092-1.", 72, 100}}, {{"Bolts.", 72, 300}}});
        // An empty status or reply is left out of the record, as for a point that the customer has
        // not answered yet.
        const auto point = [](const char* internal, const char* response, const char* status,
                              const char* reply) {
            Json record{{"internal", internal}, {"response", response}, {"norm_x", 0.2}, {"norm_y", 0.12}};
            if (*status) record["status"] = status;
            if (*reply) record["customer_reply"] = reply;
            return record;
        };
        Json points = Json::object();
        // The three points cover the cases: 1.1 is closed and must vanish with its reply, 1.2 has
        // a status and a reply that must be shown, and 2.1 has neither and still counts as open.
        points["0"]["1.1"] = point("Quokkafrost", "Closed-Response-Beta", "Closed", "Fine-Reply-Iota");
        points["0"]["1.2"] = point("Zirbelmaut", "New-Response-Theta", "Clarify", "Which-Reply-Eta");
        points["1"]["2.1"] = point("Xylofantine", "Open-Response-Lambda", "", "");
        const QString comment_file = QDir(round_review).filePath("spec_NoRef.json");
        write(comment_file, QByteArray::fromStdString(write_json_text(points, JsonEscaping::KeepNonAscii)));

        PDFViewer viewer;
        viewer.set_project(folder.path(), viewer.project_info());
        QVERIFY(viewer.load_pdf(folder.filePath("spec.pdf")));
        viewer.review().session().replace_store(
            CommentStore(read_json_text(read(comment_file).toStdString())));
        const QString out = folder.filePath("out");
        QVERIFY(QDir().mkpath(out));

        Seen report;
        auto box = any_box(&report);
        viewer.generate_next_round_report();
        QVERIFY(box->answered);
        QCOMPARE(report.title, QString("Report Generated"));
        // The project has no name here, so two underscores meet between the fixed beginning and
        // the ending for the next round.
        const QString stem = QDir(round_review).filePath("Response_to_Specifications__next_round");
        // Passed to the helpers in place of the ordinary commands. The filter texts differ as
        // well, and save_as cancels the dialog if one of them is not offered.
        const auto notes = &PDFViewer::export_next_round_commented_pdf;
        const auto matrix = &PDFViewer::export_next_round_matrix;
        export_notes(viewer, "PDF with comments for the next round, for the customer (*.pdf)",
                     out + "/customer.pdf", notes);
        export_notes(viewer, "XFDF comments for the next round, for the customer (*.xfdf)",
                     out + "/customer.xfdf", notes);
        export_notes(viewer, "PDF with comments for the next round, internal (*.pdf)", out + "/internal.pdf",
                     notes);
        export_matrix(viewer, "Comment matrix CSV for the next round, for the customer (*.csv)",
                      out + "/matrix.csv", matrix);
        export_matrix(viewer, "Comment matrix workbook for the next round, for the customer (*.xlsx)",
                      out + "/matrix.xlsx", matrix);
        export_matrix(viewer, "Comment matrix CSV for the next round, internal (*.csv)",
                      out + "/internal.csv", matrix);

        const QList<QPair<QString, QString>> outputs{
            {"customer report PDF", text_of_pdf(stem + ".pdf")},
            {"customer report text", QString::fromUtf8(read(stem + ".txt"))},
            {"annotated PDF", text_of_pdf(out + "/customer.pdf")},
            {"XFDF", QString::fromUtf8(read(out + "/customer.xfdf"))},
            {"internal annotated PDF", text_of_pdf(out + "/internal.pdf")},
            {"matrix CSV", QString::fromUtf8(read(out + "/matrix.csv"))},
            {"matrix workbook", text_of_workbook(out + "/matrix.xlsx")},
            {"internal matrix CSV", QString::fromUtf8(read(out + "/internal.csv"))}};
        for (const auto& [name, text] : outputs) {
            // Status and reply are expected in each of these outputs, the PDFs and the XFDF as
            // well as the matrix.
            for (const QString word :
                 {"New-Response-Theta", "Open-Response-Lambda", "Which-Reply-Eta", "Clarify"})
                QVERIFY2(text.contains(word), qPrintable(name + " lacks " + word));
            QVERIFY2(!text.contains("Closed-Response-Beta") && !text.contains("Fine-Reply-Iota"),
                     qPrintable(name + " carries the closed point"));
            // The label decides which way the next check goes. For "internal matrix CSV" the
            // remarks must be found, for "matrix CSV" they must not, and one comparison covers
            // both.
            const bool internal = name.startsWith("internal");
            for (const QString word : {"Zirbelmaut", "Xylofantine"})
                QVERIFY2(text.contains(word) == internal,
                         qPrintable(name + (internal ? " lacks " : " carries ") + word));
        }
        // The file must begin with exactly this header row and end it with CR and LF. The
        // customer's columns include status and reply but none for an internal remark.
        QVERIFY(read(out + "/matrix.csv")
                    .startsWith("Document,Point,Previous point,Page,Printed page,Clause,Text at the point,"
                                "Response,Status,Customer reply,Kind,Disposition,Key\r\n"));
        // The ordinary customer report is another file, left as it was.
        QVERIFY(!QFile::exists(QDir(round_review).filePath("Response_to_Specifications_.pdf")));
    }

    // The dialog proposes the customer's PDF first, and another variant changes the proposed name.
    void the_dialog_proposes_the_customer_variant() {
        PDFViewer viewer;
        open_spec(viewer);
        QStringList proposed;
        Seen seen;
        // The out folder is made by the first test of this class, which runs before this one.
        const QString path = QDir(project.path()).filePath("out/proposed.xfdf");
        auto file = save_as("XFDF comments, internal (*.xfdf)", path, &proposed);
        auto box = any_box(&seen);
        viewer.export_commented_pdf();
        QVERIFY(file->answered && box->answered);
        // The first name is offered before any choice and belongs to the customer's PDF. The
        // second follows the choice of the internal XFDF, with "_internal" added and the extension
        // changed.
        QCOMPARE(proposed, QStringList({"spec_NoRef_comments.pdf", "spec_NoRef_comments_internal.xfdf"}));
        // Both points of spec.pdf count here, since the internal variant also takes the one that
        // has only a remark.
        QCOMPARE(seen.text, "XFDF (internal) with 2 comments saved:\n" + path);
        QVERIFY(read(path).contains("Internal remark: Zirbelmaut only"));
    }

    // Writing over a document of the project is refused in the window; nothing is written.
    void a_document_is_never_replaced() {
        PDFViewer viewer;
        open_spec(viewer);
        const QString other = QDir(project.path()).filePath("other.pdf");
        const QByteArray before = read(other);
        Seen seen;
        // The dialog's own question about an existing file is switched off in save_as, so the
        // refusal has to come from the command itself.
        auto file = save_as("Comment matrix CSV for the customer (*.csv)", other);
        auto box = any_box(&seen);
        viewer.export_comment_matrix();
        QVERIFY(file->answered && box->answered);
        QCOMPARE(seen.title, QString("Exporting error"));
        QVERIFY2(seen.text.startsWith("Could not create the comment matrix:\n") &&
                     seen.text.contains("specification document of the project"),
                 qPrintable(seen.text));
        // The document must be unchanged byte for byte, not merely still there.
        QCOMPARE(read(other), before);

        Seen note;
        // The second case aims at the very document that is open, which is refused with a message
        // of its own.
        auto notes_file = save_as("PDF with comments for the customer (*.pdf)", viewer.doc()->path());
        auto notes_box = any_box(&note);
        viewer.export_commented_pdf();
        QVERIFY(notes_file->answered && notes_box->answered);
        QCOMPARE(note.title, QString("Exporting error"));
        QVERIFY(note.text.contains("is the open document"));
    }

    void without_project_or_document_a_note_says_why() {
        PDFViewer viewer;
        Seen seen;
        // Only a message box is armed, because both commands must stop before they ask for a file
        // name.
        auto box = any_box(&seen);
        viewer.export_comment_matrix();
        QVERIFY(box->answered);
        QCOMPARE(seen.text,
                 QString("Start a project first: the comment matrix covers every document of the project."));
        Seen note;
        auto again = any_box(&note);
        viewer.export_commented_pdf();
        QVERIFY(again->answered);
        QCOMPARE(note.text, QString("First open a PDF document to export its comments."));
    }
};

// Main window, menus and dialogs need a full QApplication, so unlike a test without a GUI this one
// needs a display platform to run on.
QTEST_MAIN(ExportCommandsTest)
#include "export_commands_test.moc"
