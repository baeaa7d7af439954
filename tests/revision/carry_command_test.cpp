#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <map>

#include "app/main_window.h"
#include "dialog_driving.h"
#include "files/json_text.h"
#include "pdf/document.h"
#include "reports/comment_matrix.h"
#include "review/carried_point.h"
#include "review/comment_file.h"
#include "review/customer_response.h"
#include "review/point_status.h"
#include "review/points_panel.h"
#include "revision/changes_list.h"
#include "revision_fixtures.h"
#include "view/clickable_label.h"
#include "view/page_column.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// A line's index on its page is one more than its offset in the page's slice: b[1][3] is s[7], as
// page 1 starts at s[5].
const QStringList& s = spec_sentences();

// A page of history in front; in 4.2 the noise line reworded and the hydrostatic test line gone.
Pages rev_b() {
    Pages b = rev_a();
    b[1][3].text = "Noise at one metre stays under eighty decibels";
    // The other lines keep their y, so the removed line leaves a gap instead of drawing the next
    // one up.
    b[1].erase(b[1].begin() + 4);
    // Comes last, because it moves every clause one page on: 4.2 is b[1] above this line and b[2]
    // below it.
    b.insert(b.begin(), clause_page("1 Revision history", {"Rev B issued for enquiry"}));
    return b;
}

// A file that can't be opened reads as empty, the same as an empty file, so existence has to be
// checked separately where it matters.
QByteArray bytes_of(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ids come in the canvas's own dot order, and the tests compare that order too. Pages count
// from 0.
std::vector<QString> dot_ids(PDFViewer& window, int page) {
    std::vector<QString> ids;
    for (const Dot& dot : window.page_column().canvas_at(page)->comments_on_page) ids.push_back(dot.id);
    return ids;
}

}  // namespace

class CarryCommandTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Set once in initTestCase. The comment file paths follow from the PDF names, so renaming a
    // PDF means changing its path here as well.
    QString rev_a_, rev_b_, old_file_, new_file_;
    std::unique_ptr<PDFViewer> window_;

    // Rev A open, with three points in clause 4.2 (on the seals, noise and hydrostatic test lines)
    // saved to its comment file.
    void open_reviewed_rev_a() {
        window_ = std::make_unique<PDFViewer>();
        QVERIFY(window_->load_pdf(rev_a_));
        ReviewSession& session = window_->review().session();
        const Pages a = rev_a();
        for (const auto& [id, line] : {std::pair{"2.1", 1}, {"2.2", 3}, {"2.3", 4}}) {
            const QPointF at = point_on(a[1][line]);
            // Each response begins with the comment dialog's header line.
            session.add_point(
                1, id, QString("remark %1").arg(id),
                response_header("Pump spec Rev A.pdf", 2, id) + QString("\n\nresponse %1").arg(id), at.x(),
                at.y());
        }
        window_->review().auto_save_comments();
        QVERIFY(QFile::exists(old_file_));
    }

    // Runs the command, choosing path in its file dialog; the text of the box that ends it.
    QString carry_to(const QString& path, const std::function<void(QMessageBox*)>& first_box = {}) {
        // Stays empty when no message box appears.
        QString said;
        auto file = when_modal_of<QFileDialog>([path](QFileDialog* dialog) {
            dialog->selectFile(path);
            // QFileDialog's accept is protected, so it is called by name; the direct connection
            // runs it before this handler returns.
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        });
        // Both watches are set before the command starts, since its dialogs are modal and nothing
        // here could answer them afterwards. This handler holds said and first_box by reference,
        // so it must not outlive the call.
        auto box = when_modal_of<QMessageBox>([&](QMessageBox* message) {
            said = message->text();
            if (first_box)
                first_box(message);
            else
                message->accept();
        });
        window_->carry_review_to_new_revision();
        // A box that never came (a cancelled run says nothing): its watch ends at its next look.
        box->cancelled = true;
        // Runs the event loop long enough for that look, while the variables the handler refers to
        // still exist.
        QTest::qWait(50);
        return said;
    }

private slots:
    void initTestCase() {
        rev_a_ = write_text_pdf(dir_.path(), "Pump spec Rev A.pdf", rev_a());
        rev_b_ = write_text_pdf(dir_.path(), "Pump spec Rev B.pdf", rev_b());
        old_file_ = dir_.filePath("Review and Response/Pump spec Rev A_NoRef.json");
        new_file_ = dir_.filePath("Review and Response/Pump spec Rev B_NoRef.json");
    }

    // A rev B comment file left by an earlier test would bring up the question about replacing it,
    // and a plain run would no longer be plain.
    void init() { QFile::remove(new_file_); }

    void carries_the_review_to_the_new_revision() {
        open_reviewed_rev_a();
        const QByteArray old_bytes = bytes_of(old_file_);

        const QString summary = carry_to(rev_b_);

        QVERIFY2(summary.contains("3 points were carried"), qPrintable(summary));
        QVERIFY2(summary.contains("1 carried to the same text") &&
                     summary.contains("1 on text that changed") && summary.contains("1 not found"),
                 qPrintable(summary));
        // The old revision's file is as it was, to the byte.
        QCOMPARE(bytes_of(old_file_), old_bytes);
        // The new revision is open with the carried points, read back from its own comment file.
        QCOMPARE(QFileInfo(window_->doc()->path()).fileName(), QString("Pump spec Rev B.pdf"));
        const CommentStore on_disk = load_comment_file(new_file_, 4);
        QVERIFY(on_disk.json() == window_->review().session().store().json());
        const Json& page = on_disk.json()["2"];
        QCOMPARE(int(carry_state(page["3.1"])), int(CarryState::Carried));
        QCOMPARE(carry_text(page["3.1"], carry_key::previous_id), QString("2.1"));
        QCOMPARE(CommentStore::internal(page["3.1"]), QString("remark 2.1"));
        QCOMPARE(int(carry_state(page["3.2"])), int(CarryState::TextChanged));
        QCOMPARE(carry_text(page["3.2"], carry_key::new_text),
                 QString("Noise at one metre stays under eighty decibels"));
        QCOMPARE(int(carry_state(page["3.3"])), int(CarryState::NotFound));
        QCOMPARE(carry_text(page["3.3"], carry_key::previous_document), QString("Pump spec Rev A.pdf"));
        // The header lines name the new revision, page and id.
        QCOMPARE(CommentStore::response(page["3.1"]),
                 QString("Pump spec Rev B.pdf - Page 3 - Point 3.1 :\n\nresponse 2.1"));
        QCOMPARE(CommentStore::response(page["3.3"]),
                 QString("Pump spec Rev B.pdf - Page 3 - Point 3.3 :\n\nresponse 2.3"));
        // The review report reads the carried points as any others.
        const QString report = dir_.filePath("carried review.txt");
        window_->generate_txt_report(report);
        const QString report_text = QString::fromUtf8(bytes_of(report));
        QVERIFY2(report_text.contains("remark 2.1") && report_text.contains("remark 2.2"),
                 qPrintable(report_text));
        // The point not found has no dot; the others have theirs.
        QCOMPARE(dot_ids(*window_, 2), (std::vector<QString>{"3.1", "3.2"}));

        // The panel shows the states and keeps to one when asked.
        PointsPanel& panel = *window_->points_panel();
        QVERIFY(panel.state_filter->isVisibleTo(&panel));
        panel.state_filter->setCurrentText("not found");
        QCOMPARE(panel.point_list->model()->rowCount(), 2);  // the page's row and the point's
        QCOMPARE(panel.point_list->model()->index(1, 3).data().toString(), QString("not found (was 2.3)"));
        panel.point_list->setCurrentIndex(panel.point_list->model()->index(1, 0));
        QVERIFY(panel.place_button->isVisibleTo(&panel));
        panel.state_filter->setCurrentText("text changed");
        panel.point_list->setCurrentIndex(panel.point_list->model()->index(1, 0));
        QVERIFY2(panel.carry_detail->text().contains("eighty <span") ||
                     panel.carry_detail->text().contains(">five</span>"),
                 qPrintable(panel.carry_detail->text()));
        // Lines of a whole page of words show the part around the change, not every word.
        {
            ReviewSession& session = window_->review().session();
            const Json carried = session.store().json();
            Json points = carried;
            QStringList before_words, now_words;
            for (int i = 0; i < 25000; ++i) before_words << QString("w%1").arg(i);
            now_words = before_words;
            now_words[20000] = "changed";
            points["2"]["3.2"][carry_key::previous_text] = before_words.join(' ').toStdString();
            points["2"]["3.2"][carry_key::new_text] = now_words.join(' ').toStdString();
            session.restore_points(points);
            panel.point_list->setCurrentIndex(panel.point_list->model()->index(0, 0));
            panel.point_list->setCurrentIndex(panel.point_list->model()->index(1, 0));
            const QString shown = panel.carry_detail->text();
            QVERIFY2(shown.contains(">changed</span>") && shown.contains(">w20000</span>"),
                     qPrintable(shown.left(400)));
            QVERIFY2(shown.contains("characters more") && shown.size() < 10000,
                     qPrintable(QString::number(shown.size())));
            session.restore_points(carried);
            window_->review().auto_save_comments();
        }

        // The changes tab lists the new page, the reworded line and the line removed.
        ChangesList& changes = *window_->changes_list();
        QVERIFY2(changes.summary->text().contains("1 lines changed") &&
                     changes.summary->text().contains("1 removed") &&
                     changes.summary->text().contains("1 new pages"),
                 qPrintable(changes.summary->text()));
        QVERIFY(!window_->page_column().canvas_at(2)->highlights().empty());
        QVERIFY(window_->page_column().canvas_at(2)->highlights().front().change);

        // Opened again later, the new revision offers the comparison with the old one.
        QVERIFY(window_->load_pdf(rev_a_));
        QVERIFY(!changes.compare_button->isVisibleTo(&changes));
        QVERIFY(window_->load_pdf(rev_b_));
        QVERIFY(window_->page_column().canvas_at(2)->highlights().empty());
        QVERIFY(changes.compare_button->isVisibleTo(&changes));
        QCOMPARE(changes.compare_button->text(), QString("Compare with Pump spec Rev A.pdf"));
        changes.compare_button->click();
        QVERIFY2(changes.summary->text().contains("1 lines changed"), qPrintable(changes.summary->text()));
        QVERIFY(!window_->page_column().canvas_at(2)->highlights().empty());
    }

    void a_point_not_found_is_placed_by_a_click_and_saved() {
        open_reviewed_rev_a();
        carry_to(rev_b_);
        window_->place_point_by_hand(2, "3.3");
        // On page 4, in the middle.
        ClickableLabel* canvas = window_->page_column().canvas_at(3);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(canvas->width() / 2, canvas->height() / 2));
        const CommentStore on_disk = load_comment_file(new_file_, 4);
        QVERIFY(!on_disk.json()["2"].contains("3.3"));
        const Json& placed = on_disk.json()["3"]["4.1"];
        QCOMPARE(int(carry_state(placed)), int(CarryState::PlacedByHand));
        QCOMPARE(CommentStore::internal(placed), QString("remark 2.3"));
        QCOMPARE(dot_ids(*window_, 3), std::vector<QString>{"4.1"});
        // One step takes it back.
        window_->undo_change();
        QCOMPARE(int(carry_state(window_->review().session().store().json().at("2").at("3.3"))),
                 int(CarryState::NotFound));
        QVERIFY(dot_ids(*window_, 3).empty());

        // Placed on its own page it keeps its id, and the panel shows its new state at once.
        window_->place_point_by_hand(2, "3.3");
        canvas = window_->page_column().canvas_at(2);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(canvas->width() / 2, canvas->height() / 2));
        QCOMPARE(dot_ids(*window_, 2), (std::vector<QString>{"3.1", "3.2", "3.3"}));
        const QAbstractItemModel* model = window_->points_panel()->point_list->model();
        const QModelIndexList rows =
            model->match(model->index(0, 0), Qt::DisplayRole, "3.3", -1, Qt::MatchExactly);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].siblingAtColumn(3).data().toString(), QString("placed by hand (was 2.3)"));
    }

    void an_existing_comment_file_is_replaced_only_when_the_reviewer_says_so() {
        open_reviewed_rev_a();
        QDir().mkpath(QFileInfo(new_file_).path());
        // A point the carry would never produce, so any write to the file shows in the byte
        // comparison.
        const QByteArray theirs =
            "{\"0\": {\"1.1\": {\"internal\": \"a colleague's\", \"response\": \"\", "
            "\"norm_x\": 0.5, \"norm_y\": 0.5}}}";
        QFile file(new_file_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(theirs);
        // Closed first, so that the bytes are on disk when the command looks for the file.
        file.close();

        // Rejecting the question ends the run, so the text returned is the question and not a
        // summary.
        const QString asked = carry_to(rev_b_, [](QMessageBox* question) { question->reject(); });

        QVERIFY2(asked.contains("has a comment file already"), qPrintable(asked));
        QCOMPARE(bytes_of(new_file_), theirs);
        QCOMPARE(QFileInfo(window_->doc()->path()).fileName(), QString("Pump spec Rev A.pdf"));
    }

    // The customer answers the round-1 matrix of Rev A after the review went on in Rev B: the answers
    // land on the carried points, one by the key it kept, one from a row without its key (a matrix of
    // before keys) by the revision and id it was carried from. A row of a revision never carried
    // here, and one of a point of Rev A that was not carried, are listed, not guessed.
    void answers_to_the_old_revision_follow_the_carry() {
        open_reviewed_rev_a();
        const CommentMatrix matrix = build_comment_matrix(dir_.path(), QString(), Audience::Customer);
        QStringList lines =
            QString::fromUtf8(matrix_csv(matrix, Audience::Customer)).split("\r\n", Qt::SkipEmptyParts);
        const QStringList header = lines.takeFirst().split(',');
        const qsizetype document = header.indexOf("Document"), point = header.indexOf("Point"),
                        disposition = header.indexOf("Disposition"), key = header.indexOf("Key");
        QVERIFY(document >= 0 && point >= 0 && disposition >= 0 && key >= 0);
        std::map<QString, QStringList> rows;
        for (const QString& line : lines) {
            const QStringList cells = line.split(',');
            QCOMPARE(cells.size(), header.size());
            QCOMPARE(cells[document], QString("Pump spec Rev A.pdf"));
            rows[cells[point]] = cells;
        }
        QCOMPARE(rows.size(), std::size_t(3));
        QVERIFY(!rows["2.1"][key].isEmpty());
        rows["2.1"][disposition] = "Accepted";
        rows["2.2"][disposition] = "Rejected";
        rows["2.2"][key].clear();
        rows["2.2"] << "Use the seal plan of the datasheet";
        QStringList never_carried = rows["2.3"];
        never_carried[document] = "Pump spec Rev 0.pdf";
        never_carried[key].clear();
        never_carried[disposition] = "Accepted";
        QStringList not_carried = rows["2.3"];
        not_carried[point] = "2.9";
        not_carried[key].clear();
        not_carried[disposition] = "Accepted";
        QStringList answered{(header + QStringList{"Reply"}).join(','), rows["2.1"].join(','),
                             rows["2.2"].join(','), never_carried.join(','), not_carried.join(',')};
        const QString answers = dir_.filePath("round 1 answers.csv");
        QFile file(answers);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(answered.join("\r\n").toUtf8() + "\r\n");
        file.close();

        carry_to(rev_b_);
        QCOMPARE(QFileInfo(window_->doc()->path()).fileName(), QString("Pump spec Rev B.pdf"));
        QStringList shown;
        QString left_out;
        auto preview = when_modal_of<QDialog>([&](QDialog* dialog) {
            if (dialog->objectName() != "answer_preview") return;
            auto* table = dialog->findChild<QTableWidget*>("answer_rows");
            for (int i = 0; i < table->rowCount(); ++i)
                shown << table->item(i, 0)->text() + " " + table->item(i, 2)->text();
            if (auto* list = dialog->findChild<QPlainTextEdit*>("answer_left_out"))
                left_out = list->toPlainText();
            QPushButton* apply = find_button(dialog, "Apply");
            if (apply->isEnabled())
                apply->click();
            else
                dialog->reject();
        });
        window_->import_customer_answers(answers);
        QVERIFY(preview->answered);

        QCOMPARE(shown, (QStringList{"3.1 (was 2.1 of Pump spec Rev A.pdf) Open → Accepted",
                                     "3.2 (was 2.2 of Pump spec Rev A.pdf) Open → Rejected"}));
        QVERIFY2(left_out.contains("point 2.3: of another document, Pump spec Rev 0.pdf"),
                 qPrintable(left_out));
        QVERIFY2(left_out.contains("point 2.9: of Pump spec Rev A.pdf, and no point of Pump spec Rev B.pdf "
                                   "was carried over from its point 2.9"),
                 qPrintable(left_out));
        // In Rev B's comment file; Rev A's points are as they were.
        const CommentStore new_store = load_comment_file(new_file_, 4);
        const Json& page = new_store.json().at("2");
        QCOMPARE(int(point_status(page.at("3.1"))), int(PointStatus::Accepted));
        QCOMPARE(int(point_status(page.at("3.2"))), int(PointStatus::Rejected));
        QCOMPARE(customer_reply(page.at("3.2")), QString("Use the seal plan of the datasheet"));
        QCOMPARE(int(point_status(page.at("3.3"))), int(PointStatus::Open));
        const CommentStore old_store = load_comment_file(old_file_, 3);
        const Json& old_page = old_store.json().at("1");
        for (const char* id : {"2.1", "2.2", "2.3"})
            QCOMPARE(int(point_status(old_page.at(id))), int(PointStatus::Open));
    }

    void a_cancelled_carry_leaves_nothing_written() {
        // Long enough for the progress dialog to show.
        const QString long_a = write_pdf(dir_.path(), "Long Rev A.pdf", 6000);
        const QString long_b = write_pdf(dir_.path(), "Long Rev B.pdf", 6000);
        window_ = std::make_unique<PDFViewer>();
        QVERIFY(window_->load_pdf(long_a));
        window_->review().session().add_point(0, "1.1", "remark", "response", 0.5, 0.5);
        window_->review().auto_save_comments();
        // Set before the command like the watches in carry_to, and pressed through the real
        // button, as a user would cancel.
        auto cancel = when_modal_of<QProgressDialog>(
            [](QProgressDialog* dialog) { QTest::mouseClick(find_button(dialog, "Cancel"), Qt::LeftButton); },
            20000);
        carry_to(long_b);
        // Shows that the progress dialog really came up; the checks below would also hold for a
        // run that had stopped earlier for another reason.
        QVERIFY(cancel->answered);
        QVERIFY(!QFile::exists(dir_.filePath("Review and Response/Long Rev B_NoRef.json")));
        QCOMPARE(QFileInfo(window_->doc()->path()).fileName(), QString("Long Rev A.pdf"));
    }
};

// The tests use widgets, so they need the full application object that this macro creates.
QTEST_MAIN(CarryCommandTest)
#include "carry_command_test.moc"
