// The project's document register through the window: a carried revision supersedes the old one in
// the reports, the setup dialog and the overview, and a renamed document is offered its file.
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "dialog_driving.h"
#include "pdf/document.h"
#include "project/document_register.h"
#include "project/project_setup_dialog.h"
#include "project_test_support.h"
#include "reports/comment_matrix.h"
#include "reports/comment_notes.h"
#include "reports/project_overview_window.h"
#include "review/comment_file.h"
#include "review/save_warning_bar.h"
#include "revision_fixtures.h"

using namespace tallimar;
using namespace tallimar::test;

namespace {

const QStringList& s = spec_sentences();

// The wording is changed before the new page goes in, because the insertion moves every clause on
// by one. At that moment b[1] is still clause 4.2, and index 3 is its third sentence, as index 0
// holds the heading. Afterwards clause 4.2 is page index 2, so a point carried from rev A has to
// change page as well.
Pages rev_b() {
    Pages b = rev_a();
    b[1][3].text = "Noise at one metre stays under eighty decibels";
    b.insert(b.begin(), clause_page("1 Revision history", {"Rev B issued for enquiry"}));
    return b;
}

// Makes the folder a project. "Pumps" returns in the report's file name,
// Response_to_Specifications_Pumps.txt, and the empty internal reference goes with the _NoRef
// ending of the comment files the tests look for. Changing either value means changing those names
// too.
void write_project_record(const QString& folder) {
    write_file(QDir(folder).filePath("project_config.json"),
               R"({"Projectname": "Pumps", "Internal ref": "", "Reviewed by": "", "Date": "", "Specs": ""})");
}

// Every item text of the menu's actions.
QStringList action_texts(QMenu* menu) {
    // A null menu gives an empty list, so a comparison with the expected texts fails with a
    // readable message where a dereference would crash.
    QStringList texts;
    if (menu)
        for (QAction* action : menu->actions()) texts << action->text();
    return texts;
}

}  // namespace

// Each test starts from a fresh folder with both revisions in it and opens its own window. The
// window is declared after the folder and is therefore destroyed before it, which keeps the
// project on disk for as long as the window lives.
class DocumentRegisterCommandTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString rev_a_, rev_b_;
    std::unique_ptr<PDFViewer> window_;

    QString review_path(const QString& name) const { return dir_->filePath("Review and Response/" + name); }

    // Rev A open with three points in clause 4.2, each with its own response, carried to rev B.
    void carry_a_to_b() {
        // Nothing is shown on screen; the commands are called on the window directly. Loading rev
        // A is also what sets the project path, which the next check compares with the temporary
        // folder.
        window_ = std::make_unique<PDFViewer>();
        QVERIFY(window_->load_pdf(rev_a_));
        QCOMPARE(window_->project_path(), dir_->path());
        ReviewSession& session = window_->review().session();
        const Pages a = rev_a();
        // The first pair fixes the element type for the braces after it. The numbers index the
        // page's lines with the heading at 0, so 1, 3 and 4 are the first, third and fourth
        // sentences of clause 4.2. Point 2.2 sits on the sentence that rev B rewords.
        for (const auto& [id, line] : {std::pair{"2.1", 1}, {"2.2", 3}, {"2.3", 4}}) {
            const QPointF at = point_on(a[1][line]);
            session.add_point(1, id, QString("remark %1").arg(id), QString("response %1").arg(id), at.x(),
                              at.y());
        }
        window_->review().auto_save_comments();
        QVERIFY(QFile::exists(review_path("Rev A_NoRef.json")));
        // The handlers for the file dialog and the message box are both set up before the command
        // is called, since the dialogs appear while it runs. QFileDialog declares accept()
        // protected, so it is invoked by name through the meta-object.
        auto file = when_modal_of<QFileDialog>([this](QFileDialog* dialog) {
            dialog->selectFile(rev_b_);
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        });
        QString summary;
        auto box = when_modal_of<QMessageBox>([&](QMessageBox* message) {
            summary = message->text();
            message->accept();
        });
        window_->carry_review_to_new_revision();
        QTRY_VERIFY(box->answered);
        // The summary has to report carried points without mentioning supersession; the register's
        // effect is checked in the reports and lists instead.
        QVERIFY2(summary.contains("points were carried") && !summary.contains("superseded"),
                 qPrintable(summary));
        QCOMPARE(QFileInfo(window_->doc()->path()).fileName(), QString("Rev B.pdf"));
    }

    // The customer report's text and what its completion box said.
    std::pair<QString, QString> customer_report() {
        // Filled in by the box handler while the report command runs, so it is complete only once
        // the box has been answered.
        QString said;
        auto box = when_modal_of<QMessageBox>([&](QMessageBox* message) {
            said = message->text();
            message->reject();
        });
        window_->generate_customer_report();
        // On failure QTRY_VERIFY executes a plain return, which does not compile in a function
        // that returns a value. The lambda gives it a void function to return from.
        [&] { QTRY_VERIFY(box->answered); }();
        return {QString::fromUtf8(read_file(review_path("Response_to_Specifications_Pumps.txt"))), said};
    }

private slots:
    // Both PDFs are written before a window exists, so they are already in the folder when the
    // window loads a document from it.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        write_project_record(dir_->path());
        rev_a_ = write_text_pdf(dir_->path(), "Rev A.pdf", rev_a());
        rev_b_ = write_text_pdf(dir_->path(), "Rev B.pdf", rev_b());
    }
    // The window goes while its project folder still exists; the folder itself is replaced by the
    // next init().
    void cleanup() { window_.reset(); }

    // After a carry the same responses stand in the comments of both revisions. A report that took
    // in both would hold each of them twice, so a count of exactly one shows that rev A is left
    // out.
    void the_reports_hold_each_response_once_after_a_carry() {
        carry_a_to_b();
        const QString text = customer_report().first;
        // Points 2.1 and 2.2 were found in rev B; 2.3 was not and waits for its place.
        QCOMPARE(text.count("response 2.1"), 1);
        QCOMPARE(text.count("response 2.2"), 1);
        QVERIFY2(!text.contains("Document: Rev A.pdf") && text.contains("Document: Rev B.pdf"),
                 qPrintable(text));

        // Built from the project folder without the window, so it depends on what is saved on
        // disk.
        const CommentMatrix matrix = build_comment_matrix(dir_->path(), QString(), Audience::Customer);
        const QString csv = QString::fromUtf8(matrix_csv(matrix, Audience::Customer));
        QCOMPARE(csv.count("response 2.1"), 1);
        QCOMPARE(csv.count("response 2.2"), 1);
        QVERIFY2(!csv.contains("Rev A.pdf"), qPrintable(csv));

        // The notes are those of the open revision, each point's response once.
        const pdf::PageNotes notes = notes_from_store(window_->review().session().store(),
                                                      window_->doc()->page_count(), "me", Audience::Customer);
        // The notes are grouped by page; they are flattened here because the check concerns how
        // often a response occurs, not where.
        QStringList contents;
        for (const auto& [page, list] : notes)
            for (const pdf::PointNote& note : list) contents << note.contents;
        QCOMPARE(contents.filter("response 2.1").size(), 1);
        QCOMPARE(contents.filter("response 2.2").size(), 1);

        // The overview lists rev A greyed, with its newer revision, and counts only rev B's points.
        window_->show_project_overview();
        ProjectOverviewWindow* overview = window_->project_overview_window();
        QTableWidget* list = overview->document_list;
        // Looked up by name so that the test does not depend on the table's sort order. The check
        // after the loop stops the test before -1 is used as a row.
        int row_a = -1;
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->item(row, 0)->text() == "Rev A.pdf") row_a = row;
        QVERIFY(row_a >= 0);
        QVERIFY2(list->item(row_a, 1)->text().contains("superseded by Rev B.pdf"),
                 qPrintable(list->item(row_a, 1)->text()));
        // The superseded row still shows its own three points; only the totals leave them out.
        QCOMPARE(list->item(row_a, 2)->text(), QString("3"));
        // The comma and space in front pin the start of the number, so a total of 13 points would
        // not pass as 3.
        QVERIFY2(overview->totals->text().contains(", 3 points"), qPrintable(overview->totals->text()));
        std::unique_ptr<QMenu> menu(overview->context_menu_for(row_a));
        QCOMPARE(action_texts(menu.get()), QStringList{"Include in reports again"});
        // The table has two documents, so 1 - row_a is the row of rev B. The current revision has
        // nothing to include again and gets no menu.
        QVERIFY(!std::unique_ptr<QMenu>(overview->context_menu_for(1 - row_a)));

        // Included again there, rev A counts in the totals and the report once more.
        menu->actions().first()->trigger();
        // Three points of rev A and three of rev B make six.
        QVERIFY2(overview->totals->text().contains(", 6 points"), qPrintable(overview->totals->text()));
        QVERIFY(!list->item(row_a, 1)->text().contains("superseded"));
        // The report is written anew and now takes in both revisions, so the response they share
        // occurs twice.
        QCOMPARE(customer_report().first.count("response 2.1"), 2);
    }

    void the_setup_dialog_shows_the_superseded_revision_and_includes_it_again() {
        carry_a_to_b();
        ProjectSetupDialog dialog(window_.get(), dir_->path(), window_->project_info());
        // An exact match on the item's text works only while that text is the bare file name. The
        // newer revision is therefore not part of the text but is read through superseded_by().
        const QList<QListWidgetItem*> a = dialog.spec_list->findItems("Rev A.pdf", Qt::MatchExactly);
        const QList<QListWidgetItem*> b = dialog.spec_list->findItems("Rev B.pdf", Qt::MatchExactly);
        QCOMPARE(a.size(), 1);
        QCOMPARE(b.size(), 1);
        QCOMPARE(ProjectSetupDialog::superseded_by(a.first()), QString("Rev B.pdf"));
        QVERIFY(ProjectSetupDialog::superseded_by(b.first()).isEmpty());
        // Shown with its newer revision beside its name, greyed.
        QStyleOptionViewItem option;
        // The size hint needs the list's own font and style. The two names differ in one letter,
        // so the clearly wider hint for rev A comes from the revision shown beside its name.
        option.initFrom(dialog.spec_list);
        QAbstractItemDelegate* delegate = dialog.spec_list->itemDelegate();
        const QSize plain = delegate->sizeHint(option, dialog.spec_list->indexFromItem(b.first()));
        const QSize marked = delegate->sizeHint(option, dialog.spec_list->indexFromItem(a.first()));
        QVERIFY(marked.width() > plain.width());
        QVERIFY(!dialog.context_menu_for(b.first()));

        std::unique_ptr<QMenu> menu(dialog.context_menu_for(a.first()));
        QCOMPARE(action_texts(menu.get()), QStringList{"Include in reports again"});
        // Takes effect at once, without the dialog being accepted: the item loses its mark, and
        // the register read afresh from the folder no longer lists rev A as superseded.
        menu->actions().first()->trigger();
        QVERIFY(ProjectSetupDialog::superseded_by(a.first()).isEmpty());
        QVERIFY(read_document_register(dir_->path()).superseded_by("Rev A.pdf").isEmpty());
        // The record file and the review marks keep their own form: the register is a file of its own.
        QVERIFY(!read_file(dir_->filePath("project_config.json")).contains("superseded"));
        QCOMPARE(customer_report().first.count("response 2.2"), 2);
    }

    void a_renamed_document_is_offered_the_file_of_its_earlier_name() {
        const QString electrical = write_text_pdf(dir_->path(), "Spec_Electrical.pdf", rev_a());
        window_ = std::make_unique<PDFViewer>();
        QVERIFY(window_->load_pdf(electrical));
        const QPointF at = point_on(rev_a()[0][1]);
        window_->review().session().add_point(0, "1.1", "remark", "our response", at.x(), at.y());
        window_->review().auto_save_comments();
        // Another document is opened first, so the electrical one is no longer the open document
        // when its file is renamed.
        QVERIFY(window_->load_pdf(rev_b_));
        const QString renamed = dir_->filePath("Spec_Electrical_RevA.pdf");
        // Only the PDF gets a new name. Its comment file keeps the old one, which is the situation
        // the offer is made for.
        QVERIFY(QFile::rename(electrical, renamed));

        QVERIFY(window_->load_pdf(renamed));
        SaveWarningBar* bar = window_->save_warning_bar();
        // isVisible() would be false here because the window itself was never shown. isVisibleTo()
        // tells whether the bar would appear along with the window.
        QVERIFY(bar->isVisibleTo(window_.get()));
        const QLabel* message = bar->findChild<QLabel*>();
        QCOMPARE(message->text(),
                 QString("This document has 1 point in Spec_Electrical_NoRef.json, made when it "
                         "was named Spec_Electrical.pdf"));
        // The offer alone loads nothing: page 0 is present in the store but has no points until
        // the button is clicked.
        QVERIFY(window_->review().session().store().json().at("0").empty());
        find_button(bar, "Open it")->click();
        QCOMPARE(QString::fromStdString(window_->review()
                                            .session()
                                            .store()
                                            .json()
                                            .at("0")
                                            .at("1.1")
                                            .at("response")
                                            .get<std::string>()),
                 QString("our response"));
        QVERIFY(!bar->isVisibleTo(window_.get()));
    }

    void a_comment_file_of_no_document_is_named_in_the_reports_box() {
        window_ = std::make_unique<PDFViewer>();
        QVERIFY(window_->load_pdf(rev_a_));
        // No PDF called "Gone spec" exists in the project, so this file belongs to no document.
        // Its response is given a word of its own, which the report text can be searched for.
        write_file(review_path("Gone spec_NoRef.json"),
                   R"({"0": {"1.1": {"internal": "", "response": "lost", "norm_x": 0.5, "norm_y": 0.5}}})");
        // Files of the documents under another reference are theirs, not strays.
        write_file(review_path("Rev A_OLD-1.json"), "{}");
        const auto [text, said] = customer_report();
        QVERIFY2(said.contains("1 comment file") && said.contains("Gone spec_NoRef.json"), qPrintable(said));
        QVERIFY2(!said.contains("Rev A_OLD-1.json"), qPrintable(said));
        // The stray file is named in the box, but its response stays out of the report.
        QVERIFY(!text.contains("lost"));
    }
};

// Creates a full QApplication, which the window and its dialogs need.
QTEST_MAIN(DocumentRegisterCommandTest)
#include "document_register_command_test.moc"
