/*
 * Runs the reading and comparing of two revisions as one export task and hands back the finished
 * result. Both entry points give run_export a job that first goes through read_both, so neither
 * works on unfinished texts. The open documents and their texts belong to the job and are released
 * when it ends, so the results are built while they still exist.
 */
#include "revision/carry_run.h"

#include <QFileInfo>

#include "pdf/document.h"
#include "reports/export_worker.h"

namespace tallimar {

namespace {

// Both revisions read; throws ExportCancelled once the user cancelled.
RevisionPair read_both(const QString& old_path, const QString& new_path, ExportProgress& progress) {
    RevisionPair both = read_revisions(old_path, new_path, progress);
    // A cancelled reading leaves new_text null or a text cut short, and the callers dereference
    // both texts, so this check has to come before the pair is returned.
    if (progress.cancelled()) throw ExportCancelled();
    return both;
}

// Gives one message for the whole document, or an empty list, so the results for two revisions can
// simply be added together.
QStringList unreadable_pages(const QString& path, const RevisionText& text) {
    if (text.unreadable_pages().empty()) return {};
    QStringList pages;
    for (const int page : text.unreadable_pages()) pages << QString::number(page);
    return {QStringLiteral("%1: the text of page %2 could not be read")
                .arg(QFileInfo(path).fileName(), pages.join(QStringLiteral(", ")))};
}

const ExportTask carry_task{QStringLiteral("Carry review to a new revision"),
                            QStringLiteral("Reading both revisions and carrying the points over…")};

}  // namespace

CarryRun run_carry_over(QWidget* parent, const QString& old_path, const Json& old_store,
                        const QString& new_path) {
    const QString previous_document = QFileInfo(old_path).fileName();
    const QString new_document = QFileInfo(new_path).fileName();
    return run_export(parent, carry_task, [=](ExportProgress& progress) {
        const RevisionPair both = read_both(old_path, new_path, progress);
        CarryRun run;
        run.carried = carry_over(*both.old_text, *both.new_text, old_store, previous_document, new_document);
        run.changes = compare_revisions(*both.old_text, *both.new_text);
        place_changed_words(run.changes, *both.new_doc);
        run.unreadable =
            unreadable_pages(old_path, *both.old_text) + unreadable_pages(new_path, *both.new_text);
        // The last step of the total read_revisions set, which is both page counts plus one: 10
        // and 12 pages make 23, of which reading used 22.
        progress.advance();
        return run;
    });
}

RevisionChanges run_comparison(QWidget* parent, const QString& old_path, const QString& new_path) {
    return run_export(parent,
                      {QStringLiteral("Compare revisions"), QStringLiteral("Reading both revisions…")},
                      [=](ExportProgress& progress) {
                          const RevisionPair both = read_both(old_path, new_path, progress);
                          progress.advance();
                          RevisionChanges changes = compare_revisions(*both.old_text, *both.new_text);
                          place_changed_words(changes, *both.new_doc);
                          return changes;
                      });
}

}  // namespace tallimar
