// The exports that share the review with other programs: the PDF with standard comments (or the
// same comments as XFDF) and the comment-resolution matrix.
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "base/debug_log.h"
#include "files/atomic_file.h"
#include "files/checked_file.h"
#include "pdf/document.h"
#include "pdf/note_annotations.h"
#include "reports/comment_matrix.h"
#include "reports/comment_notes.h"
#include "reports/customer_report.h"
#include "reports/export_worker.h"
#include "reports/report_commands.h"
#include "reports/report_messages.h"
#include "reports/report_target.h"
#include "review/naming.h"

namespace tallimar {

namespace {

// One choice of a save dialog: its filter, the file ending it proposes, and what it writes.
struct ExportKind {
    // Also the key by which the chosen kind is found again, so it must be unique within its table.
    const char* filter;
    // Compared with the end of the typed name in replace_ending, so a kind's ending must be one
    // that its own proposals carry.
    const char* ending;
    Audience audience;
};

// The customer's variants first: what the dialog proposes is safe to send.
const ExportKind comment_kinds[] = {
    {"PDF with comments for the customer (*.pdf)", "_comments.pdf", Audience::Customer},
    {"PDF with comments, internal (*.pdf)", "_comments_internal.pdf", Audience::Internal},
    {"XFDF comments for the customer (*.xfdf)", "_comments.xfdf", Audience::Customer},
    {"XFDF comments, internal (*.xfdf)", "_comments_internal.xfdf", Audience::Internal},
};
// The same for the next round: the points not closed yet, with their status and the customer's reply.
const ExportKind next_round_comment_kinds[] = {
    {"PDF with comments for the next round, for the customer (*.pdf)", "_comments_next_round.pdf",
     Audience::Customer},
    {"PDF with comments for the next round, internal (*.pdf)", "_comments_next_round_internal.pdf",
     Audience::Internal},
    {"XFDF comments for the next round, for the customer (*.xfdf)", "_comments_next_round.xfdf",
     Audience::Customer},
    {"XFDF comments for the next round, internal (*.xfdf)", "_comments_next_round_internal.xfdf",
     Audience::Internal},
};
// Index of the first XFDF entry in both comment tables: 0 and 1 write a PDF, 2 and 3 XFDF.
// Reordering either table means changing this too.
constexpr int first_xfdf_kind = 2;

// The first entry's ending goes into the suggested name, and the workbooks must stand before the
// CSV kinds for first_csv_kind to hold.
const ExportKind matrix_kinds[] = {
    {"Comment matrix workbook for the customer (*.xlsx)", ".xlsx", Audience::Customer},
    {"Comment matrix workbook, internal (*.xlsx)", "_internal.xlsx", Audience::Internal},
    {"Comment matrix CSV for the customer (*.csv)", ".csv", Audience::Customer},
    {"Comment matrix CSV, internal (*.csv)", "_internal.csv", Audience::Internal},
};
// Must keep the order and the number of entries of matrix_kinds. The command picks one of the two
// arrays with a conditional expression, which yields an array only when both have the same size.
const ExportKind next_round_matrix_kinds[] = {
    {"Comment matrix workbook for the next round, for the customer (*.xlsx)", "_next_round.xlsx",
     Audience::Customer},
    {"Comment matrix workbook for the next round, internal (*.xlsx)", "_next_round_internal.xlsx",
     Audience::Internal},
    {"Comment matrix CSV for the next round, for the customer (*.csv)", "_next_round.csv",
     Audience::Customer},
    {"Comment matrix CSV for the next round, internal (*.csv)", "_next_round_internal.csv",
     Audience::Internal},
};
constexpr int first_csv_kind = 2;

constexpr char export_error_title[] = "Exporting error";
// Reading the documents' text copies nothing: what opening the largest of them holds, with room.
constexpr std::size_t matrix_memory_budget = std::size_t(512) << 20;

// For "Comment_matrix_Dock_internal.xlsx" both ".xlsx" (5 characters) and "_internal.xlsx" (14)
// fit. The 14 are cut, so switching to the customer's CSV gives "Comment_matrix_Dock.csv"; cutting
// 5 would leave "_internal" in the customer's file name.
template <size_t N>
QString replace_ending(const QString& name, const ExportKind (&kinds)[N], const char* ending) {
    // The longest ending that fits, so that "_comments_internal.pdf" is not read as ".pdf".
    qsizetype longest = -1;
    for (const ExportKind& kind : kinds) {
        const QString known = QString::fromLatin1(kind.ending);
        if (name.endsWith(known, Qt::CaseInsensitive) && known.size() > longest) longest = known.size();
    }
    // A name with none of the table's endings is the user's own and is left alone.
    if (longest < 0) return name;
    return name.left(name.size() - longest) + QString::fromLatin1(ending);
}

struct ExportTarget {
    QString path;  // empty when cancelled
    // Index into the table the dialog was given; meaningful only when path is not empty.
    int kind = 0;
};

// A save dialog whose filters name the variants; picking another one changes the proposed file's
// ending with it, so the dialog's own question before replacing a file is about the file written.
template <size_t N>
ExportTarget ask_export_target(QWidget* parent, const QString& title, const QString& suggested,
                               const ExportKind (&kinds)[N]) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Lets the user name a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const ExportKind& kind : kinds) filters << QString::fromLatin1(kind.filter);
    dialog.setNameFilters(filters);
    dialog.selectFile(suggested);
    // The handler holds references to locals of this function. They outlive it because exec below
    // blocks until the dialog is closed, and the dialog is destroyed before the function returns
    // to its caller.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, &filters, &kinds](const QString& f) {
                         const int index = int(filters.indexOf(f));
                         if (index < 0) return;
                         // Without a selected file value(0) gives an empty string, and then no
                         // name is proposed. Only the file name is kept, without its folder.
                         const QString typed = QFileInfo(dialog.selectedFiles().value(0)).fileName();
                         if (!typed.isEmpty())
                             dialog.selectFile(replace_ending(typed, kinds, kinds[index].ending));
                     });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    // The kind follows the selected filter, not the ending typed. A filter that is not found gives
    // -1, which becomes 0, the customer's variant, so an internal export is written only when its
    // filter was picked.
    return {dialog.selectedFiles().constFirst(),
            std::max(0, int(filters.indexOf(dialog.selectedNameFilter())))};
}

// Wording for the closing message, so the user sees which audience the saved file is meant for;
// for example "next round, internal".
QString audience_words(Audience audience, Round round) {
    const QString words =
        audience == Audience::Customer ? QStringLiteral("for the customer") : QStringLiteral("internal");
    return round == Round::Next ? QStringLiteral("next round, ") + words : words;
}

// What a dialog's title says of the round.
QString round_words(Round round) {
    return round == Round::Next ? QStringLiteral(" for the next round") : QString();
}

}  // namespace

// Exports the open document from the comments in memory. The notes are collected first, the bytes
// are made under run_export, and the file is written last, so a cancelled or failed export ends
// before the target is touched.
void export_commented_pdf(const ReportContext& context, Round round) {
    // The names bind by position and must follow the member order of ReportContext. The attribute
    // covers project_info, which is not used here.
    [[maybe_unused]] const auto& [doc, comments_db, project_path, project_info, parent,
                                  get_save_directory_and_name, reviewer] = context;
    if (!doc) {
        QMessageBox::warning(parent, "Note", "First open a PDF document to export its comments.");
        return;
    }
    const auto& kinds = round == Round::Next ? next_round_comment_kinds : comment_kinds;
    const QString suggested = get_save_directory_and_name(QString::fromLatin1(kinds[0].ending));
    const ExportTarget target = ask_export_target(
        parent, QStringLiteral("Save PDF with comments") + round_words(round), suggested, kinds);
    if (target.path.isEmpty()) return;
    const ExportKind& kind = kinds[target.kind];
    const bool xfdf = target.kind >= first_xfdf_kind;
    std::size_t count = 0;
    try {
        // Both checks on the target come before any work, so a target that is refused costs the
        // user no waiting.
        refuse_replacing_documents(target.path, doc->path(), project_path);
        refuse_linked_review_folder(target.path, FileRefusal::Access::Write);
        // The document is read again from disk: what lies there now must not block the read.
        refuse_special_file(doc->pdf_path());
        // The audience and the round are applied here, so what follows handles only notes meant
        // for this export, and count is the number of notes passed on.
        const pdf::PageNotes notes =
            notes_from_store(comments_db, doc->page_count(), reviewer, kind.audience, round);
        for (const auto& [page, list] : notes) count += list.size();
        // Taken once before the job, so all the notes written get the same time.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The file read is pdf_path, while the name shown and written into the XFDF comes from
        // path. Both are taken as plain strings so that the job needs no access to doc.
        const QString source = doc->pdf_path();
        const QString name = QFileInfo(doc->path()).fileName();
        // The job captures copies of its input, so it depends neither on the comment store nor on
        // the open document while it runs.
        const QByteArray bytes = run_export(
            parent,
            {QStringLiteral("Exporting comments"), QStringLiteral("Writing the comments of %1…").arg(name),
             document_copy_memory_budget(source)},
            [xfdf, source, name, notes, now](ExportProgress&) {
                // The XFDF variant reads the PDF too, because place_notes needs the source to
                // place the notes.
                return xfdf ? xfdf_document(pdf::place_notes(source, notes), name, now)
                            : pdf::annotate_pdf(source, notes, now);
            });
        // Reached only with the complete bytes in hand. It stays inside the try so that a failed
        // write is shown like any other error.
        write_file_atomically(target.path, bytes);
    } catch (const ExportCancelled&) {
        // Cancelling is the user's own choice and ends without a message; the handler stands
        // before the general one for that reason.
        return;
    } catch (const std::exception& error) {
        show_report_failure(parent, export_error_title, QStringLiteral("Could not export the comments:\n"),
                            error_text_in(error, base_folder(project_path, doc->path())));
        return;
    }
    // The path is inserted last, so a "%1" within it is not taken for a marker by a later arg
    // call.
    QMessageBox::information(parent, "Comments exported",
                             QStringLiteral("%1 (%2) with %3 comments saved:\n%4")
                                 .arg(xfdf ? "XFDF" : "PDF", audience_words(kind.audience, round))
                                 .arg(count)
                                 .arg(target.path));
}

// Works from the project folder rather than the open document, which may be missing. The matrix is
// therefore built from what lies on disk, not from comments_db.
void export_comment_matrix(const ReportContext& context, Round round) {
    [[maybe_unused]] const auto& [doc, comments_db, project_path, project_info, parent,
                                  get_save_directory_and_name, reviewer] = context;
    if (project_path.isEmpty()) {
        QMessageBox::information(
            parent, "Note",
            "Start a project first: the comment matrix covers every document of the project.");
        return;
    }
    const QString review_folder = QDir(project_path).filePath(QString::fromLatin1(review_folder_name));
    // Created before the dialog opens, so that the suggested path points into an existing folder.
    QDir().mkpath(review_folder);
    const auto& kinds = round == Round::Next ? next_round_matrix_kinds : matrix_kinds;
    const QString suggested = QDir(review_folder)
                                  .filePath(QStringLiteral("Comment_matrix_") +
                                            filter_file_name(customer_project_name(project_info)) +
                                            QString::fromLatin1(kinds[0].ending));
    const ExportTarget target = ask_export_target(
        parent, QStringLiteral("Save comment matrix") + round_words(round), suggested, kinds);
    if (target.path.isEmpty()) return;
    const ExportKind& kind = kinds[target.kind];
    // Declared outside the try because the closing message still needs its rows and warnings.
    CommentMatrix matrix;
    try {
        // Without an open document an empty path is passed; the project folder is given in either
        // case.
        refuse_replacing_documents(target.path, doc ? doc->path() : QString(), project_path);
        refuse_linked_review_folder(target.path, FileRefusal::Access::Write);
        matrix = run_export(parent,
                            {QStringLiteral("Comment matrix"),
                             QStringLiteral("Reading the documents of the project…"), matrix_memory_budget},
                            [folder = project_path, reference = project_info.field(key_internal_ref),
                             audience = kind.audience, round](ExportProgress& progress) {
                                // The audience goes both into building the matrix and into the
                                // writer below; the two must agree. Passing progress on lets the
                                // build notice that the user has cancelled.
                                return build_comment_matrix(folder, reference, audience, &progress,
                                                            matrix_page_text_budget, round);
                            });
        // The same matrix serves both formats; kinds 2 and 3 write CSV, 0 and 1 a workbook, which
        // also gets the project's record.
        write_file_atomically(target.path, target.kind >= first_csv_kind
                                               ? matrix_csv(matrix, kind.audience)
                                               : matrix_workbook(matrix, kind.audience, project_info));
    } catch (const ExportCancelled&) {
        return;
    } catch (const std::exception& error) {
        show_report_failure(parent, export_error_title,
                            QStringLiteral("Could not create the comment matrix:\n"),
                            error_text_in(error, project_path));
        return;
    }
    QString text = QStringLiteral("Comment matrix (%1) with %2 points saved:\n%3")
                       .arg(audience_words(kind.audience, round))
                       .arg(matrix.rows.size())
                       .arg(target.path);
    // Warnings do not undo the export: the file is already saved at this point. Each one goes into
    // the debug log on its own, and all are shown together in a warning box that takes the place
    // of the plain message.
    if (!matrix.warnings.isEmpty()) {
        for (const QString& warning : matrix.warnings) DebugLog::write(LogLevel::Warning, warning);
        text += QStringLiteral("\n\nNot everything could be read:\n") + matrix.warnings.join(u'\n');
        QMessageBox::warning(parent, "Comment matrix", text);
        return;
    }
    QMessageBox::information(parent, "Comment matrix", text);
}

}  // namespace tallimar
