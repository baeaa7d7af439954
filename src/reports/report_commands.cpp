// The review report, the customer report and the report completion dialog of the main window.
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#include "base/debug_log.h"
#include "base/error.h"
#include "files/atomic_file.h"
#include "files/checked_file.h"
#include "files/json_text.h"
#include "files/status_output.h"
#include "pdf/document.h"
#include "reports/carry_over_report.h"
#include "reports/customer_report.h"
#include "reports/export_worker.h"
#include "reports/marked_pdf.h"
#include "reports/report_commands.h"
#include "reports/report_messages.h"
#include "reports/report_target.h"
#include "reports/review_report.h"
#include "review/naming.h"

namespace tallimar {

namespace {

constexpr char report_error_title[] = "Report error";
// The leads end in a line break so that the reason starts on a line of its own.
constexpr char review_report_failed[] = "Could not create the review report:\n";
constexpr char customer_report_failed[] = "Could not create the customer report:\n";
constexpr char carry_over_report_failed[] = "Could not create the carry-over report:\n";

// What the completion dialog offers.
struct WrittenReport {
    QString pdf_path;
    QString txt_path;   // empty when there is no text report
    QString txt_error;  // why the text report could not be written; empty when it was
    // Comment files of the review folder that the report could not give to any document.
    QStringList unattributed;
};

// Writes a text report and prints the outcome; returns why it failed, empty when it was written.
// A refused file is named from folder.
template <typename MakeText>
QString write_text_report(const QString& path, const QString& folder, MakeText make_text,
                          const QString& saved_line, const QString& error_line) {
    // make_text runs inside the try as well, so a failure to gather or compose the text is
    // returned as a reason just like a failed write. Callers count on that: they have already
    // written the PDF or have no handler of their own.
    try {
        // Comes before make_text is called, so a refused target costs no work on the text.
        refuse_linked_review_folder(path, FileRefusal::Access::Write);
        write_file_atomically(path, text_file_bytes(make_text(), platform_line_end()));
        print_status(saved_line + path);
        return QString();
    } catch (const std::exception& error) {
        // The same reason goes to the status line, the debug log and the caller, who may show it
        // in the completion dialog.
        const QString reason = error_text_in(error, folder);
        print_status(error_line + reason);
        DebugLog::write(LogLevel::Error, error_line + reason);
        return reason;
    }
}

QString write_review_text(const ReportContext& viewer, const QString& path) {
    return write_text_report(
        path, viewer.doc ? base_folder(viewer.project_path, viewer.doc->path()) : viewer.project_path,
        [&] {
            // The folder argument above is worked out before this check runs, which is why it has
            // its own test for a missing document. The error thrown here does not leave the
            // function: write_text_report turns it into the returned reason.
            if (!viewer.doc) throw Error("No document is open for the review report");
            // Runs while the text is being made, thus before write_file_atomically could replace
            // one of the documents.
            refuse_replacing_documents(path, viewer.doc->path(), viewer.project_path);
            return review_report_text(QFileInfo(viewer.doc->path()).fileName(), viewer.project_info,
                                      viewer.comments_db, viewer.doc->page_count());
        },
        QStringLiteral("Text report automatically saved as "), QStringLiteral("TXT Generation Error: "));
}

// The documents' responses; comment files chosen among several are noted in the debug log, and
// those of no document are left in *unattributed when given.
std::vector<DocumentResponses> gather_responses(const ReportContext& viewer, Round round,
                                                QStringList* unattributed = nullptr) {
    CustomerResponses gathered =
        gather_customer_responses(viewer.project_path, viewer.project_info.field(key_internal_ref), round);
    // Warnings reach only the debug log; the unattributed files are what the user gets to see,
    // through the completion dialog.
    for (const QString& warning : gathered.warnings) DebugLog::write(LogLevel::Warning, warning);
    // The two moves take different members of gathered, so the documents are still whole when they
    // are returned.
    if (unattributed) *unattributed = std::move(gathered.unattributed);
    return std::move(gathered.documents);
}

QString write_customer_text(const ReportContext& viewer, const QString& path,
                            const std::vector<DocumentResponses>* documents, Round round) {
    return write_text_report(
        path, viewer.project_path,
        [&] {
            // With documents null the responses are gathered here, inside the guarded call, so an
            // unreadable review folder becomes the returned reason and not an exception.
            const QString name = customer_project_name(viewer.project_info);
            return customer_report_text(name, documents ? *documents : gather_responses(viewer, round),
                                        round);
        },
        QStringLiteral("Customer text report automatically saved as "),
        QStringLiteral("Customer TXT Generation Error: "));
}

}  // namespace

// Returns why the file could not be opened, empty on success. Outside Windows, success means only
// that the opener was started: if it later finds no application for the file, nothing comes back
// here.
QString open_with_default_application(const QString& path) {
#if defined(Q_OS_WIN)
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return QStringLiteral("no application is associated");
    return QString();
#else
#if defined(Q_OS_MACOS)
    const QString opener = QStringLiteral("open");
#else
    const QString opener = QStringLiteral("xdg-open");
#endif
    QProcess process;
    process.setProgram(opener);
    // The path is passed as a single argument without a shell, so spaces and quotes in it need no
    // escaping. Being absolute, it starts with a slash and cannot be read as an option.
    process.setArguments({QFileInfo(path).absoluteFilePath()});
    // Whatever the opener prints stays out of the program's status lines.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The program, arguments and redirections have to be set before this call. The started process
    // is detached, so it lives on when the local QProcess is destroyed.
    if (process.startDetached()) return QString();
    return process.errorString();
#endif
}

namespace {

// Three cases follow from the text fields: no txt_path leaves the text report out altogether; a
// path with an error names it as not written, turns the icon into a warning and drops its button;
// a path alone offers both files.
void show_completion_dialog(QWidget* parent, const WrittenReport& report) {
    const bool txt_failed = !report.txt_path.isEmpty() && !report.txt_error.isEmpty();
    QString details = QStringLiteral("PDF: ") + QFileInfo(report.pdf_path).fileName();
    if (!report.txt_path.isEmpty())
        details += QStringLiteral("\nTXT: ") + QFileInfo(report.txt_path).fileName();
    if (txt_failed) details += QStringLiteral(" was not written: ") + report.txt_error;
    // Both values go in through one arg call, which replaces the markers in a single pass, so a
    // file name containing "%1" is shown as it is.
    if (!report.unattributed.isEmpty())
        details += QStringLiteral(
                       "\n\nNot in the report: %1 in the review folder belong to no document of the "
                       "project (renamed, moved or deleted?): %2")
                       .arg(report.unattributed.size() == 1
                                ? QStringLiteral("1 comment file")
                                : QStringLiteral("%1 comment files").arg(report.unattributed.size()),
                            report.unattributed.join(QStringLiteral(", ")));
    QMessageBox box(parent);
    box.setWindowTitle("Report Generated");
    box.setIcon(txt_failed ? QMessageBox::Warning : QMessageBox::Information);
    box.setText((txt_failed ? QStringLiteral("The report has been created, except for its text file:\n\n")
                            : QStringLiteral("The report has been successfully created:\n\n")) +
                details);
    box.setInformativeText("Which file do you want to open and view?");
    QPushButton* open_pdf = box.addButton("Open PDF", QMessageBox::AcceptRole);
    // A text file that was not written now may still be there from an earlier export: never offer it.
    QPushButton* open_txt = report.txt_path.isEmpty() || txt_failed
                                ? nullptr
                                : box.addButton("Open TXT", QMessageBox::AcceptRole);
    box.addButton("Close", QMessageBox::RejectRole);
    // Escape or closing the box counts as Close, the only button with the reject role, so nothing
    // is chosen and nothing opens.
    box.exec();

    QString chosen;
    if (box.clickedButton() == open_pdf) chosen = report.pdf_path;
    // clickedButton can be null too, so open_txt is tested first; otherwise two null pointers
    // would compare equal and open a file that was never offered.
    if (open_txt && box.clickedButton() == open_txt) chosen = report.txt_path;
    if (chosen.isEmpty()) return;
    const QString error = open_with_default_application(chosen);
    if (!error.isEmpty())
        QMessageBox::critical(parent, "Opening error", QStringLiteral("Could not open the file: ") + error);
}

// A report of the open document, asked where to save: the PDF where the user chooses, the text
// report beside it, then the completion dialog.
struct DocumentReport {
    // Appended to the proposed name, such as ".pdf" or "_carry-over.pdf".
    const char* ending;  // of the file the naming rule proposes
    const char* dialog_title;
    const char* failed;  // the failure box's lead
    // Reports failure by throwing, which ends the export, while write_text returns its reason,
    // since a missing text file does not undo a written PDF.
    std::function<void(const QString& pdf_path)> write_pdf;
    // Returns why the text report could not be written, empty when it was.
    std::function<QString(const QString& txt_path)> write_text;
};

// Checks for an open document, asks for the PDF's name, checks both targets, writes the PDF, then
// the text, and shows the dialog last. Each step runs only when the ones before it went through,
// and the callbacks are never called without an open document.
void export_document_report(const ReportContext& context, const DocumentReport& report) {
    // The binding has to name every member of ReportContext in the order of declaration, so adding
    // or moving a member means changing each function here that unpacks it. Not all names are
    // used, hence maybe_unused.
    [[maybe_unused]] const auto& [doc, comments_db, project_path, project_info, parent,
                                  get_save_directory_and_name, reviewer] = context;
    if (!doc) {
        print_status("No PDF opened to create a report.");
        return;
    }
    const QString suggested = get_save_directory_and_name(report.ending);
    const QString path =
        QFileDialog::getSaveFileName(parent, report.dialog_title, suggested, pdf_file_filter);
    if (path.isEmpty()) return;
    // For some names this can come out as the chosen path itself. The comparison below catches
    // that, with both paths made absolute and cleaned so that "a/../x.txt" and "x.txt" count as
    // one file; otherwise the text would replace the PDF just written.
    const QString txt_path = text_report_path(path);
    try {
        // Both targets are checked before anything is written.
        if (QDir::cleanPath(QFileInfo(path).absoluteFilePath()) ==
            QDir::cleanPath(QFileInfo(txt_path).absoluteFilePath()))
            throw Error(path.toStdString() +
                        " would hold both the PDF and the text report; choose a name ending in .pdf.");
        refuse_replacing_documents(path, doc->path(), project_path);
        refuse_replacing_documents(txt_path, doc->path(), project_path);
        report.write_pdf(path);
    } catch (const ExportCancelled&) {
        // Cancelling is no failure: it ends without a message box, a text report or the completion
        // dialog.
        return;
    } catch (const std::exception& error) {
        show_report_failure(parent, report_error_title, report.failed,
                            error_text_in(error, base_folder(project_path, doc->path())));
        return;
    }
    // The text is written while this argument is being built, so its outcome is known before the
    // dialog opens. The empty last field is unattributed, which only the customer report fills.
    show_completion_dialog(parent, {path, txt_path, report.write_text(txt_path), {}});
}

// Only joins the names; the folder may not exist yet, and generate_customer_report creates it.
QString review_folder_of(const QString& project_path) {
    return QDir(project_path).filePath(QString::fromLatin1(review_folder_name));
}

}  // namespace

void export_pdf_dialog(const ReportContext& context) {
    // generate_pdf_report throws into the handlers of export_document_report, whereas
    // write_review_text hands its failure back as text for the dialog.
    export_document_report(context,
                           {".pdf", "Save Report ", review_report_failed,
                            [&](const QString& path) { generate_pdf_report(context, path); },
                            [&](const QString& txt_path) { return write_review_text(context, txt_path); }});
}

// Shows no message of its own for a failure: a missing document, a refused target, a cancelled
// export and a failed write all leave as exceptions for the caller to handle.
void generate_pdf_report(const ReportContext& context, const QString& path) {
    [[maybe_unused]] const auto& [doc, comments_db, project_path, project_info, parent,
                                  get_save_directory_and_name, reviewer] = context;
    if (!doc) throw Error("No document is open for the review report");
    refuse_replacing_documents(path, doc->path(), project_path);
    const QString name = QFileInfo(doc->path()).fileName();
    // The work gets copies of the name, project data, comments and page count, taken before it
    // starts, so it needs neither the document nor the context and later edits do not reach the
    // report.
    const QByteArray report = run_export(
        parent, {QStringLiteral("Review report"), QStringLiteral("Writing the review report…")},
        [name, info = project_info, store = comments_db, pages = doc->page_count()](ExportProgress&) {
            const ReportLayout layout = review_report_layout(name, info, store, pages);
            return pdf::write_report_pdf(to_report_pdf(layout, review_report_title(name)));
        });
    // Checked right before the write and not ahead of the export, so a folder that became a link
    // while the report was being made is still refused.
    refuse_linked_review_folder(path, FileRefusal::Access::Write);
    write_file_atomically(path, report);
    print_status(QStringLiteral("Repport saved as ") + path);
}

void generate_txt_report(const ReportContext& context, const QString& path) {
    // The returned reason is dropped: without a dialog, the outcome is told by the status line
    // and, for a failure, the debug log.
    write_review_text(context, path);
}

// For callers that have written both files already. The empty error makes the dialog offer the
// text file too, unless txt_path is empty.
void show_report_success_dialog(QWidget* parent, const QString& pdf_path, const QString& txt_path) {
    show_completion_dialog(parent, {pdf_path, txt_path, QString(), {}});
}

// Covers the whole project, so it neither needs an open document nor asks where to save: both
// files get names fixed by project name and round in the review folder, and a new run with the
// same ones replaces them. Without a project it does nothing.
void generate_customer_report(const ReportContext& context, Round round) {
    [[maybe_unused]] const auto& [doc, comments_db, project_path, project_info, parent,
                                  get_save_directory_and_name, reviewer] = context;
    if (project_path.isEmpty()) return;
    const QString name = customer_project_name(project_info);
    const QString review_folder = review_folder_of(project_path);
    const QString pdf_path = QDir(review_folder).filePath(customer_report_file_name(name, ".pdf", round));
    const QString txt_path = QDir(review_folder).filePath(customer_report_file_name(name, ".txt", round));
    // One gathering for both files, so that the PDF and the text always show the same responses.
    std::vector<DocumentResponses> documents;
    // Declared outside the try, as the text report and the dialog need both after the PDF is
    // written.
    QStringList unattributed;
    try {
        // Said before anything is read: the reports never land elsewhere through a linked folder.
        refuse_linked_review_folder(pdf_path, FileRefusal::Access::Write);
        if (!QDir().mkpath(review_folder))
            throw Error("Cannot create the folder " + review_folder.toStdString());
        // An exception from here ends in the failure box below before any report file is written.
        documents = gather_responses(context, round, &unattributed);
        // The work takes its own copy of documents, which leaves the original for the text report.
        const QByteArray report = run_export(
            parent, {QStringLiteral("Customer report"), QStringLiteral("Writing the customer report…")},
            [name, documents, round](ExportProgress&) {
                const ReportLayout layout =
                    customer_report_layout(name, documents, report_text_measure(), round);
                return pdf::write_report_pdf(to_report_pdf(layout, customer_report_title(name, round)));
            });
        write_file_atomically(pdf_path, report);
    } catch (const ExportCancelled&) {
        return;
    } catch (const std::exception& error) {
        show_report_failure(parent, report_error_title, customer_report_failed,
                            error_text_in(error, project_path));
        return;
    }
    // The text is made from the same documents by passing their address. If writing it fails, the
    // dialog says so and still offers the PDF, which is already in place.
    show_completion_dialog(parent, {pdf_path, txt_path,
                                    write_customer_text(context, txt_path, &documents, round), unattributed});
}

void generate_customer_txt_report(const ReportContext& context, const QString& path) {
    if (context.project_path.isEmpty()) return;
    // The null makes write_customer_text gather the responses itself, for all rounds. As in
    // generate_txt_report, a failure is only printed and logged.
    write_customer_text(context, path, nullptr, Round::All);
}

void export_carry_over_report(const ReportContext& context) {
    [[maybe_unused]] const auto& [doc, comments_db, project_path, project_info, parent,
                                  get_save_directory_and_name, reviewer] = context;
    // The PDF and the text report show the same entries on the same date.
    const QDate date = QDate::currentDate();
    // doc may still be null here, so each use up to the lambdas is guarded. The lambdas use it
    // unguarded, which holds because export_document_report returns before calling them when no
    // document is open.
    const std::vector<CarriedEntry> entries =
        doc ? carried_entries(comments_db, doc->page_count()) : std::vector<CarriedEntry>();
    const QString name = doc ? QFileInfo(doc->path()).fileName() : QString();
    const auto write_pdf = [&](const QString& path) {
        refuse_replacing_documents(path, doc->path(), project_path);
        // The inner lambda copies name, entries and date, while the outer one refers to this
        // function's variables and must not outlive it.
        const QByteArray report = run_export(
            parent, {QStringLiteral("Carry-over report"), QStringLiteral("Writing the carry-over report…")},
            [name, entries, date](ExportProgress&) {
                const ReportLayout layout = carry_over_report_layout(name, entries, date);
                return pdf::write_report_pdf(to_report_pdf(layout, carry_over_report_title(name), date));
            });
        refuse_linked_review_folder(path, FileRefusal::Access::Write);
        write_file_atomically(path, report);
        print_status(QStringLiteral("Carry-over report saved as ") + path);
    };
    // Shares entries and date with write_pdf, and returns the failure reason that
    // export_document_report passes to the dialog.
    const auto write_text = [&](const QString& path) {
        return write_text_report(
            path, base_folder(project_path, doc->path()),
            [&] {
                refuse_replacing_documents(path, doc->path(), project_path);
                return carry_over_report_text(name, entries, date);
            },
            QStringLiteral("Carry-over text report saved as "),
            QStringLiteral("Carry-over TXT Generation Error: "));
    };
    // The lambdas are kept in the report as functions that refer to local variables; that is sound
    // because they are called only before this call returns.
    export_document_report(context, {"_carry-over.pdf", "Save carry-over report", carry_over_report_failed,
                                     write_pdf, write_text});
}

}  // namespace tallimar
