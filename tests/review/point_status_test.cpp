// Where each point stands with the customer: kept in its record, set from the panel and the comment
// dialog, one step of the history each, shown on the dots and counted in the status bar.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "pdf_fixtures.h"
#include "review/comment_file.h"
#include "review/points_panel.h"
#include "review_test_support.h"
#include "stored_points.h"
#include "view/clickable_label.h"
#include "view/page_column.h"

using namespace tallimar;
using namespace tallimar::test;

// Drives a real viewer window over a two-page PDF with three points and checks that a point's
// status agrees wherever it appears. Before each case, init builds a new folder, window and
// points, so the cases share the members but no state. A status goes in through the review object,
// the session or the comment dialog. It is then read back from the record, the saved file, the
// dot, the panel's rows or the status bar, and a single undo must bring the former state back.
class PointStatusTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Declared after dir_ and so destroyed before it: the window is gone when the folder is
    // deleted.
    std::unique_ptr<PDFViewer> viewer_;
    QString comment_file_;

    ReviewSession& session() { return viewer_->review().session(); }
    // Finds the dot by its id on the page's canvas. An unknown id ends the whole run through
    // qFatal, which is why no return follows it.
    DotMark mark_of(int page, const QString& id) {
        for (const Dot& dot : viewer_->page_column().canvas_at(page)->comments_on_page)
            if (dot.id == id) return dot.mark;
        qFatal("no dot %s", qPrintable(id));
    }
    // Reads one column of the list from top to bottom through the model the view shows, so filter,
    // grouping and heading rows all count.
    QStringList listed(int column) {
        QStringList texts;
        const QAbstractItemModel* model = viewer_->points_panel()->point_list->model();
        for (int i = 0; i < model->rowCount(); ++i) texts << model->index(i, column).data().toString();
        return texts;
    }

private slots:
    void init() {
        // Each case in a folder of its own: no comment file of another case comes back.
        viewer_.reset();
        // Replacing the pointer deletes the previous case's folder, so the old window has to be
        // reset first.
        dir_ = std::make_unique<QTemporaryDir>();
        viewer_ = std::make_unique<PDFViewer>();
        viewer_->show();
        QVERIFY(viewer_->load_pdf(write_pdf(dir_->path(), "spec.pdf", 2)));
        comment_file_ = dir_->filePath("Review and Response/spec_NoRef.json");
        // The ids come from page and order: these three become 1.1, 1.2 and 2.1, the ids used in
        // the cases below.
        place_point(*viewer_, 0, {100, 100}, "first", "r1");
        place_point(*viewer_, 0, {200, 100}, "second", "r2");
        place_point(*viewer_, 1, {100, 100}, "third", "r3");
    }

    void status_words_read_back_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("status");
        QTest::newRow("as written") << "Accepted" << int(PointStatus::Accepted);
        QTest::newRow("any case, blanks") << "  cLaRiFy " << int(PointStatus::Clarify);
        QTest::newRow("unknown is open") << "approved-ish" << int(PointStatus::Open);
        QTest::newRow("missing is open") << QString() << int(PointStatus::Open);
    }

    void status_words_read_back() {
        QFETCH(QString, text);
        QFETCH(int, status);
        Json record = CommentStore::new_record("i", "r", 0.1, 0.1);
        // A null text leaves the key out of the record altogether, which is how the "missing" row
        // differs from one with an unknown word.
        if (!text.isNull()) record[status_key::status] = text.toStdString();
        QCOMPARE(int(point_status(record)), status);
    }

    void the_panel_sets_a_status_as_one_saved_step_shown_on_the_dot() {
        const std::string before = without_edit_times(session().store().json());
        QCOMPARE(viewer_->lbl_status_counts()->text(), QString("3 points: 3 open"));
        viewer_->review().set_point_status(0, "1.2", PointStatus::Rejected);
        QCOMPARE(int(mark_of(0, "1.2")), int(DotMark::Rejected));
        QCOMPARE(int(mark_of(0, "1.1")), int(DotMark::Open));
        QCOMPARE(viewer_->lbl_status_counts()->text(), QString("3 points: 2 open, 1 rejected"));
        const CommentStore on_disk = load_comment_file(comment_file_, 2);
        // The reference points into on_disk, so the loaded store has to stay a named local while
        // record is in use.
        const Json& record = on_disk.json()["0"]["1.2"];
        QCOMPARE(int(point_status(record)), int(PointStatus::Rejected));
        QCOMPARE(status_date(record), QDate::currentDate());
        QCOMPARE(CommentStore::internal(record), QString("second"));

        // The same status again is no step.
        const int steps = session().history_size();
        viewer_->review().set_point_status(0, "1.2", PointStatus::Rejected);
        QCOMPARE(session().history_size(), steps);

        viewer_->undo_change();
        QCOMPARE(without_edit_times(session().store().json()), before);
        QCOMPARE(int(mark_of(0, "1.2")), int(DotMark::Open));
        QCOMPARE(viewer_->lbl_status_counts()->text(), QString("3 points: 3 open"));
    }

    void the_panel_filters_and_groups_by_status() {
        session().set_statuses({{0, "1.1", PointStatus::Accepted, QString("Fine by us"), QDate(2026, 12, 1)},
                                {1, "2.1", PointStatus::Accepted, std::nullopt, QDate(2026, 12, 1)}},
                               "Import");
        PointsPanel& panel = *viewer_->points_panel();
        // The empty texts are the two page headings: Page 1, 1.1, 1.2, Page 2, 2.1.
        QCOMPARE(listed(4), QStringList({"", "Accepted", "Open", "", "Accepted"}));
        panel.status_filter->setCurrentText("Accepted");
        QCOMPARE(listed(0), QStringList({"Page 1", "1.1", "Page 2", "2.1"}));
        panel.status_filter->setCurrentIndex(0);
        panel.by_status->setChecked(true);
        // Status headings replace the page headings, and points keep their page order below them.
        // Row 3 is therefore 1.1, the point selected next.
        QCOMPARE(listed(0), QStringList({"Open", "1.2", "Accepted", "1.1", "2.1"}));
        // The customer's reply shows with the point.
        panel.point_list->setCurrentIndex(panel.point_list->model()->index(3, 0));
        QVERIFY2(panel.carry_detail->isVisibleTo(&panel) &&
                     panel.carry_detail->text().contains("Fine by us") &&
                     panel.carry_detail->text().contains("2026-12-01"),
                 qPrintable(panel.carry_detail->text()));
        // Several statuses at once are one step.
        viewer_->undo_change();
        // One undo takes both points back to Open. Grouping is still on, so a single heading
        // remains and the empty Accepted group disappears.
        QCOMPARE(listed(0), QStringList({"Open", "1.1", "1.2", "2.1"}));
    }

    void the_comment_dialog_sets_the_status_with_the_texts_in_one_step() {
        const std::string before = without_edit_times(session().store().json());
        ModalDriver driver;
        // The answer is set up before open_point, since the checks right after that call expect
        // the dialog to be finished.
        driver.when_modal([](QWidget* dialog) {
            QComboBox* status = nullptr;
            // The status box is recognised by its "Clarify" entry, as the dialog may hold other
            // combo boxes.
            for (QComboBox* box : dialog->findChildren<QComboBox*>())
                if (box->findText("Clarify") >= 0) status = box;
            QVERIFY(status);
            QCOMPARE(status->currentText(), QString("Open"));
            status->setCurrentText("Clarify");
            // Index 1 is the response field, as the check on the record below confirms; a
            // different order of the text fields in the dialog would break this.
            dialog->findChildren<QTextEdit*>()[1]->setPlainText("r1, revised");
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == "Save") button->click();
        });
        viewer_->open_point(0, "1.1");
        QVERIFY(driver.answered());
        const Json& record = session().store().json().at("0").at("1.1");
        QCOMPARE(int(point_status(record)), int(PointStatus::Clarify));
        QCOMPARE(CommentStore::response(record), QString("r1, revised"));
        QCOMPARE(int(mark_of(0, "1.1")), int(DotMark::Clarify));
        // A single undo must revert both status and response, which proves that Save recorded them
        // as one step.
        viewer_->undo_change();
        QCOMPARE(without_edit_times(session().store().json()), before);
    }
};

// The cases show widgets, so they need the application object this macro creates. The moc include
// follows because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(PointStatusTest)
#include "point_status_test.moc"
