// The marked-PDF export of the main window.
#include <QFileDialog>
#include <QMessageBox>

#include "files/atomic_file.h"
#include "files/checked_file.h"
#include "pdf/document.h"
#include "pdf/page_marker.h"
#include "reports/export_worker.h"
#include "reports/marked_pdf.h"
#include "reports/report_commands.h"
#include "reports/report_messages.h"
#include "reports/report_target.h"
#include "review/naming.h"

namespace tallimar {

// Asks for a target path, draws the store's points into a copy of the open document on a worker
// thread, then writes the returned bytes from the calling thread. The checks on target and source
// run first, so a refusal comes before any drawing. Errors from checks, drawing or writing end in
// one failure message; a cancel ends silently.
void export_marked_pdf(const ReportContext& context) {
    [[maybe_unused]] const auto& [doc, comments_db, project_path, project_info, parent,
                                  get_save_directory_and_name, reviewer] = context;
    if (!doc) {
        QMessageBox::warning(parent, "Note", "First open a PDF document to create a highlighted version.");
        return;
    }
    const QString suggested = get_save_directory_and_name("_marked.pdf");
    const QString path = QFileDialog::getSaveFileName(parent, "Save marked PDF", suggested, pdf_file_filter);
    if (path.isEmpty()) return;
    try {
        // Writing over the document it is read from, or another document of the project, would lose it.
        refuse_replacing_documents(path, doc->path(), project_path);
        refuse_linked_review_folder(path, FileRefusal::Access::Write);
        // The document is read again from disk: what lies there now must not block the read.
        refuse_special_file(doc->pdf_path());
        const QString source = doc->pdf_path();
        // The lambda owns its path and marks, both taken before the thread starts, because after a
        // cancel the work may outlive this call.
        const QByteArray marked = run_export(
            parent,
            {QStringLiteral("Marked PDF"), QStringLiteral("Drawing the points into a copy of the document…"),
             document_copy_memory_budget(source)},
            [source, marks = marks_from_store(comments_db, doc->page_count())](ExportProgress&) {
                // The progress argument goes unused, so the total stays 0 and the dialog shows a
                // busy bar.
                return pdf::mark_pdf(source, marks);
            });
        // A cancel or failed drawing throws out of run_export before this line, leaving the target
        // file untouched.
        write_file_atomically(path, marked);
    } catch (const ExportCancelled&) {
        return;
    } catch (const std::exception& error) {
        show_report_failure(parent, "Exporting error", QStringLiteral("Could not create the marked PDF:\n"),
                            error_text_in(error, base_folder(project_path, doc->path())));
        return;
    }
    QMessageBox::information(parent, "Succes",
                             QStringLiteral("Printable PDF with dots successfully generated:\n") + path);
}

}  // namespace tallimar
