// The marked-PDF export of the main window.
#include <QFileDialog>
#include <QMessageBox>
#include <filesystem>

#include "app/main_window.h"
#include "base/error.h"
#include "files/atomic_file.h"
#include "pdf/document.h"
#include "pdf/page_marker.h"
#include "reports/marked_pdf.h"

namespace tallimar {

namespace {

bool same_file(const QString& a, const QString& b) {
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::path(a.toStdString()),
                                       std::filesystem::path(b.toStdString()), error);
}

}  // namespace

void PDFViewer::export_marked_pdf() {
    if (!doc) {
        QMessageBox::warning(this, "Note", "First open a PDF document to create a highlighted version.");
        return;
    }
    const QString suggested = get_save_directory_and_name("_marked.pdf");
    const QString path = QFileDialog::getSaveFileName(this, "Save marked PDF", suggested, pdf_file_filter);
    if (path.isEmpty()) return;
    try {
        // Writing over the document it is read from would lose the original.
        if (same_file(path, doc->path()))
            throw Error("The marked PDF cannot replace the open document itself: " + path.toStdString());
        write_file_atomically(path,
                              pdf::mark_pdf(doc->path(), marks_from_store(comments_db, doc->page_count())));
    } catch (const std::exception& error) {
        QMessageBox::critical(
            this, "Exporting error",
            QStringLiteral("Could not create the marked PDF:\n") + QString::fromUtf8(error.what()));
        return;
    }
    QMessageBox::information(this, "Succes",
                             QStringLiteral("Printable PDF with dots successfully generated:\n") + path);
}

}  // namespace tallimar
