// Where the points stand, as the window shows it, and the paths that could lose them: failing and
// refused saves, another program's changes, and every action that replaces the points.
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "files/json_text.h"
#include "pdf/document.h"
#include "pdf_fixtures.h"
#include "review/save_warning_bar.h"
#include "review_test_support.h"
#include "widget_lookup.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// What another program leaves behind: a whole new file renamed over the old one.
void replace_atomically(const QString& path, const QByteArray& bytes) {
    const QString temporary = path + ".other";
    write_bytes(temporary, bytes);
    QFile::remove(path);
    QVERIFY(QFile::rename(temporary, path));
}

QStringList point_ids_in(const QByteArray& file) {
    QStringList ids;
    const Json content = read_json_text(file.toStdString());
    for (const auto& [key, page] : content.items())
        for (const auto& [id, record] : page.items()) ids << QString::fromStdString(id);
    return ids;
}

const QByteArray their_file =
    "{\"0\": {\"1.1\": {\"internal\": \"theirs\", \"response\": \"r\", \"norm_x\": 0.5, "
    "\"norm_y\": 0.5}}, \"1\": {}, \"2\": {}}";

}  // namespace

class SaveStateTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<PDFViewer> viewer_;
    QString pdf_;
    QString review_folder_;
    QString comment_file_;

    PDFViewer& viewer() { return *viewer_; }
    SaveWarningBar* bar() { return viewer().save_warning_bar(); }
    QString bar_text() { return bar()->findChild<QLabel*>()->text(); }

    // The bar's buttons that the user can see, in their order.
    QStringList bar_actions() {
        QStringList shown;
        for (QPushButton* button : bar()->findChildren<QPushButton*>())
            if (button->isVisibleTo(bar())) shown << button->text();
        return shown;
    }

    void click_bar(const QString& text) {
        QPushButton* button = find_button(bar(), text);
        QVERIFY2(button && button->isVisible(), qPrintable(text));
        button->click();
    }

    void place_point(int page_index, QPoint pos, const QString& text) {
        test::place_point(viewer(), page_index, pos, text);
    }

    QStringList points_in_store() {
        QStringList ids;
        for (const auto& [key, page] : viewer().review().session().store().json().items())
            for (const auto& [id, record] : page.items()) ids << QString::fromStdString(id);
        return ids;
    }

    // The comment file becomes a folder: every write to it fails, as on a read-only or full disk.
    void make_comment_file_unwritable() {
        QFile::remove(comment_file_);
        QVERIFY(QDir().mkpath(comment_file_));
    }

private slots:
    void init() {
        viewer_ = std::make_unique<PDFViewer>();
        viewer().show();
        pdf_ = write_pdf(dir_.path(), "spec.pdf", 3);
        review_folder_ = dir_.filePath("Review and Response");
        comment_file_ = QDir(review_folder_).filePath("spec_NoRef.json");
    }
    void cleanup() {
        viewer_.reset();
        QDir(review_folder_).removeRecursively();
        QFile::remove(review_folder_);
    }

    void failing_save_shows_the_bar_until_save_as_rescues_the_points() {
        QVERIFY(viewer().load_pdf(pdf_));
        place_point(0, {100, 100}, "first");
        QVERIFY(!bar()->isVisible());
        QVERIFY2(viewer().lbl_save_status()->text().startsWith("All points saved to spec_NoRef.json at "),
                 qPrintable(viewer().lbl_save_status()->text()));

        make_comment_file_unwritable();
        CoutCapture out;
        place_point(0, {200, 200}, "second");
        QVERIFY2(out.text().startsWith("Auto-save failed: "), qPrintable(out.text()));
        QVERIFY(bar()->isVisible());
        // In its warning colours, which it takes when first shown.
        const QImage look = bar()->grab().toImage();
        QCOMPARE(look.pixelColor(QPoint(2, look.height() / 2) * look.devicePixelRatio()).rgb(),
                 QColor(0xfd, 0xe2, 0xe1).rgb());
        QVERIFY2(
            bar_text().startsWith("Points are not being saved: ") && bar_text().contains("spec_NoRef.json"),
            qPrintable(bar_text()));
        QCOMPARE(bar_actions(), (QStringList{"Retry", "Save As…"}));
        QCOMPARE(points_in_store(), (QStringList{"1.1", "1.2"}));
        QVERIFY(viewer().review().session().store().has_unsaved_changes());

        click_bar("Retry");
        QVERIFY(bar()->isVisible());

        // Closing: Cancel, a cancelled save and a failing save all keep the window and the points.
        ModalDriver cancel;
        cancel.press(QMessageBox::Cancel);
        viewer().close();
        QVERIFY(cancel.answered());
        QVERIFY(viewer().isVisible());

        for (const QString& target : {QString(), dir_.filePath("spec.pdf/under-a-file.json")}) {
            ModalDriver question, dialog, failure;
            question.when_modal([&](QWidget* modal) {
                dialog.when_modal([&](QWidget* file_dialog) {
                    if (target.isEmpty()) {
                        file_dialog->close();
                        return;
                    }
                    failure.press(QMessageBox::Ok);
                    qobject_cast<QFileDialog*>(file_dialog)->selectFile(target);
                    QMetaObject::invokeMethod(file_dialog, "accept", Qt::DirectConnection);
                });
                find_button(modal, "Save As…")->click();
            });
            viewer().close();
            QVERIFY(dialog.answered());
            QVERIFY(viewer().isVisible());
            if (!target.isEmpty()) {
                QVERIFY(failure.answered());
                QCOMPARE(failure.title(), QString("Saving error"));
                QCOMPARE(failure.icon(), QMessageBox::Critical);
            }
        }
        QCOMPARE(points_in_store(), (QStringList{"1.1", "1.2"}));

        // "Save As…" writes every point, the bar goes, and later points follow to that file.
        const QString rescue = dir_.filePath("rescue.json");
        ModalDriver save_as;
        save_as.choose_file(rescue);
        click_bar("Save As…");
        QVERIFY(save_as.answered());
        QCOMPARE(point_ids_in(read_bytes(rescue)), (QStringList{"1.1", "1.2"}));
        QVERIFY(!bar()->isVisible());
        QVERIFY(viewer().lbl_save_status()->text().startsWith("All points saved to rescue.json at "));
        place_point(1, {50, 50}, "third");
        QVERIFY(!bar()->isVisible());
        QCOMPARE(point_ids_in(read_bytes(rescue)), (QStringList{"1.1", "1.2", "2.1"}));
        QVERIFY(!viewer().review().session().store().has_unsaved_changes());
        QFile::remove(rescue);
    }

    void a_touched_file_is_saved_over_a_changed_one_is_not() {
        QVERIFY(viewer().load_pdf(pdf_));
        place_point(0, {100, 100}, "mine");

        // A backup tool touches the file: only its time changes.
        QFile touched(comment_file_);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(
            touched.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        touched.close();
        place_point(0, {300, 300}, "mine too");
        QVERIFY(!bar()->isVisible());
        QCOMPARE(point_ids_in(read_bytes(comment_file_)), (QStringList{"1.1", "1.2"}));

        // Another program replaces it: the window says so at once, and nothing is written over it.
        replace_atomically(comment_file_, their_file);
        QTRY_VERIFY(bar()->isVisible());
        QCOMPARE(bar_text(), QString("The comment file was changed outside Tallimar"));
        QCOMPARE(bar_actions(), (QStringList{"Reload", "Keep mine"}));
        place_point(2, {60, 60}, "while changed");
        QCOMPARE(read_bytes(comment_file_), their_file);
        QVERIFY(bar_text().startsWith("Points are not being saved: "));
        QCOMPARE(bar_actions(),
                 (QStringList{"Retry", "Save As…", "Reload from disk", "Replace the file on disk"}));

        // Reloading replaces unsaved points, so it asks first; then the other program's points show.
        ModalDriver ask;
        ask.press(QMessageBox::Discard);
        click_bar("Reload from disk");
        QVERIFY(ask.answered());
        QCOMPARE(ask.title(), QString("Unsaved points"));
        QCOMPARE(CommentStore::internal(viewer().review().session().store().page(0)->at("1.1")),
                 QString("theirs"));
        QCOMPARE(viewer().page_column().canvas_at(0)->comments_on_page.size(), std::size_t(1));
        QVERIFY(viewer().page_column().canvas_at(2)->comments_on_page.empty());
        QVERIFY(!bar()->isVisible());

        // The watch survived the replace: a second change is seen too, and "Keep mine" asks, naming
        // the file, before it writes. A file that holds none of these points (another document's)
        // is not merged.
        replace_atomically(comment_file_,
                           "{\"0\": {\"1.1\": {\"internal\": \"other\", \"key\": \"k-other\"}}}");
        QTRY_VERIFY(bar()->isVisible());
        ModalDriver confirm;
        confirm.press(QMessageBox::Yes);
        click_bar("Keep mine");
        QVERIFY(confirm.answered());
        QVERIFY2(confirm.text().contains(QDir::toNativeSeparators(comment_file_)),
                 qPrintable(confirm.text()));
        QCOMPARE(point_ids_in(read_bytes(comment_file_)), (QStringList{"1.1"}));
        QVERIFY(!bar()->isVisible());
    }

    void a_file_that_fails_to_load_is_guarded_and_can_be_replaced() {
        QVERIFY(QDir().mkpath(review_folder_));
        write_bytes(comment_file_, "{\"0\": {\"1.1\": ");
        ModalDriver loading;
        loading.press(QMessageBox::Ok);
        QVERIFY(viewer().load_pdf(pdf_));
        QCOMPARE(loading.title(), QString("Loading error"));
        QVERIFY(bar()->isVisible());
        QVERIFY2(bar_text().contains("not loaded"), qPrintable(bar_text()));
        QCOMPARE(bar_actions(),
                 (QStringList{"Retry", "Save As…", "Reload from disk", "Replace the file on disk"}));

        place_point(0, {100, 100}, "new");
        QCOMPARE(read_bytes(comment_file_), QByteArray("{\"0\": {\"1.1\": "));

        ModalDriver refuse;
        refuse.press(QMessageBox::No);
        click_bar("Replace the file on disk");
        QCOMPARE(refuse.title(), QString("Replace the file on disk"));
        QCOMPARE(read_bytes(comment_file_), QByteArray("{\"0\": {\"1.1\": "));
        QVERIFY(bar()->isVisible());

        ModalDriver confirm;
        confirm.press(QMessageBox::Yes);
        click_bar("Replace the file on disk");
        QCOMPARE(point_ids_in(read_bytes(comment_file_)), (QStringList{"1.1"}));
        QVERIFY(!bar()->isVisible());
    }

    // A comment file deleted or moved behind the window: the bar says so at once, the status bar
    // claims no save, and the file is made again only when the user says so.
    void a_comment_file_that_goes_away_is_made_again_only_when_asked() {
        QVERIFY(viewer().load_pdf(pdf_));
        place_point(0, {100, 100}, "first");
        QVERIFY(QFile::rename(comment_file_, dir_.filePath("moved.json")));
        QTRY_VERIFY(bar()->isVisible());
        QCOMPARE(bar_text(), QString("The comment file was deleted or moved"));
        QCOMPARE(bar_actions(), (QStringList{"Save here again", "Save As…"}));
        QCOMPARE(viewer().lbl_save_status()->text(), QString("Points are not saved"));

        place_point(0, {200, 200}, "second");
        QVERIFY(!QFile::exists(comment_file_));
        QVERIFY(bar()->isVisible());
        QVERIFY(!viewer().lbl_save_status()->text().startsWith("All points saved"));

        click_bar("Save here again");
        QCOMPARE(point_ids_in(read_bytes(comment_file_)), (QStringList{"1.1", "1.2"}));
        QVERIFY(!bar()->isVisible());
        QVERIFY(viewer().lbl_save_status()->text().startsWith("All points saved to spec_NoRef.json at "));

        // Made again while someone else's file stands there, it is still refused.
        QFile::remove(comment_file_);
        QTRY_VERIFY(bar()->isVisible());
        write_bytes(comment_file_, their_file);
        click_bar("Save here again");
        QCOMPARE(read_bytes(comment_file_), their_file);
        QVERIFY(bar()->isVisible());
    }

    // Where no review folder can be made, the document opens without a box and the bar says where
    // and why the points cannot be saved; nothing is ever read from the folder in its place.
    void a_review_folder_that_cannot_be_made_shows_the_bar() {
        write_bytes(review_folder_, "x");
        ModalDriver box;
        box.when_modal([](QWidget* modal) { modal->close(); }, 500);
        QVERIFY(viewer().load_pdf(pdf_));
        QTest::qWait(600);
        QVERIFY2(!box.answered(), "a box was shown on opening");
        QVERIFY(bar()->isVisible());
        QVERIFY2(bar_text().startsWith("Points are not being saved: ") &&
                     bar_text().contains("Review and Response"),
                 qPrintable(bar_text()));
        QVERIFY(bar_actions().contains("Save As…"));
    }

    // The naming rule's file does not exist, but the document has points under another reference:
    // the window offers them instead of starting a parallel file in silence, and a point placed
    // meanwhile follows the chosen file's points.
    void comment_files_of_other_references_are_offered_data() {
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("one: open it") << QStringList{"spec_TR-1.json"} << "Open it"
                                      << "spec_TR-1.json" << QStringList{"1.1", "1.2"};
        QTest::newRow("several: choose") << QStringList{"spec_TR-1.json", "spec_TR-2.json"} << "Choose…"
                                         << "spec_TR-2.json" << QStringList{"1.1", "1.2"};
        QTest::newRow("a new file") << QStringList{"spec_TR-1.json"} << "Start a new file"
                                    << "spec_NoRef.json" << QStringList{"1.1"};
    }
    void comment_files_of_other_references_are_offered() {
        QFETCH(QStringList, others);
        QFETCH(QString, action);
        QFETCH(QString, written);
        QFETCH(QStringList, ids);
        QVERIFY(QDir().mkpath(review_folder_));
        for (const QString& name : others) write_bytes(QDir(review_folder_).filePath(name), their_file);
        // Another document's file that only begins like this one's is not offered.
        write_pdf(dir_.path(), "spec_v2.pdf", 1);
        write_bytes(QDir(review_folder_).filePath("spec_v2_TR-1.json"), "{}");

        QVERIFY(viewer().load_pdf(pdf_));
        QVERIFY(bar()->isVisible());
        QVERIFY2(bar_text().contains("spec_NoRef.json") && bar_text().contains(others.join(", ")),
                 qPrintable(bar_text()));
        QCOMPARE(bar_actions(),
                 (QStringList{others.size() == 1 ? "Open it" : "Choose…", "Start a new file"}));

        place_point(0, {300, 300}, "placed before the choice");
        QVERIFY(!QFile::exists(comment_file_));
        for (const QString& name : others)
            QCOMPARE(read_bytes(QDir(review_folder_).filePath(name)), their_file);

        ModalDriver choose;
        if (action == "Choose…")
            choose.when_modal([](QWidget* modal) {
                auto* box = modal->findChild<QComboBox*>();
                box->setCurrentIndex(1);
                qobject_cast<QDialog*>(modal)->accept();
            });
        click_bar(action);
        QCOMPARE(point_ids_in(read_bytes(QDir(review_folder_).filePath(written))), ids);
        QCOMPARE(points_in_store(), ids);
        // The placed point's response header follows its new id.
        const QString last = ids.last();
        QVERIFY2(
            CommentStore::response(viewer().review().session().store().json().at("0").at(last.toStdString()))
                .startsWith("spec.pdf - Page 1 - Point " + last + " :"),
            qPrintable(last));
        QVERIFY(!bar()->isVisible());
        if (written != "spec_NoRef.json") QVERIFY(!QFile::exists(comment_file_));
        QDir(review_folder_).removeRecursively();
        QFile::remove(dir_.filePath("spec_v2.pdf"));
    }

    void opening_asks_for_unsaved_points_and_brings_saved_ones_back() {
        QVERIFY(viewer().load_pdf(pdf_));
        place_point(0, {100, 100}, "kept on disk");
        make_comment_file_unwritable();
        place_point(0, {200, 200}, "only in memory");
        const pdf::Document* open_document = viewer().doc();

        // "Open PDF", a document from the project's list and "Load Comments" ask, and Cancel keeps
        // everything.
        for (const QString action : {"Open PDF", "list", "Load Comments"}) {
            ModalDriver ask;
            ask.press(QMessageBox::Cancel);
            if (action == "list")
                viewer().load_pdf_from_list(pdf_);
            else
                find_button(&viewer(), action)->click();
            QVERIFY2(ask.answered(), qPrintable(action));
            QCOMPARE(ask.title(), QString("Unsaved points"));
            QCOMPARE(viewer().doc(), open_document);
            QCOMPARE(points_in_store(), (QStringList{"1.1", "1.2"}));
        }

        // Once everything is on disk nothing asks, and the document comes back with its points;
        // the next point is numbered after them.
        QVERIFY(QDir().rmdir(comment_file_));
        click_bar("Retry");
        QVERIFY(!bar()->isVisible());
        ModalDriver open;
        open.choose_file(pdf_);
        find_button(&viewer(), "Open PDF")->click();
        QCOMPARE(open.title(), QString("Open PDF"));
        QVERIFY(viewer().doc() != open_document);
        QCOMPARE(points_in_store(), (QStringList{"1.1", "1.2"}));
        QCOMPARE(viewer().page_column().canvas_at(0)->comments_on_page.size(), std::size_t(2));
        QVERIFY(viewer().lbl_save_status()->text().startsWith("Points loaded from spec_NoRef.json at "));
        place_point(0, {400, 400}, "after them");
        QCOMPARE(point_ids_in(read_bytes(comment_file_)), (QStringList{"1.1", "1.2", "1.3"}));
    }
    // A comment file that is a link (to a file elsewhere, to nothing, to /dev/zero), a pipe, or that
    // lies in a review folder that is itself a link is neither read nor written: nothing waits, the
    // window says why, the points stay in memory and closing asks for them, and "Save As…" rescues
    // them. The files elsewhere keep every byte.
    void comment_file_that_is_no_regular_file_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("loading");  // the loading box's reason; empty: no box
        QTest::addColumn<QString>("saving");   // the bar's reason
        const QString file = "Review and Response/spec_NoRef.json";
        const QString special = file + " is not a regular file; Tallimar reads and writes only regular files";
        QTest::newRow("link to a file elsewhere")
            << "link" << file + " is a link; Tallimar does not read through links"
            << file + " is a link; Tallimar does not write through links";
        QTest::newRow("dangling link")
            << "dangling" << file + " is a link; Tallimar does not read through links"
            << file + " is a link; Tallimar does not write through links";
        QTest::newRow("link to /dev/zero")
            << "zero" << file + " is a link; Tallimar does not read through links"
            << file + " is a link; Tallimar does not write through links";
        QTest::newRow("pipe") << "fifo" << special << special;
        QTest::newRow("review folder is a link")
            << "folder link" << QString("Review and Response is a link; Tallimar does not read through links")
            << QString("Review and Response is a link; Tallimar does not write through links");
    }
    void comment_file_that_is_no_regular_file() {
        QFETCH(QString, kind);
        QFETCH(QString, loading);
        QFETCH(QString, saving);
        QTemporaryDir elsewhere;
        const QString outside = QDir(elsewhere.path()).filePath("spec_NoRef.json");
        write_bytes(outside, their_file);
        if (kind == "folder link") {
            QVERIFY(QFile::link(elsewhere.path(), review_folder_));
        } else {
            QVERIFY(QDir().mkpath(review_folder_));
            if (kind == "link") QVERIFY(QFile::link(outside, comment_file_));
            if (kind == "dangling")
                QVERIFY(QFile::link(QDir(elsewhere.path()).filePath("gone.json"), comment_file_));
            if (kind == "zero") QVERIFY(QFile::link("/dev/zero", comment_file_));
            if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(comment_file_).constData(), 0644), 0);
        }

        ModalDriver load_box;
        load_box.press(QMessageBox::Ok);
        QVERIFY(viewer().load_pdf(pdf_));
        QVERIFY(load_box.answered());
        QCOMPARE(load_box.title(), QString("Loading error"));
        QCOMPARE(load_box.text(), "Something went wrong while loading the file:\n" + loading);
        QVERIFY(bar()->isVisible());
        QCOMPARE(bar_text(), "Points are not being saved: " + saving);
        QCOMPARE(bar_actions(), (QStringList{"Retry", "Save As…"}));

        CoutCapture out;
        place_point(0, {100, 100}, "kept");
        place_point(1, {50, 50}, "kept too");
        QCOMPARE(out.text(), "Auto-save failed: " + saving + "\nAuto-save failed: " + saving + "\n");
        QCOMPARE(bar_text(), "Points are not being saved: " + saving);
        QCOMPARE(points_in_store(), (QStringList{"1.1", "2.1"}));
        QVERIFY(viewer().review().session().store().has_unsaved_changes());
        QCOMPARE(read_bytes(outside), their_file);
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"spec_NoRef.json"});

        ModalDriver cancel;
        cancel.press(QMessageBox::Cancel);
        viewer().close();
        QVERIFY(cancel.answered());
        QCOMPARE(cancel.title(), QString("Close"));
        QVERIFY2(cancel.text().contains("1.1") && cancel.text().contains("2.1"), qPrintable(cancel.text()));
        QVERIFY(viewer().isVisible());

        const QString rescue = dir_.filePath("rescue.json");
        ModalDriver save_as;
        save_as.choose_file(rescue);
        click_bar("Save As…");
        QVERIFY(save_as.answered());
        QCOMPARE(point_ids_in(read_bytes(rescue)), (QStringList{"1.1", "2.1"}));
        QVERIFY(!bar()->isVisible());
        QCOMPARE(read_bytes(outside), their_file);
        QFile::remove(rescue);
        // Not through the link: the cleanup would empty the folder it points to.
        if (kind == "folder link") QVERIFY(QFile::remove(review_folder_));
    }
};

QTEST_MAIN(SaveStateTest)
#include "save_state_test.moc"
