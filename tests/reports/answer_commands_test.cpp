// The customer's answers imported through the window: the matrix that Tallimar wrote, its Disposition
// filled and a reply column added the way a customer does, read back after a preview.
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "dialog_driving.h"
#include "pdf_fixtures.h"
#include "reports/comment_matrix.h"
#include "review/comment_file.h"
#include "review/document_points.h"
#include "review/notice_bar.h"
#include "review/point_key.h"
#include "stored_points.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

// What the preview showed, and the button pressed.
struct Preview {
    int rows = -1;
    QStringList statuses;
    QString left_out;
    bool apply_enabled = false;
};

std::shared_ptr<ModalAnswer> answer_preview(Preview* seen, bool apply) {
    return when_modal_of<QDialog>([seen, apply](QDialog* dialog) {
        if (dialog->objectName() != "answer_preview") return;
        auto* table = dialog->findChild<QTableWidget*>("answer_rows");
        seen->rows = table->rowCount();
        for (int i = 0; i < table->rowCount(); ++i)
            seen->statuses << table->item(i, 0)->text() + " " + table->item(i, 2)->text();
        if (auto* left = dialog->findChild<QPlainTextEdit*>("answer_left_out"))
            seen->left_out = left->toPlainText();
        QPushButton* button = find_button(dialog, "Apply");
        seen->apply_enabled = button->isEnabled();
        if (apply && button->isEnabled())
            button->click();
        else
            dialog->reject();
    });
}

QByteArray read_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The status and reply of every point of the open document in store order, "id status reply".
QStringList points_of(const ReviewSession& session, int page_count) {
    QStringList out;
    for (const PagePoints& page : document_points(session.store(), page_count))
        for (const DocumentPoint& point : page.points)
            out << QStringLiteral("%1 %2 %3").arg(point.id, status_text(point.status), point.customer_reply);
    return out;
}

}  // namespace

class AnswerCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void the_returned_matrix_sets_the_statuses_after_the_preview_in_one_step() {
        QTemporaryDir dir;
        write_text_pdf(dir.path(), "spec.pdf",
                       {{{"4.1 Pumps", 72, 72}, {"Pumps are of the end suction type", 72, 100}}});
        PDFViewer viewer;
        viewer.set_project(dir.path(), viewer.project_info());
        QVERIFY(viewer.load_pdf(dir.filePath("spec.pdf")));
        ReviewSession& session = viewer.review().session();
        session.add_point(0, "1.1", "check the seal plan", "Plan 53B offered", 0.2, 0.12);
        session.add_point(0, "1.2", "noise", "85 dB(A) at 1 m", 0.5, 0.5);
        session.add_point(0, "1.3", "paint", "Three coats", 0.6, 0.6);
        viewer.review().auto_save_comments();

        // The matrix as Tallimar writes it for the customer, answered in a spreadsheet: dispositions
        // filled, a "Reply" column added, the rows sorted backwards, a row of a point we do not have.
        const CommentMatrix matrix = build_comment_matrix(dir.path(), QString(), Audience::Customer);
        QStringList lines =
            QString::fromUtf8(matrix_csv(matrix, Audience::Customer)).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        // The disposition goes before the last column, the key.
        const auto answered = [](QString line, const QString& disposition, const QString& reply) {
            return line.insert(line.lastIndexOf(','), disposition) + ',' + reply;
        };
        lines[0] += ",Reply";
        lines[1] = answered(lines[1], "acc.", "");
        lines[2] = answered(lines[2], "Rejected", "\"Noise limit is 80 dB(A), see clause 7\"");
        lines[3] = answered(lines[3], "we will check with the site", "");
        lines << "spec.pdf,9.9,,1,1,,,,Accepted,,";
        std::reverse(lines.begin() + 1, lines.end());
        const QString answers = dir.filePath("answered matrix.csv");
        QFile file(answers);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lines.join("\r\n").toUtf8() + "\r\n");
        file.close();

        const std::string before = without_edit_times(session.store().json());
        Preview seen;
        auto preview = answer_preview(&seen, true);
        viewer.import_customer_answers(answers);
        QVERIFY(preview->answered);
        QCOMPARE(seen.rows, 3);
        QCOMPARE(seen.statuses,
                 QStringList({"1.3 Open → Clarify", "1.2 Open → Rejected", "1.1 Open → Accepted"}));
        QVERIFY2(seen.left_out.contains("point 9.9: no such point"), qPrintable(seen.left_out));

        const CommentStore on_disk =
            load_comment_file(dir.filePath("Review and Response/spec_NoRef.json"), 1);
        const Json& page = on_disk.json()["0"];
        QCOMPARE(int(point_status(page["1.1"])), int(PointStatus::Accepted));
        QCOMPARE(int(point_status(page["1.2"])), int(PointStatus::Rejected));
        QCOMPARE(customer_reply(page["1.2"]), QString("Noise limit is 80 dB(A), see clause 7"));
        QCOMPARE(int(point_status(page["1.3"])), int(PointStatus::Clarify));
        QCOMPARE(customer_reply(page["1.3"]), QString("we will check with the site"));
        QCOMPARE(CommentStore::response(page["1.2"]), QString("85 dB(A) at 1 m"));

        // The same answers again change nothing, and the preview says so.
        Preview again;
        auto second = answer_preview(&again, true);
        const std::string after = session.store().json().dump();
        viewer.import_customer_answers(answers);
        QVERIFY(second->answered);
        QCOMPARE(again.rows, 0);
        QVERIFY(!again.apply_enabled);
        QCOMPARE(session.store().json().dump(), after);

        // One undo takes the whole import back.
        viewer.undo_change();
        QCOMPARE(without_edit_times(session.store().json()), before);
    }

    // The matrix goes out with 4.1, 4.2 and 4.3; before it comes back, 4.3 is deleted and a new point
    // takes its number, and 4.2 is renumbered 4.4 (the same point, as a merge leaves it). With the
    // keys, the answer to 4.2 lands on 4.4 and the answer to the old 4.3 is not put on the new one;
    // a matrix written before keys (no "Key" column) finds 4.1 by its id and response and leaves
    // out the others, saying why.
    void answers_find_their_point_after_a_deletion_and_a_renumbering_data() {
        QTest::addColumn<bool>("with_keys");
        QTest::addColumn<QStringList>("preview");
        QTest::addColumn<QStringList>("left_out");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("returned with keys")
            << true << QStringList{"4.1 Open → Accepted", "4.4 (was 4.2) Open → Rejected"}
            << QStringList{"row 4, point 4.3: point 4.3 of spec.pdf has another response now"}
            << QStringList{"4.1 Accepted ", "4.4 Rejected too loud", "4.3 Open "};
        QTest::newRow("returned from before keys")
            << false << QStringList{"4.1 Open → Accepted"}
            << QStringList{"row 3, point 4.2: no such point in spec.pdf",
                           "row 4, point 4.3: point 4.3 of spec.pdf has another response now"}
            << QStringList{"4.1 Accepted ", "4.4 Open ", "4.3 Open "};
    }
    void answers_find_their_point_after_a_deletion_and_a_renumbering() {
        QFETCH(bool, with_keys);
        QFETCH(QStringList, preview);
        QFETCH(QStringList, left_out);
        QFETCH(QStringList, after);
        QTemporaryDir dir;
        write_pdf(dir.path(), "spec.pdf", 4);
        PDFViewer viewer;
        viewer.set_project(dir.path(), viewer.project_info());
        QVERIFY(viewer.load_pdf(dir.filePath("spec.pdf")));
        ReviewSession& session = viewer.review().session();
        session.add_point(3, "4.1", "", "Plan 53B offered", 0.2, 0.2);
        session.add_point(3, "4.2", "", "85 dB(A) at 1 m", 0.4, 0.4);
        session.add_point(3, "4.3", "", "Three coats", 0.6, 0.6);
        viewer.review().auto_save_comments();

        const CommentMatrix matrix = build_comment_matrix(dir.path(), QString(), Audience::Customer);
        QStringList lines =
            QString::fromUtf8(matrix_csv(matrix, Audience::Customer)).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].endsWith(",Disposition,Key"));
        // Every point goes out with its own key.
        for (int i = 1; i < 4; ++i)
            QCOMPARE(lines[i].section(',', -1),
                     point_key(session.store().json().at("3").at(QString("4.%1").arg(i).toStdString())));
        // The disposition goes before the key, or last in a matrix from before keys.
        const auto answered = [&](QString line, const QString& disposition, const QString& reply) {
            if (with_keys)
                line.insert(line.lastIndexOf(','), disposition);
            else
                line.truncate(line.lastIndexOf(',')), line += disposition;
            return line + ',' + reply;
        };
        if (!with_keys) lines[0].truncate(lines[0].lastIndexOf(','));
        lines[0] += ",Reply";
        lines[1] = answered(lines[1], "acc.", "");
        lines[2] = answered(lines[2], "Rejected", "too loud");
        lines[3] = answered(lines[3], "Closed", "");
        const QString answers = dir.filePath("answered matrix.csv");
        QFile file(answers);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lines.join("\r\n").toUtf8() + "\r\n");
        file.close();

        session.remove_point(3, "4.3");
        session.add_point(3, "4.3", "", "Galvanised instead", 0.8, 0.8);
        Json points = session.store().json();
        Json& page = points["3"];
        Json renumbered = Json::object();
        for (auto& [id, record] : page.items()) renumbered[id == "4.2" ? "4.4" : id] = record;
        page = renumbered;
        session.restore_points(points);

        Preview seen;
        auto shown = answer_preview(&seen, true);
        viewer.import_customer_answers(answers);
        QVERIFY(shown->answered);
        QCOMPARE(seen.statuses, preview);
        QStringList seen_left_out = seen.left_out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(seen_left_out.size(), left_out.size());
        for (int i = 0; i < left_out.size(); ++i)
            QVERIFY2(seen_left_out[i].startsWith(left_out[i]), qPrintable(seen.left_out));
        QCOMPARE(points_of(session, 4), after);
        // What landed is on disk too, the new 4.3 untouched.
        const CommentStore on_disk =
            load_comment_file(dir.filePath("Review and Response/spec_NoRef.json"), 4);
        QCOMPARE(int(point_status(on_disk.json()["3"]["4.3"])), int(PointStatus::Open));
        QCOMPARE(int(point_status(on_disk.json()["3"]["4.1"])), int(PointStatus::Accepted));
    }

    // A colleague has the document open and this window looks at it read-only: the import says so
    // before it asks for a file, and nothing changes, in the window or on disk.
    void a_read_only_window_imports_nothing() {
        QTemporaryDir dir;
        const QString pdf = write_pdf(dir.path(), "spec.pdf", 1);
        PDFViewer anna;
        QVERIFY(anna.load_pdf(pdf));
        anna.review().session().add_point(0, "1.1", "", "Plan 53B offered", 0.5, 0.5);
        anna.review().auto_save_comments();
        const QString comment_file = dir.filePath("Review and Response/spec_NoRef.json");
        const QByteArray before = read_bytes(comment_file);
        QVERIFY(!before.isEmpty());
        const QDateTime modified = QFileInfo(comment_file).lastModified();
        const QString answers = dir.filePath("answers.csv");
        QFile file(answers);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Document,Point,Disposition\r\nspec.pdf,1.1,Accepted\r\n");
        file.close();

        PDFViewer bert;
        QVERIFY(bert.load_pdf(pdf));
        QVERIFY(bert.review().choosing_presence());
        for (QPushButton* button : bert.presence_bar()->findChildren<QPushButton*>())
            if (button->text() == "Open read-only") button->click();
        QTRY_VERIFY(bert.review().read_only() && !bert.review().choosing_presence());
        const std::string store = bert.review().session().store().json().dump();

        // No path given: the file dialog would come first if the refusal did not.
        QString text;
        auto box = when_modal_of<QMessageBox>([&text](QMessageBox* shown) {
            text = shown->text();
            shown->accept();
        });
        bert.import_customer_answers();
        QVERIFY(box->answered);
        QCOMPARE(text, QString("spec.pdf is open read-only: answers cannot be imported."));
        QCOMPARE(bert.review().session().store().json().dump(), store);
        QVERIFY(!bert.review().session().can_undo());
        QCOMPARE(read_bytes(comment_file), before);
        QCOMPARE(QFileInfo(comment_file).lastModified(), modified);
    }

    void cancel_in_the_preview_changes_nothing() {
        QTemporaryDir dir;
        write_pdf(dir.path(), "spec.pdf", 1);
        PDFViewer viewer;
        QVERIFY(viewer.load_pdf(dir.filePath("spec.pdf")));
        viewer.review().session().add_point(0, "1.1", "i", "r", 0.5, 0.5);
        const QString answers = dir.filePath("answers.csv");
        QFile file(answers);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Document,Point,Disposition\r\nspec.pdf,1.1,Closed\r\nother.pdf,1.1,Closed\r\n");
        file.close();
        const std::string before = viewer.review().session().store().json().dump();
        Preview seen;
        auto preview = answer_preview(&seen, false);
        viewer.import_customer_answers(answers);
        QVERIFY(preview->answered);
        QCOMPARE(seen.rows, 1);
        QVERIFY2(seen.left_out.contains("of another document, other.pdf"), qPrintable(seen.left_out));
        QCOMPARE(viewer.review().session().store().json().dump(), before);
    }
};

QTEST_MAIN(AnswerCommandsTest)
#include "answer_commands_test.moc"
