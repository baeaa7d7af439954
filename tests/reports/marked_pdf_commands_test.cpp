/*
 * Runs the marked PDF export in a real viewer and checks the boxes it shows, the file it writes
 * and the files it has to leave alone. Points go into the session's store in memory, the export
 * draws them into a copy, and the copy is read back as text lines and rendered pages. The dialogs
 * are modal and hold up the calling test, so their answers are set up with save_as and note_box
 * before the export starts. Afterwards the answered flags show that the expected dialogs really
 * came.
 */
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "../project/dialog_driving.h"
#include "app/main_window.h"
#include "base/debug_log.h"
#include "link_fixture.h"
#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "pdf_readback.h"
#include "stored_points.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// A file that can't be opened reads as "<missing>", which keeps it apart from an empty one when
// contents are compared.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What a message box showed, copied out while it was open. The icon starts as NoIcon, so an icon
// check can't pass on a box that never came.
struct Seen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Sets up the answer to a message box: its texts and icon are copied before the click that ends
// it. The caller's Seen is written later through the pointer, so it must live until the box has
// been answered.
std::shared_ptr<ModalAnswer> note_box(Seen* seen, QMessageBox::StandardButton press = QMessageBox::Ok) {
    return when_modal_of<QMessageBox>([seen, press](QMessageBox* box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        // A box without the wanted button is closed instead, so that the test doesn't stay stuck
        // in it.
        if (QAbstractButton* button = box->button(press)) return button->click();
        box->close();
    });
}

// Sets up the answer to the file dialog. An empty path accepts the name the dialog proposes; the
// title and that proposal are copied out for callers who pass somewhere to put them, and both must
// outlive the dialog.
std::shared_ptr<ModalAnswer> save_as(const QString& path, QString* title = nullptr,
                                     QString* proposed = nullptr) {
    return when_modal_of<QFileDialog>([=](QFileDialog* dialog) {
        if (title) *title = dialog->windowTitle();
        // Read before selectFile, which would put the test's own path in its place. An empty
        // selection gives an empty string.
        if (proposed) *proposed = dialog->selectedFiles().value(0);
        if (!path.isEmpty()) dialog->selectFile(path);
        // QFileDialog::accept is protected, so it is called by name. The direct call runs it
        // inside this handler, and a question about replacing a file comes up before it returns.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

// Pages count from 0 and the whole line must match: looking for "1.1" doesn't find "11.1".
bool has_line(const PdfSummary& pdf, int page, const QString& text) {
    for (const auto& line : pdf.lines)
        if (line.page == page && line.text == text) return true;
    return false;
}

}  // namespace

// The home folder lasts as long as the test object, because the debug log opened in it is read
// again by a later test. Documents and viewers are made anew in the tests that use them.
class MarkedPdfCommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir home;

    // Opens a two-page document and gives the session a known store. Store keys count pages from
    // 0, so key "1" puts point 2.1 on the second page.
    void open_document(PDFViewer& viewer, const QString& folder) {
        QVERIFY(viewer.load_pdf(
            write_pdf(folder, "spec.pdf", {FixturePage(595, 842), FixturePage(842, 595, 90)})));
        CommentStore store = CommentStore::with_empty_pages(2);
        store.json()["1"]["2.1"] = {{"internal", ""}, {"response", "r"}, {"norm_x", 0.5}, {"norm_y", 0.25}};
        // Key "7" lies beyond the two pages: 8.1 is in the store but must not turn up in an
        // export.
        store.json()["7"]["8.1"] = {{"norm_x", 0.5}, {"norm_y", 0.5}};
        viewer.review().session().replace_store(std::move(store));
    }

private slots:
    void initTestCase() {
        // HOME and the test paths are set before the log is opened and before a viewer exists,
        // which keeps the run out of the user's own folders.
        qputenv("HOME", home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        QVERIFY2(DebugLog::open(QDir(home.path()).filePath("debug_log.txt"), &error), qPrintable(error));
    }

    void without_document_shows_a_note() {
        PDFViewer viewer;
        Seen seen;
        auto answer = note_box(&seen);
        // The click returns only after the modal box has been answered, so the checks can follow
        // directly.
        find_button(&viewer, "Printable PDF (with dots)")->click();
        QVERIFY(answer->answered);
        QCOMPARE(seen.title, QString("Note"));
        QCOMPARE(seen.text, QString("First open a PDF document to create a highlighted version."));
        QCOMPARE(seen.icon, QMessageBox::Warning);
    }

    // The store in memory is drawn (a point placed a moment ago included); the view's zoom and
    // rotation change nothing in the file.
    void exports_the_store_whatever_the_view() {
        QTemporaryDir dir;
        PDFViewer viewer;
        open_document(viewer, dir.path());
        // Changes the session's store after the document was opened, without a save in this test;
        // finding 1.1 in the copy shows that the export draws from memory.
        change_stored_points(viewer.review().session(), [](Json& points) {
            points["0"]["1.1"] = {{"internal", "new"}, {"response", ""}, {"norm_x", 0.1}, {"norm_y", 0.9}};
        });

        QString title, proposed;
        Seen done;
        // The empty path takes the proposed name, so the file read back below also proves that the
        // proposal can be written as it stands, in its subfolder.
        auto file_answer = save_as(QString(), &title, &proposed);
        auto box_answer = note_box(&done);
        viewer.export_marked_pdf();
        QVERIFY(file_answer->answered && box_answer->answered);
        const QString path = QDir(dir.path()).filePath("Review and Response/spec_NoRef_marked.pdf");
        QCOMPARE(title, QString("Save marked PDF"));
        QCOMPARE(proposed, path);
        QCOMPARE(done.title, QString("Succes"));
        QCOMPARE(done.text, "Printable PDF with dots successfully generated:\n" + path);
        QCOMPARE(done.icon, QMessageBox::Information);

        const PdfSummary pdf = read_pdf(path);
        QCOMPARE(pdf.page_count, 2);
        QVERIFY(has_line(pdf, 0, "1.1"));
        QVERIFY(has_line(pdf, 1, "2.1"));
        QVERIFY(!has_line(pdf, 0, "8.1") && !has_line(pdf, 1, "8.1"));

        // Zoom 2.0 and a quarter turn are set between two exports of the same store. The copies
        // are compared as rendered pages, so only what is drawn counts, not the bytes of the
        // files.
        viewer.page_column().set_view(2.0, 90);
        const QString turned = dir.filePath("turned.pdf");
        auto again = save_as(turned);
        auto again_done = note_box(&done);
        viewer.export_marked_pdf();
        QVERIFY(again->answered && again_done->answered);
        for (int page = 0; page < 2; ++page)
            QCOMPARE(render_pdf_page(turned, page), render_pdf_page(path, page));
    }

    // A carried point still waiting for its place has no dot in the copy: its pages come out as they
    // do without it. One carried to its text, or placed by hand, is drawn like any other.
    void a_point_waiting_for_its_place_is_not_drawn() {
        QTemporaryDir dir;
        PDFViewer viewer;
        open_document(viewer, dir.path());
        // Builds carried points that differ only in position and carry_state, so a difference in
        // drawing comes from the state.
        const auto carried = [](double x, double y, const char* state) {
            return Json{{"internal", "i"},     {"response", "r"},      {"norm_x", x},
                        {"norm_y", y},         {"previous_id", "4.4"}, {"previous_document", "A.pdf"},
                        {"carry_state", state}};
        };
        change_stored_points(viewer.review().session(), [&](Json& store) {
            store["0"]["1.1"] = carried(0.3, 0.3, "carried");
            store["0"]["1.2"] = carried(0.6, 0.6, "placed by hand");
        });
        // Sets up fresh answers for each export. The local Seen is safe to point at because the
        // export returns only after its box is closed.
        const auto export_to = [&](const QString& path) {
            Seen done;
            auto file_answer = save_as(path);
            auto box_answer = note_box(&done);
            viewer.export_marked_pdf();
            QVERIFY(file_answer->answered && box_answer->answered);
            QCOMPARE(done.title, QString("Succes"));
        };
        // The copy to compare with must be made before the waiting points are added.
        const QString without = dir.filePath("without.pdf");
        export_to(without);
        change_stored_points(viewer.review().session(), [&](Json& store) {
            // One waiting point on each page, so that the page comparison below tests both.
            store["0"]["1.3"] = carried(0.5, 0.1, "not found");
            store["1"]["2.2"] = carried(0.7, 0.7, "not found");
        });
        const QString with = dir.filePath("with.pdf");
        export_to(with);

        const PdfSummary pdf = read_pdf(with);
        QVERIFY(has_line(pdf, 0, "1.1") && has_line(pdf, 0, "1.2") && has_line(pdf, 1, "2.1"));
        // The text check would miss a dot drawn without its number; the rendered pages below catch
        // that.
        QVERIFY(!has_line(pdf, 0, "1.3") && !has_line(pdf, 1, "2.2"));
        for (int page = 0; page < 2; ++page)
            QCOMPARE(render_pdf_page(with, page), render_pdf_page(without, page));
    }

    // Saving over the open document is refused and leaves it whole; a document whose file is gone
    // ends in the same box.
    void failures_show_the_exporting_error() {
        QTemporaryDir dir;
        PDFViewer viewer;
        open_document(viewer, dir.path());
        const QString source = viewer.doc()->path();
        // Taken before the export, to compare with the file after the refusal.
        const QByteArray original = read(source);

        Seen error;
        std::shared_ptr<ModalAnswer> box;
        // The same file as the open document under another spelling, with "./" in the path.
        auto file_answer = save_as(QDir(dir.path()).filePath("./spec.pdf"));
        // The file dialog's own question about replacing the file comes first; the error box after it.
        auto replace = when_modal_of<QMessageBox>([&](QMessageBox* question) {
            // The question and the error are both message boxes, so the answer to the error is set
            // up only once the question is showing. It must come before the click on Yes, which
            // lets the export run on to the error.
            box = note_box(&error);
            question->button(QMessageBox::Yes)->click();
        });
        viewer.export_marked_pdf();
        // The box stays null if the question never came, so this is checked before it is used.
        QVERIFY(box);
        QVERIFY(file_answer->answered && replace->answered && box->answered);
        QCOMPARE(error.title, QString("Exporting error"));
        QCOMPARE(error.icon, QMessageBox::Critical);
        QVERIFY(error.text.startsWith("Could not create the marked PDF:\n"));
        QCOMPARE(read(source), original);

        // The viewer still has the document open while its file is removed. The new target doesn't
        // exist yet, so no question about replacing comes first.
        QVERIFY(QFile::remove(source));
        auto second = save_as(dir.filePath("out.pdf"));
        auto second_box = note_box(&error);
        viewer.export_marked_pdf();
        // The error still holds the first failure's title, so it is the answered flag that shows
        // the second box came and filled it again.
        QVERIFY(second->answered && second_box->answered);
        QCOMPARE(error.title, QString("Exporting error"));
        QVERIFY(!QFile::exists(dir.filePath("out.pdf")));
    }

    // The marked PDF never replaces the open document or a specification document of the project,
    // whether named directly or reached through a link; the refusal is shown and logged.
    void never_replaces_a_document_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("link");  // "name>target": a symbolic link, "name=target": a hard link
        // The document the error must name, which for a link is its target and not the chosen
        // path.
        QTest::addColumn<QString>("named");
        QTest::newRow("a specification") << "notes.pdf"
                                         << ""
                                         << "notes.pdf";
        QTest::newRow("a specification of another kind") << "terms.docx"
                                                         << ""
                                                         << "terms.docx";
        // The target is relative to the link's own folder: from out/, "../spec.pdf" leads to
        // spec.pdf in the project.
        QTest::newRow("symbolic link to the open document") << "out/link.pdf"
                                                            << "out/link.pdf>../spec.pdf"
                                                            << "spec.pdf";
        // Both names are relative to the project folder here, unlike the symbolic link's target.
        QTest::newRow("hard link to a specification") << "out/copy.pdf"
                                                      << "out/copy.pdf=notes.pdf"
                                                      << "notes.pdf";
    }
    void never_replaces_a_document() {
        QFETCH(QString, chosen);
        QFETCH(QString, link);
        QFETCH(QString, named);
        QTemporaryDir dir;
        const QDir project(dir.path());
        PDFViewer viewer;
        open_document(viewer, dir.path());
        viewer.set_project(dir.path(), viewer.project_info());
        // The specification documents are written after the project is set, so the export has to
        // know of them without the project being set again.
        write_pdf(dir.path(), "notes.pdf", {FixturePage(595, 842)});
        QFile terms(project.filePath("terms.docx"));
        QVERIFY(terms.open(QIODevice::WriteOnly) && terms.write("terms") == 5);
        terms.close();
        // The folder out must exist before a link is made in it, and notes.pdf before a hard link
        // to it; otherwise make_link throws.
        QVERIFY(project.mkpath("out"));
        make_link(project, link);
        const QByteArray document = read(viewer.doc()->path());
        const QByteArray notes = read(project.filePath("notes.pdf"));
        // The log is shared by the whole run. Its size in bytes marks where this row's entries
        // begin.
        const qint64 log_before = QFileInfo(DebugLog::path()).size();

        Seen error;
        std::shared_ptr<ModalAnswer> box;
        auto file_answer = save_as(project.filePath(chosen));
        auto replace = when_modal_of<QMessageBox>([&](QMessageBox* question) {
            // Set up from within the question, before Yes is clicked, so that it meets the error
            // box and not the question itself.
            box = note_box(&error);
            question->button(QMessageBox::Yes)->click();
        });
        find_button(&viewer, "Printable PDF (with dots)")->click();
        QVERIFY(box);
        QVERIFY(file_answer->answered && replace->answered && box->answered);
        QCOMPARE(error.title, QString("Exporting error"));
        QVERIFY2(error.text.startsWith("Could not create the marked PDF:\n") && error.text.contains(named),
                 qPrintable(error.text));
        QCOMPARE(read(viewer.doc()->path()), document);
        QCOMPARE(read(project.filePath("notes.pdf")), notes);
        QCOMPARE(read(project.filePath("terms.docx")), QByteArray("terms"));
        // Skips what was logged earlier; the refusal must be the first entry after that.
        const QByteArray logged = read(DebugLog::path()).mid(log_before);
        QVERIFY2(logged.startsWith("ERROR:root:Could not create the marked PDF: "), logged.constData());
    }

    // Keys beyond the document or no page number at all, and odd values, whatever a loaded comment
    // file may hold: the export draws the document's own points and succeeds.
    void exports_an_odd_store() {
        QTemporaryDir dir;
        PDFViewer viewer;
        open_document(viewer, dir.path());
        change_stored_points(viewer.review().session(), [](Json& store) {
            // Only the texts are odd here, a list and a null. The position is valid, so the point
            // must still be drawn.
            store["0"]["1.1"] = {
                {"internal", {1, 2}}, {"response", nullptr}, {"norm_x", 0.3}, {"norm_y", 0.3}};
            store["5"] = {{"6.1", "not a record"}};
            store["x"] = "not a page";
            // As a number "01" would be 1, the second page, but it isn't that page's key "1", so
            // 9.9 must not appear there.
            store["01"]["9.9"] = {{"norm_x", 0.5}, {"norm_y", 0.5}};
        });
        Seen done;
        const QString path = dir.filePath("marked.pdf");
        auto file_answer = save_as(path);
        auto box_answer = note_box(&done);
        viewer.export_marked_pdf();
        QVERIFY(file_answer->answered && box_answer->answered);
        QCOMPARE(done.title, QString("Succes"));
        const PdfSummary pdf = read_pdf(path);
        QVERIFY(has_line(pdf, 0, "1.1") && has_line(pdf, 1, "2.1"));
        // 8.1 comes from open_document's key "7"; the other two were added above.
        for (const char* id : {"6.1", "8.1", "9.9"}) QVERIFY(!has_line(pdf, 0, id) && !has_line(pdf, 1, id));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(MarkedPdfCommandsTest)
#include "marked_pdf_commands_test.moc"
