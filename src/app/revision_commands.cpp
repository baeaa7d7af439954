// The window's commands for a document's next revision: carrying its review over, and the
// changes between the two.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

#include "app/main_window.h"
#include "pdf/document.h"
#include "reports/export_worker.h"
#include "review/comment_file.h"
#include "review/comment_saving.h"
#include "review/document_points.h"
#include "review/naming.h"
#include "review/points_panel.h"
#include "review/review_session.h"
#include "revision/carry_run.h"
#include "revision/changes_list.h"
#include "view/page_column.h"

namespace tallimar {

namespace {

const QString carry_title = QStringLiteral("Carry review to a new revision");

// Stops at the first page that holds a point.
bool has_points(const CommentStore& store, int page_count) {
    for (const PagePoints& page : document_points(store, page_count))
        if (!page.points.empty()) return true;
    return false;
}

QString carry_summary(const CarryRun& run, const QString& new_name) {
    // Indexed by the number of the CarryState, so the states must stay within 0 to 4; a further
    // state needs a larger array.
    int counts[5] = {0, 0, 0, 0, 0};
    for (const CarriedPointOutcome& point : run.carried.points) ++counts[int(point.state)];
    QString text = QStringLiteral(
                       "%1 points were carried to \"%2\":\n\n%3 carried to the same text\n%4 on text "
                       "that changed\n%5 not found")
                       .arg(run.carried.points.size())
                       .arg(new_name)
                       .arg(counts[int(CarryState::Carried)])
                       .arg(counts[int(CarryState::TextChanged)])
                       .arg(counts[int(CarryState::NotFound)]);
    // Advice is added only when some point needs attention: 7 carried, 2 changed and 1 not found
    // give 3 and the extra text, 10 carried give 0 and none.
    if (counts[int(CarryState::TextChanged)] + counts[int(CarryState::NotFound)] > 0)
        text += QStringLiteral(
            "\n\nThe points panel shows each point's state and filters by it. A point not "
            "found has no dot: place it on its page, or dismiss it. The customer's outputs "
            "leave it out until then.");
    if (!run.unreadable.isEmpty()) text += QStringLiteral("\n\n") + run.unreadable.join(QStringLiteral("\n"));
    return text;
}

}  // namespace

// Questions and checks come first, then the carrying, the write of the new comment file, the
// register and last the opening of the new revision. Each return before the write leaves an
// existing comment file of the new revision as it was.
void PDFViewer::carry_review_to_new_revision() {
    if (!doc_) {
        QMessageBox::information(this, carry_title,
                                 "Open the document whose review is to be carried over first.");
        return;
    }
    const QString old_path = doc_->path();
    const QString old_name = QFileInfo(old_path).fileName();
    if (!has_points(comments_db, doc_->page_count())) {
        QMessageBox::information(this, carry_title,
                                 QStringLiteral("\"%1\" has no review points to carry over.").arg(old_name));
        return;
    }
    const QString start = project_path_.isEmpty() ? QFileInfo(old_path).absolutePath() : project_path_;
    const QString new_path = QFileDialog::getOpenFileName(
        this, QStringLiteral("The new revision of %1").arg(old_name), start, "PDF Files (*.pdf)");
    if (new_path.isEmpty()) return;
    // Canonical paths resolve symbolic links, so a link to the open document counts as the same
    // file.
    if (QFileInfo(new_path).canonicalFilePath() == QFileInfo(old_path).canonicalFilePath()) {
        QMessageBox::warning(this, carry_title,
                             "The new revision must be another file than the open document.");
        return;
    }
    // The open document's points are what is carried, and opening the new revision leaves them.
    if (!review_->confirm_unsaved_points()) return;

    // The folder is worked out from the new revision's path, as it may lie elsewhere than the open
    // document.
    const QString base = base_folder(project_path_, new_path);
    const ReviewFolder folder = ensure_review_folder(base);
    if (!folder.error.isEmpty()) {
        QMessageBox::critical(this, carry_title,
                              QStringLiteral("The review folder could not be made: %1").arg(folder.error));
        return;
    }
    const QString target = review_file_path(base, new_path, project_info_.field(key_internal_ref), ".json");
    const QString new_name = QFileInfo(new_path).fileName();
    // exists() follows links and is false for a link whose target is gone; the second test makes
    // such a link raise the question too.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        QMessageBox question(
            QMessageBox::Warning, carry_title,
            QStringLiteral("\"%1\" has a comment file already:\n%2\n\nCarrying the review over "
                           "replaces the points in it with the carried ones.")
                .arg(new_name, QDir::toNativeSeparators(target)),
            QMessageBox::NoButton, this);
        QPushButton* replace = question.addButton("Replace its points", QMessageBox::DestructiveRole);
        question.addButton(QMessageBox::Cancel);
        question.setDefaultButton(QMessageBox::Cancel);
        question.exec();
        // Only a press of the replace button goes on. Cancel is the default, and closing the box
        // counts as a refusal.
        if (question.clickedButton() != replace) return;
    }

    CarryRun run;
    try {
        // The points are taken from memory, not from the old comment file. The result is declared
        // outside the try block because the save, the changes list and the summary use it later.
        run = run_carry_over(this, old_path, comments_db.json(), new_path);
    } catch (const ExportCancelled&) {
        return;  // nothing was written
    } catch (const std::exception& error) {
        QMessageBox::critical(this, carry_title,
                              QStringLiteral("The review could not be carried over: %1").arg(error.what()));
        return;
    }
    {
        // Written as every comment file is, under its save lock; the user chose to replace its points.
        ReviewSession carried;
        // A session of its own holds the carried points, so the window's store still has the old
        // document's points if the write fails.
        carried.replace_store(CommentStore(run.carried.store));
        SaveRequest request;
        request.path = target;
        request.mode = SaveMode::Replace;
        // Taken from the carried store's size, because the document open in the window is still
        // the old revision.
        request.page_count = int(run.carried.store.size());
        request.document_file_name = new_name;
        request.reviewer = reviewer_name();
        request.shown_from = base;
        const SaveOutcome outcome = save_points(carried, request, nullptr);
        // Any outcome but Saved ends here, before the register is touched and before the window
        // leaves the old document.
        if (outcome.kind != SaveOutcome::Kind::Saved) {
            const QString why = outcome.kind == SaveOutcome::Kind::Busy
                                    ? QStringLiteral("another Tallimar is saving it; try again in a moment")
                                    : outcome.message;
            QMessageBox::critical(
                this, carry_title,
                QStringLiteral("The carried points could not be written to %1: %2\n\nNothing was "
                               "changed; the points of %3 are as they were.")
                    .arg(QDir::toNativeSeparators(target), why, old_name));
            return;
        }
    }
    // The project's reports now take the points from the new revision only.
    const QString register_error = mark_superseded(old_path, new_path);
    // If the new revision does not open, the written comment file and the register entry stay;
    // only the changes list and the summary are left out.
    if (!load_pdf(new_path)) return;
    show_changes(run.changes, old_name);
    QString summary = carry_summary(run, new_name);
    if (!register_error.isEmpty())
        summary += QStringLiteral(
                       "\n\n%1 could not be marked as superseded by %2 (%3): the project's reports "
                       "show the responses of both until it is.")
                       .arg(old_name, new_name, register_error);
    QMessageBox::information(this, carry_title, summary);
}

// Returns the file named by the first carried point whose previous document can still be found, or
// an empty string when there is none.
QString PDFViewer::previous_revision_path() const {
    if (!doc_) return QString();
    for (const PagePoints& page : document_points(comments_db, doc_->page_count()))
        for (const DocumentPoint& point : page.points) {
            // Points that were not carried name no earlier document to look for.
            if (point.carry == CarryState::None) continue;
            const Json& record = comments_db.page(page.page_index)->at(point.id.toStdString());
            const QString name = carry_text(record, carry_key::previous_document);
            // A name only, as the carrying writes it: nothing outside the document's folder is read.
            if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == QLatin1String(".."))
                continue;
            // Looked up beside the open document: "a.pdf" recorded in a point of /p/b.pdf gives
            // /p/a.pdf. If that file is missing, the next point is tried.
            const QFileInfo previous(QFileInfo(doc_->path()).dir(), name);
            // A previous revision from another folder may have had the same file name; the lookup
            // then finds the open document itself, which must not be compared with itself.
            if (previous.isFile() &&
                previous.absoluteFilePath() != QFileInfo(doc_->path()).absoluteFilePath())
                return previous.absoluteFilePath();
        }
    return QString();
}

// Does nothing when no previous revision is found. A cancelled comparison ends quietly and leaves
// the changes shown before in place, since show_changes is reached only with a finished result.
void PDFViewer::compare_with_previous_revision() {
    const QString previous = previous_revision_path();
    if (previous.isEmpty()) return;
    try {
        show_changes(run_comparison(this, previous, doc_->path()), QFileInfo(previous).fileName());
    } catch (const ExportCancelled&) {
    } catch (const std::exception& error) {
        QMessageBox::critical(this, "Compare revisions",
                              QStringLiteral("The revisions could not be compared: %1").arg(error.what()));
    }
}

// Needs the newer revision open, as the page labels come from the open document; the carry-over
// therefore loads it first.
void PDFViewer::show_changes(const RevisionChanges& changes, const QString& previous_document) {
    if (!doc_) return;
    changes_list_->set_changes(changes, previous_document, doc_->page_labels());
    // The marks are read back from the list, so the list must be filled before this; otherwise the
    // pages would show the marks of the earlier comparison.
    column_->set_change_marks(changes_list_->marks());
}

// Only prepares the placing: the point is set by the next click on a page. The hint in the status
// bar goes after 20 seconds (20000 ms).
void PDFViewer::place_point_by_hand(int page_index, const QString& id) {
    review_->place_on_next_click(page_index, id);
    statusBar()->showMessage(
        QStringLiteral("Click on the page where point %1 belongs (Esc gives it up).").arg(id), 20000);
}

}  // namespace tallimar
