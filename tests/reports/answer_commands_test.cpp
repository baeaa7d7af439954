// The customer's answers imported through the window: the matrix that Tallimar wrote, its Disposition
// filled and a reply column added the way a customer does, read back after a preview.
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <map>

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
    // Stays -1 unless the handler reached the preview, so a count of 0 means the table was there
    // and empty.
    int rows = -1;
    QStringList statuses;
    QString left_out;
    bool apply_enabled = false;
};

// Has to be set up before the import is called, because the preview is answered while that call is
// still running. The handler writes through the pointer, so the Preview must outlive the import.
// The returned object tells through answered whether a dialog was met at all.
std::shared_ptr<ModalAnswer> answer_preview(Preview* seen, bool apply) {
    return when_modal_of<QDialog>([seen, apply](QDialog* dialog) {
        // A dialog of another name is left alone, and nothing is recorded for it.
        if (dialog->objectName() != "answer_preview") return;
        auto* table = dialog->findChild<QTableWidget*>("answer_rows");
        seen->rows = table->rowCount();
        // Columns 0 and 2 joined by a space give texts such as "1.3 Open → Clarify", in the order
        // the table shows them.
        for (int i = 0; i < table->rowCount(); ++i)
            seen->statuses << table->item(i, 0)->text() + " " + table->item(i, 2)->text();
        // The list of left out rows is optional: without the widget, left_out stays empty.
        if (auto* left = dialog->findChild<QPlainTextEdit*>("answer_left_out"))
            seen->left_out = left->toPlainText();
        QPushButton* button = find_button(dialog, "Apply");
        seen->apply_enabled = button->isEnabled();
        // With Apply disabled the dialog is rejected even when apply is true. Otherwise it would
        // stay open and the import would not come back; the second import of the first test ends
        // this way.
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

// A document of the project with a comment file of its points, saved as a window saves them.
void reviewed_document(const QString& project, const QString& name,
                       const std::vector<std::pair<QString, QString>>& points) {
    // A text of its own: a copy of another document would be taken for it, renamed.
    write_text_pdf(project, name, {{{name, 72, 72}}});
    PDFViewer viewer;
    viewer.set_project(project, viewer.project_info());
    QVERIFY(viewer.load_pdf(QDir(project).filePath(name)));
    double y = 0.1;
    for (const auto& [id, response] : points)
        viewer.review().session().add_point(0, id, "", response, 0.5, y += 0.1);
    viewer.review().auto_save_comments();
    QCOMPARE(int(viewer.review().session().save_state.kind), int(SaveState::Kind::Saved));
}

// The customer matrix of the project, answered: answers maps "document point" to its disposition
// and reply; rows added as written.
QString answered_matrix(const QString& project, const std::map<QString, std::pair<QString, QString>>& answers,
                        const QStringList& added) {
    const CommentMatrix matrix = build_comment_matrix(project, QString(), Audience::Customer);
    QStringList lines =
        QString::fromUtf8(matrix_csv(matrix, Audience::Customer)).split("\r\n", Qt::SkipEmptyParts);
    lines[0] += ",Reply";
    for (int i = 1; i < lines.size(); ++i) {
        const QString point = lines[i].section(',', 0, 0) + ' ' + lines[i].section(',', 1, 1);
        const auto answer = answers.find(point);
        const auto [disposition, reply] =
            answer == answers.end() ? std::pair<QString, QString>() : answer->second;
        lines[i].insert(lines[i].lastIndexOf(','), disposition);
        lines[i] += ',' + reply;
    }
    lines << added;
    const QString path = QDir(project).filePath("answered matrix.csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    file.write(lines.join("\r\n").toUtf8() + "\r\n");
    return path;
}

// What the preview showed of each document, by tab: "{name}" -> its rows, and its "Not imported" list.
struct DocumentPreview {
    QStringList rows;
    QString left_out;
};
struct ProjectPreview {
    QString summary;
    QStringList documents;  // in tab order
    std::map<QString, DocumentPreview> shown;
    bool apply_enabled = false;
};

// Reads the preview, and presses "Apply" after before_apply ran (nothing when it is null: "Cancel").
std::shared_ptr<ModalAnswer> project_preview(ProjectPreview* seen, std::function<void()> before_apply) {
    return when_modal_of<QDialog>([seen, before_apply](QDialog* dialog) {
        if (dialog->objectName() != "answer_preview") return;
        seen->summary = dialog->findChild<QLabel*>("answer_summary")->text();
        auto* tabs = dialog->findChild<QTabWidget*>("answer_documents");
        for (int t = 0; t < tabs->count(); ++t) {
            QWidget* page = tabs->widget(t);
            seen->documents << page->objectName();
            DocumentPreview& document = seen->shown[page->objectName()];
            auto* table = page->findChild<QTableWidget*>("answer_rows");
            for (int i = 0; i < table->rowCount(); ++i)
                document.rows << table->item(i, 0)->text() + " " + table->item(i, 2)->text() + " " +
                                     table->item(i, 3)->text();
            if (auto* left = page->findChild<QPlainTextEdit*>("answer_left_out"))
                document.left_out = left->toPlainText();
        }
        QPushButton* button = find_button(dialog, "Apply");
        seen->apply_enabled = button->isEnabled();
        if (before_apply && button->isEnabled()) {
            before_apply();
            button->click();
        } else {
            dialog->reject();
        }
    });
}

// The status and reply of each point of the comment file, "id status reply".
QStringList stored_answers(const QString& comment_file) {
    QStringList out;
    const CommentStore store = load_comment_file(comment_file);
    for (const PagePoints& page : document_points(store, 1))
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
        lines << "spec.pdf,9.9,,1,1,,,,,Accepted,,";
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
        QVERIFY(lines[0].endsWith(",Kind,Disposition,Key"));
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

    // One matrix over the project answers three documents: with the first one open, a single import
    // shows each document's changes and sets them all; the open document's as one step of its
    // history, the others' straight into their comment files. A document of the project that has no
    // comment file and one outside the project are listed, not imported.
    void one_import_answers_every_document_of_the_project() {
        QTemporaryDir dir;
        const QString project = dir.path();
        reviewed_document(project, "Spec A.pdf", {{"1.1", "Plan 53B offered"}, {"1.2", "85 dB(A) at 1 m"}});
        reviewed_document(project, "Spec B.pdf", {{"1.1", "Flanges to EN 1092-1"}});
        reviewed_document(project, "Spec C.pdf", {{"1.1", "Three coats"}, {"1.2", "Galvanised"}});
        write_text_pdf(project, "Spec D.pdf", {{{"Spec D.pdf", 72, 72}}});
        const QString answers =
            answered_matrix(project,
                            {{"Spec A.pdf 1.1", {"acc.", ""}},
                             {"Spec A.pdf 1.2", {"Rejected", "Noise limit is 80 dB(A)"}},
                             {"Spec B.pdf 1.1", {"Clarify", "Which pressure class?"}},
                             {"Spec C.pdf 1.2", {"Closed", "Agreed"}}},
                            {"Spec D.pdf,1.1,,1,1,,,,,Accepted,,", "Other.pdf,2.1,,1,1,,,,,Accepted,,"});
        QVERIFY(!answers.isEmpty());
        const QString folder = QDir(project).filePath("Review and Response");
        const QByteArray c_before = read_bytes(folder + "/Spec C_NoRef.json");

        PDFViewer viewer;
        viewer.set_project(project, viewer.project_info());
        QVERIFY(viewer.load_pdf(QDir(project).filePath("Spec A.pdf")));
        ReviewSession& session = viewer.review().session();
        const std::string before = without_edit_times(session.store().json());
        QVERIFY(!session.can_undo());

        ProjectPreview seen;
        auto preview = project_preview(&seen, [] {});
        viewer.import_customer_answers(answers);
        QVERIFY(preview->answered);
        QCOMPARE(seen.summary, QString("The answers in answered matrix.csv change 4 points in 3 documents."));
        QCOMPARE(seen.documents.size(), 4);
        QCOMPARE(seen.documents.front(), QString("Spec A.pdf"));
        QCOMPARE(QSet<QString>(seen.documents.begin(), seen.documents.end()),
                 QSet<QString>({"Spec A.pdf", "Spec B.pdf", "Spec C.pdf", "Spec D.pdf"}));
        QCOMPARE(seen.shown["Spec A.pdf"].rows,
                 QStringList({"1.1 Open → Accepted ", "1.2 Open → Rejected Noise limit is 80 dB(A)"}));
        QVERIFY2(seen.shown["Spec A.pdf"].left_out.contains("point 2.1: of another document, Other.pdf"),
                 qPrintable(seen.shown["Spec A.pdf"].left_out));
        QCOMPARE(seen.shown["Spec B.pdf"].rows, QStringList({"1.1 Open → Clarify Which pressure class?"}));
        QCOMPARE(seen.shown["Spec C.pdf"].rows, QStringList({"1.2 Open → Closed Agreed"}));
        QVERIFY(seen.shown["Spec D.pdf"].rows.isEmpty());
        QVERIFY2(seen.shown["Spec D.pdf"].left_out.contains("point 1.1: Spec D.pdf has no comment file"),
                 qPrintable(seen.shown["Spec D.pdf"].left_out));

        QCOMPARE(stored_answers(folder + "/Spec A_NoRef.json"),
                 QStringList({"1.1 Accepted ", "1.2 Rejected Noise limit is 80 dB(A)"}));
        QCOMPARE(stored_answers(folder + "/Spec B_NoRef.json"),
                 QStringList({"1.1 Clarify Which pressure class?"}));
        QCOMPARE(stored_answers(folder + "/Spec C_NoRef.json"),
                 QStringList({"1.1 Open ", "1.2 Closed Agreed"}));
        QVERIFY(read_bytes(folder + "/Spec C_NoRef.json") != c_before);
        // The responses stay as they were; no comment file is made for the document that had none.
        QCOMPARE(CommentStore::response(load_comment_file(folder + "/Spec B_NoRef.json").json()["0"]["1.1"]),
                 QString("Flanges to EN 1092-1"));
        QVERIFY(!QFileInfo::exists(folder + "/Spec D_NoRef.json"));

        // The open document's change is one step of its history.
        QCOMPARE(session.undo_text(), QString("Import customer answers from answered matrix.csv"));
        viewer.undo_change();
        QCOMPARE(without_edit_times(session.store().json()), before);
        QVERIFY(!session.can_undo());
    }

    // A document whose comment file went away between the preview and "Apply" is not saved, and the
    // window says so; the others are imported.
    void a_document_that_cannot_be_saved_is_said_after_apply() {
        QTemporaryDir dir;
        const QString project = dir.path();
        reviewed_document(project, "Spec A.pdf", {{"1.1", "Plan 53B offered"}});
        reviewed_document(project, "Spec B.pdf", {{"1.1", "Flanges to EN 1092-1"}});
        const QString answers = answered_matrix(
            project, {{"Spec A.pdf 1.1", {"Accepted", ""}}, {"Spec B.pdf 1.1", {"Rejected", "PN 40"}}}, {});
        const QString b_file = QDir(project).filePath("Review and Response/Spec B_NoRef.json");

        PDFViewer viewer;
        viewer.set_project(project, viewer.project_info());
        QVERIFY(viewer.load_pdf(QDir(project).filePath("Spec A.pdf")));
        ProjectPreview seen;
        QString said;
        std::shared_ptr<ModalAnswer> box;
        auto preview = project_preview(&seen, [&] {
            QVERIFY(QFile::remove(b_file));
            box = when_modal_of<QMessageBox>([&said](QMessageBox* shown) {
                said = shown->text();
                shown->accept();
            });
        });
        viewer.import_customer_answers(answers);
        QVERIFY(preview->answered);
        QVERIFY(box && box->answered);
        QVERIFY2(said.contains("Spec B.pdf: not saved: "), qPrintable(said));
        QVERIFY(!QFileInfo::exists(b_file));
        QCOMPARE(stored_answers(QDir(project).filePath("Review and Response/Spec A_NoRef.json")),
                 QStringList({"1.1 Accepted "}));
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

// Uses the variant with a full widget application, since the tests open a viewer and dialogs.
QTEST_MAIN(AnswerCommandsTest)
#include "answer_commands_test.moc"
