// The customer's answers imported through the window: the matrix that Tallimar wrote, its Disposition
// filled and a reply column added the way a customer does, read back after a preview.
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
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

        const std::string before = session.store.json().dump();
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
        const std::string after = session.store.json().dump();
        viewer.import_customer_answers(answers);
        QVERIFY(second->answered);
        QCOMPARE(again.rows, 0);
        QVERIFY(!again.apply_enabled);
        QCOMPARE(session.store.json().dump(), after);

        // One undo takes the whole import back.
        viewer.undo_change();
        QCOMPARE(session.store.json().dump(), before);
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
        const std::string before = viewer.review().session().store.json().dump();
        Preview seen;
        auto preview = answer_preview(&seen, false);
        viewer.import_customer_answers(answers);
        QVERIFY(preview->answered);
        QCOMPARE(seen.rows, 1);
        QVERIFY2(seen.left_out.contains("of another document, other.pdf"), qPrintable(seen.left_out));
        QCOMPARE(viewer.review().session().store.json().dump(), before);
    }
};

QTEST_MAIN(AnswerCommandsTest)
#include "answer_commands_test.moc"
