// Saving, automatic saving and loading of comment files through the main window.
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include "files/json_text.h"
#include "pdf_fixtures.h"
#include "review_test_support.h"
#include "view/geometry.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// The text is taken by value, so the replacement edits a copy and the caller's bytes stay as they
// were. The input must have bare "\n" line ends: where the platform's line end is "\r\n", an
// existing "\r\n" would come out as "\r\r\n".
QByteArray with_platform_line_ends(QByteArray text) {
    return text.replace("\n", QByteArray::fromStdString(std::string(platform_line_end())));
}

// Returns a copy, so a list taken before a load or an edit can still be compared after it, even
// after the window is gone. The canvas pointer is not checked: page_index must be a page of the
// open document.
std::vector<Dot> dots_of(PDFViewer& viewer, int page_index) {
    return viewer.page_column().canvas_at(page_index)->comments_on_page;
}

// The order of the dots counts, and positions must match to the pixel. Passing both end iterators
// makes lists of different length unequal instead of reading past the shorter one.
bool same_dots(const std::vector<Dot>& a, const std::vector<Dot>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Dot& x, const Dot& y) {
        return x.pos == y.pos && x.id == y.id && x.number == y.number;
    });
}

// A file with a point on page 1, a point without position on page 3 and a page beyond the last.
const QByteArray loaded_file = with_platform_line_ends(
    "{\n"
    "    \"0\": {\n"
    "        \"1.1\": {\n"
    "            \"internal\": \"x\",\n"
    "            \"response\": \"y\",\n"
    "            \"norm_x\": 0.5,\n"
    "            \"norm_y\": 0.25\n"
    "        }\n"
    "    },\n"
    "    \"2\": {\n"
    "        \"3.1\": {\n"
    "            \"response\": \"corner\",\n"
    "            \"count\": 3\n"
    "        }\n"
    "    },\n"
    "    \"7\": {\n"
    "        \"8.1\": \"beyond the last page\"\n"
    "    }\n"
    "}");

}  // namespace

Q_DECLARE_METATYPE(QMessageBox::Icon)

class CommentFileCommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Made anew for every test; points_come_back_after_a_restart also replaces it midway to stand
    // for a restart of the program.
    std::unique_ptr<PDFViewer> viewer_;
    QString pdf_;
    QString review_folder_;
    // Where the naming rule puts the points of pdf_ while no project is set. init works out the
    // path but creates neither the folder nor the file.
    QString comment_file_;

    // Valid between init and cleanup. Call it again after viewer_ has been replaced, as a
    // reference kept from before would dangle.
    PDFViewer& viewer() { return *viewer_; }

    // The test:: is needed because this member hides the free function of the same name. Placing a
    // point also sets off an automatic save, which several tests rely on by reading the file
    // straight afterwards.
    void place_point(int page_index, QPoint pos, const QString& text) {
        test::place_point(viewer(), page_index, pos, text);
    }

private slots:
    // Qt Test runs this before each test function and each data row. dir_ belongs to the test
    // object and outlives them, so files such as copy.json or other.json stay behind; cleanup
    // takes away what lies at the review folder's path.
    void init() {
        viewer_ = std::make_unique<PDFViewer>();
        viewer().show();
        pdf_ = write_pdf(dir_.path(), "spec.pdf", 3);
        review_folder_ = dir_.filePath("Review and Response");
        comment_file_ = QDir(review_folder_).filePath("spec_NoRef.json");
    }
    // The window goes first, so a file it might still write while closing is removed along with
    // the folder and cannot reach the next test.
    void cleanup() {
        viewer_.reset();
        QDir(review_folder_).removeRecursively();
        // For the test that puts a plain file at the folder's path, which removeRecursively does
        // not delete. After the others there is nothing left here and the failed removal is
        // ignored.
        QFile::remove(review_folder_);
    }

    // Each of the three pages gets a key, counted from 0, even without points. The comparison is
    // by bytes, so it also fixes the indent of four and the missing line end after the last brace.
    void fresh_document_is_written_with_empty_page_objects() {
        viewer().load_pdf(pdf_);
        CoutCapture out;
        viewer().auto_save_comments();
        QCOMPARE(read_bytes(comment_file_),
                 with_platform_line_ends("{\n    \"0\": {},\n    \"1\": {},\n    \"2\": {}\n}"));
        QCOMPARE(out.text(), "Auto-save successful: " + QDir::toNativeSeparators(comment_file_) + "\n");
    }

    void points_come_back_after_a_restart() {
        viewer().load_pdf(pdf_);
        place_point(0, {100, 150}, "Druck prüfen\nzweite Zeile");
        place_point(2, {333, 444}, "図面 \"C4\"");
        place_point(2, {500, 700}, "third");
        // No save is called here: the bytes are there because each placed point was saved
        // automatically.
        const QByteArray written = read_bytes(comment_file_);
        std::vector<std::vector<Dot>> placed;
        for (int i = 0; i < 3; ++i) placed.push_back(dots_of(viewer(), i));

        // The new window is built before the assignment destroys the old one, so both exist for a
        // moment.
        viewer_ = std::make_unique<PDFViewer>();
        viewer().show();
        viewer().load_pdf(pdf_);
        viewer().load_comments(false);
        for (int i = 0; i < 3; ++i) {
            const std::vector<Dot> loaded = dots_of(viewer(), i);
            // A failed QCOMPARE returns from the test, so the loop below never indexes past the
            // end of placed[i].
            QCOMPARE(loaded.size(), placed[i].size());
            for (std::size_t k = 0; k < loaded.size(); ++k) {
                QCOMPARE(loaded[k].id, placed[i][k].id);
                // Through the normalised position and back, a pixel may be lost to truncation.
                QVERIFY((loaded[k].pos - placed[i][k].pos).manhattanLength() <= 2);
            }
        }
        QCOMPARE(CommentStore::internal(viewer().review().session().store().page(0)->at("1.1")),
                 QString("Druck prüfen\nzweite Zeile"));
        // Saving without an edit must give the same bytes although the dots may have moved by a
        // pixel on each axis. Positions worked out again from the dots' pixels could drift a
        // little with each restart.
        viewer().auto_save_comments();
        QCOMPARE(read_bytes(comment_file_), written);
    }

    void commands_without_a_document_do_nothing() {
        CoutCapture out;
        viewer().auto_save_comments();
        viewer().save_comments();
        viewer().load_comments(true);
        QVERIFY(!QFileInfo::exists(review_folder_));
        // The three calls together print this one line, and none of them opens a dialog.
        QCOMPARE(out.text(), QString("No open PDF-file to save the comment-file.\n"));

        ModalDriver driver;
        // The answer is set up before the call, since a modal box holds the call until it is
        // closed.
        driver.press(QMessageBox::Ok);
        // Without an argument the call is not silent, so the missing document is reported in a
        // box.
        viewer().load_comments();
        QVERIFY(driver.answered());
        QCOMPARE(driver.title(), QString("Note"));
        QCOMPARE(driver.text(), QString("First open a PDF document before loading comments."));
        QCOMPARE(driver.icon(), QMessageBox::Warning);
    }

    void comment_file_goes_to_the_base_folders_review_folder() {
        viewer().load_pdf(pdf_);
        QCOMPARE(viewer().get_save_directory_and_name(".json"), QDir::toNativeSeparators(comment_file_));
        // The folder exists by now although no point has been saved.
        QVERIFY(QFileInfo(review_folder_).isDir());

        // A document of the project, here one in a subfolder, has its files in the project's review
        // folder.
        QTemporaryDir project;
        QVERIFY(QDir(project.path()).mkpath("sub"));
        // The same file name as pdf_, so that the folder alone tells the two documents' paths
        // apart.
        const QString inside = write_pdf(project.filePath("sub"), "spec.pdf", 1);
        ProjectInfo info = viewer().project_info();
        // The reference goes into the file name without its outer spaces and its slash: " P-17/ä "
        // becomes "P-17ä" and takes the place of "NoRef".
        info.set_field("Internal ref", " P-17/ä ");
        viewer().set_project(project.path(), info);
        QVERIFY(viewer().load_pdf(inside));
        QCOMPARE(viewer().get_save_directory_and_name("_marked.pdf"),
                 QDir::toNativeSeparators(project.filePath("Review and Response/spec_P-17ä_marked.pdf")));
        QVERIFY(QFileInfo(project.filePath("Review and Response")).isDir());
        QVERIFY(!viewer().lbl_outside_project()->isVisible());

        // One from outside the project keeps them beside it, and the status bar says so.
        QVERIFY(viewer().load_pdf(pdf_));
        // The expected path is canonical, with symbolic links resolved, as a temporary folder may
        // be reached through one. canonicalFilePath gives an empty string for a missing path; the
        // folder was found to exist at the start of this test.
        QCOMPARE(viewer().get_save_directory_and_name("_marked.pdf"),
                 QDir::toNativeSeparators(QFileInfo(review_folder_).canonicalFilePath() +
                                          "/spec_P-17ä_marked.pdf"));
        // isVisible is true only if the window itself is shown, which is why init calls show().
        QVERIFY(viewer().lbl_outside_project()->isVisible());
        QCOMPARE(viewer().lbl_outside_project()->text(), "Not part of the project " +
                                                             QFileInfo(project.path()).fileName() +
                                                             ": its points are kept beside it");
        // Taking the project away takes the word away.
        viewer().set_project(QString(), viewer().project_info());
        QVERIFY(!viewer().lbl_outside_project()->isVisible());
    }

    void a_file_made_meanwhile_is_merged_not_replaced() {
        // A file that appeared after the document was opened (a colleague's first save): it held no
        // points of this window's, so its points and the ones placed here are merged, none replaced.
        viewer().load_pdf(pdf_);
        QVERIFY(QDir().mkpath(review_folder_));
        // Written after load_pdf, so the window's store knows nothing of these points when the
        // next automatic save meets them.
        write_bytes(comment_file_, loaded_file);
        place_point(1, {40, 40}, "new");
        place_point(1, {60, 60}, "kept");
        // The keys are taken out because saving adds them to the points, while loaded_file has
        // none.
        const Json written = without_point_keys(read_json_text(read_bytes(comment_file_).toStdString()));
        const Json theirs = read_json_text(loaded_file.toStdString());
        // Records are compared as text, which also covers "8.1", whose value is a plain string and
        // not an object.
        for (const auto& [page, points] : theirs.items())
            for (const auto& [id, record] : points.items())
                QCOMPARE(written.at(page).at(id).dump(), record.dump());
        // Pages "0", "2" and "7" come from the file, page "1" from the two points placed here.
        QCOMPARE(written.size(), std::size_t(4));
        // Ids start with the page number counted from 1, so the first point on page index 1 is
        // "2.1".
        QCOMPARE(written.at("1").at("2.1").at("internal").get<std::string>(), std::string("new"));
        QCOMPARE(written.at("1").at("2.2").at("internal").get<std::string>(), std::string("kept"));

        // Opening the document again brings the file's points back with it.
        const QByteArray before = read_bytes(comment_file_);
        viewer().load_pdf(pdf_);
        QCOMPARE(without_point_keys(viewer().review().session().store().json()).dump(), written.dump());
        CoutCapture out;
        viewer().auto_save_comments();
        QVERIFY2(out.text().startsWith("Auto-save successful: "), qPrintable(out.text()));
        // With nothing changed since the load, saving again leaves the bytes as they were.
        QCOMPARE(read_bytes(comment_file_), before);
    }

    void plain_file_in_place_of_the_review_folder() {
        // With a file at this path the review folder cannot be created, so the automatic save
        // after placing the point has to fail.
        write_bytes(review_folder_, "not a folder");
        viewer().load_pdf(pdf_);
        CoutCapture out;
        place_point(0, {40, 40}, "lost to the file system");
        QVERIFY2(out.text().startsWith("Auto-save failed: "), qPrintable(out.text()));
        QCOMPARE(read_bytes(review_folder_), QByteArray("not a folder"));
        // The store keeps the point.
        QVERIFY(viewer().review().session().store().page(0)->contains("1.1"));
    }

    // A project folder that cannot be reached (here one under a plain file) holds no document: the
    // points of the open one are saved beside it.
    void a_project_folder_that_cannot_be_reached_keeps_the_points_beside_the_document() {
        viewer().load_pdf(pdf_);
        write_bytes(dir_.filePath("plain"), "x");
        viewer().set_project(dir_.filePath("plain/project"), viewer().project_info());
        QVERIFY(viewer().lbl_outside_project()->isVisible());
        CoutCapture out;
        place_point(0, {40, 40}, "kept beside the document");
        QVERIFY2(out.text().startsWith("Auto-save successful: "), qPrintable(out.text()));
        QVERIFY(read_bytes(comment_file_).contains("kept beside the document"));
        // The file in the way is neither replaced by a folder nor written to.
        QCOMPARE(read_bytes(dir_.filePath("plain")), QByteArray("x"));
    }

    void loading_places_the_dots_and_writes_back_what_it_read() {
        // Zoom and a quarter turn are set before the document is opened, so the dots must be
        // placed through the whole view transform and not just scaled.
        viewer().page_column().set_view(2.0, 90);
        viewer().load_pdf(pdf_);
        QVERIFY(QDir().mkpath(review_folder_));
        write_bytes(comment_file_, loaded_file);
        CoutCapture out;
        viewer().load_comments(false);  // the expected file exists: no dialog
        QCOMPARE(out.text(),
                 "Comments successfully loaded from: " + QDir::toNativeSeparators(comment_file_) + "\n");

        const PageSize size{612, 792};
        const ViewTransform view{2.0, 90};
        QCOMPARE(dots_of(viewer(), 0).size(), std::size_t(1));
        // norm_x 0.5 and norm_y 0.25 of a 612 by 792 page give the page position (306, 198).
        QCOMPARE(dots_of(viewer(), 0)[0].pos, page_to_canvas({306, 198}, size, view));
        QCOMPARE(dots_of(viewer(), 0)[0].id, QString("1.1"));
        QVERIFY(dots_of(viewer(), 1).empty());
        // The page's top-left corner turns to the canvas's right edge, one pixel past its last: the
        // dot stands on the last pixel.
        const QPoint corner = page_to_canvas({0, 0}, size, view);
        QCOMPARE(corner, QPoint(image_rect(size, view).size.width(), 0));
        // Point "3.1" has neither norm_x nor norm_y and is placed as if both were 0. At zoom 2,
        // turned by 90 degrees, the canvas is 792 × 2 = 1584 wide: the corner falls on x = 1584
        // and the dot on 1583.
        QCOMPARE(dots_of(viewer(), 2)[0].pos, corner - QPoint(1, 0));

        ModalDriver driver;
        const QString copy = dir_.filePath("copy.json");
        driver.choose_file(copy);
        viewer().save_comments();
        QCOMPARE(driver.title(), QString("Save as"));
        // What the program does not use survives the round trip: the extra "count", the page
        // beyond the last, and the missing "internal", which is not filled in.
        QCOMPARE(without_point_keys(read_bytes(copy)), loaded_file);
    }

    // The rows break the file at different depths, from its syntax down to a single field's type.
    // The silent flag varies between them because a damaged file must be reported in either mode.
    void loading_failures_keep_store_and_dots_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("silent");
        QTest::newRow("invalid JSON") << QByteArray("{\"0\": {") << false;
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}") << true;
        QTest::newRow("top level array") << QByteArray("[{}]") << false;
        QTest::newRow("page object not an object") << QByteArray("{\"1\": [1]}") << true;
        QTest::newRow("record not an object") << QByteArray("{\"0\": {\"1.1\": \"text\"}}") << false;
        QTest::newRow("norm_x a text") << QByteArray("{\"2\": {\"3.1\": {\"norm_x\": \"0.5\"}}}") << true;
    }
    void loading_failures_keep_store_and_dots() {
        QFETCH(QByteArray, content);
        QFETCH(bool, silent);
        viewer().load_pdf(pdf_);
        QVERIFY(QDir().mkpath(review_folder_));
        write_bytes(comment_file_, loaded_file);
        // A good load comes first, so there are points and a dot that a failed load could destroy.
        viewer().load_comments(true);
        const Json store_before = viewer().review().session().store().json();
        const std::vector<Dot> dots_before = dots_of(viewer(), 0);
        QCOMPARE(dots_before.size(), std::size_t(1));

        write_bytes(comment_file_, content);
        ModalDriver driver;
        driver.press(QMessageBox::Ok);
        CoutCapture out;
        // Silent spares the user the question about a missing file, not the report of a damaged
        // one.
        viewer().load_comments(silent);
        QVERIFY(driver.answered());
        QCOMPARE(driver.title(), QString("Loading error"));
        QCOMPARE(driver.icon(), QMessageBox::Critical);
        // The fixed opening is 45 characters long with its line break, so a size above 46 means
        // that at least two characters of detail follow.
        QVERIFY2(driver.text().startsWith("Something went wrong while loading the file:\n") &&
                     driver.text().size() > 46,
                 qPrintable(driver.text()));
        // It names the file, in the user's words; the parser's own text is for the log.
        QVERIFY2(driver.text().contains(QDir::toNativeSeparators(comment_file_)) &&
                     !driver.text().contains("json.exception"),
                 qPrintable(driver.text()));
        QCOMPARE(viewer().review().session().store().json().dump(), store_before.dump());
        QVERIFY(same_dots(dots_of(viewer(), 0), dots_before));
        // A failed load must not print the line that reports success.
        QCOMPARE(out.text(), QString());
        // The file that failed is not the store's: the next automatic save leaves it alone.
        viewer().auto_save_comments();
        QCOMPARE(read_bytes(comment_file_), content);
    }

    // A point id twice in one page would keep only the second remark: the file is refused like a
    // damaged one, with the id and its place named, and the next click leaves it as it is.
    void duplicate_point_id_is_refused_and_kept() {
        viewer().load_pdf(pdf_);
        QVERIFY(QDir().mkpath(review_folder_));
        const QByteArray twice =
            "{\n    \"0\": {\n        \"1.1\": {\"internal\": \"first\"},\n"
            "        \"1.1\": {\"internal\": \"second\"}\n    }\n}";
        write_bytes(comment_file_, twice);
        ModalDriver driver;
        driver.press(QMessageBox::Ok);
        viewer().load_comments(true);
        QVERIFY(driver.answered());
        QCOMPARE(driver.title(), QString("Loading error"));
        QVERIFY2(driver.text().contains(QDir::toNativeSeparators(comment_file_) +
                                        "\nline 4, column 9: duplicate key \"1.1\""),
                 qPrintable(driver.text()));
        // Neither of the two remarks is taken over; the page is as empty as in a fresh document.
        QVERIFY(viewer().review().session().store().page(0)->empty());

        CoutCapture out;
        // The new point gets the id "1.1" too, as the store is empty. The save must still not
        // overwrite the refused file.
        place_point(0, {40, 40}, "new");
        // Read again a few times first: another computer may have been caught writing it.
        QTRY_VERIFY_WITH_TIMEOUT(out.text().startsWith("Auto-save failed: "), 10000);
        QCOMPARE(read_bytes(comment_file_), twice);
        QVERIFY(viewer().review().session().store().page(0)->contains("1.1"));
    }

    void missing_comment_file_can_be_picked_by_hand() {
        viewer().load_pdf(pdf_);
        const QString elsewhere = dir_.filePath("other.json");
        write_bytes(elsewhere, loaded_file);

        viewer().load_comments(true);  // silent: nothing to ask
        // The three empty page objects of a fresh document; the count is the same after No is
        // pressed below.
        QCOMPARE(viewer().review().session().store().json().size(), std::size_t(3));

        ModalDriver refuse;
        refuse.press(QMessageBox::No);
        viewer().load_comments(false);
        QCOMPARE(refuse.title(), QString("File not found"));
        QCOMPARE(refuse.text(), QString("No comment-file found for this document."));
        QCOMPARE(refuse.informative_text(), QString("Do you want to search for a file manually?"));
        QCOMPARE(refuse.icon(), QMessageBox::NoIcon);
        QCOMPARE(viewer().review().session().store().json().size(), std::size_t(3));

        ModalDriver box;
        ModalDriver file;
        // Clicking Yes opens the file dialog from within the click, so its answer is set up first.
        // The lambda holds file by reference, so file must live until load_comments returns.
        box.when_modal([&file, elsewhere](QWidget* modal) {
            file.choose_file(elsewhere);
            qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
        });
        viewer().load_comments(false);
        QVERIFY(file.answered());
        QCOMPARE(file.title(), QString("Open Comment file"));
        // Page "7" is in the picked file but not in a fresh store of three pages, so it shows that
        // the file was really loaded.
        QVERIFY(viewer().review().session().store().json().contains("7"));
        QCOMPARE(dots_of(viewer(), 0).size(), std::size_t(1));

        // The automatic save still writes to the naming rule's path, not to the file picked.
        viewer().auto_save_comments();
        QCOMPARE(without_point_keys(read_bytes(comment_file_)), loaded_file);
        QCOMPARE(read_bytes(elsewhere), loaded_file);
    }

    void manual_save_can_be_cancelled() {
        viewer().load_pdf(pdf_);
        ModalDriver driver;
        // An empty path makes the driver leave the dialog without a choice.
        driver.choose_file(QString());
        CoutCapture out;
        viewer().save_comments();
        QVERIFY(driver.answered());
        QCOMPARE(out.text(), QString());
        // The review folder is made even when the dialog is cancelled, but no comment file appears
        // in it.
        QVERIFY(QFileInfo(review_folder_).isDir());
        QVERIFY(!QFileInfo::exists(comment_file_));
    }
};

// QTEST_MAIN sets up the QApplication that the windows need. The .moc include below it is required
// because a class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(CommentFileCommandsTest)
#include "comment_file_commands_test.moc"
