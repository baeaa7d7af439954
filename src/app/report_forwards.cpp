// The window's report and export commands, carried out by the reports on what the window holds.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>

#include "app/main_window.h"
#include "pdf/document.h"
#include "reports/project_overview_window.h"
#include "reports/report_commands.h"

namespace tallimar {

// Built anew for each command, so a report sees the document, project and reviewer name of that
// moment. The document pointer is null when none is open, and the save-name callback holds the
// window, so a context must not outlive it.
ReportContext PDFViewer::report_context() {
    return {doc_.get(),
            comments_db,
            project_path_,
            project_info_,
            this,
            [this](const QString& extension) { return review_->get_save_directory_and_name(extension); },
            reviewer_name()};
}

// The namespace is spelled out here and below because the plain name would find the member
// function of the same name, not the free one.
void PDFViewer::export_pdf_dialog() { tallimar::export_pdf_dialog(report_context()); }
void PDFViewer::generate_pdf_report(const QString& path) {
    tallimar::generate_pdf_report(report_context(), path);
}
void PDFViewer::generate_txt_report(const QString& path) {
    tallimar::generate_txt_report(report_context(), path);
}
void PDFViewer::show_report_success_dialog(const QString& pdf_path, const QString& txt_path) {
    tallimar::show_report_success_dialog(this, pdf_path, txt_path);
}
void PDFViewer::generate_customer_report() { tallimar::generate_customer_report(report_context()); }
void PDFViewer::generate_customer_txt_report(const QString& path) {
    tallimar::generate_customer_txt_report(report_context(), path);
}
void PDFViewer::export_marked_pdf() { tallimar::export_marked_pdf(report_context()); }
void PDFViewer::export_commented_pdf() { tallimar::export_commented_pdf(report_context()); }
void PDFViewer::export_comment_matrix() { tallimar::export_comment_matrix(report_context()); }
// Differs from generate_customer_report only in passing Round::Next; the first-named commands
// leave the round to the default argument.
void PDFViewer::generate_next_round_report() {
    tallimar::generate_customer_report(report_context(), Round::Next);
}
void PDFViewer::export_next_round_commented_pdf() {
    tallimar::export_commented_pdf(report_context(), Round::Next);
}
void PDFViewer::export_next_round_matrix() { tallimar::export_comment_matrix(report_context(), Round::Next); }

void PDFViewer::show_project_overview() {
    if (project_path_.isEmpty()) {
        QMessageBox::information(this, "Project overview",
                                 "Start a project first: the overview covers its documents.");
        return;
    }
    // The window is made and connected once and then reused. Connecting at each call would load a
    // chosen document once per earlier opening.
    if (!overview_) {
        overview_ = new ProjectOverviewWindow(this);
        connect(overview_, &ProjectOverviewWindow::document_chosen, this, [this](const QString& name) {
            // The name is resolved against the project folder at the time of the choice, so the
            // connection stays right after the project changes.
            run_guarded([&] { load_pdf(QDir(project_path_).filePath(name)); });
        });
        connect(overview_, &ProjectOverviewWindow::include_again, this,
                [this](const QString& name) { run_guarded([&] { include_in_reports_again(name); }); });
    }
    // Shown before the refresh, which returns at once for a window that is not visible.
    overview_->show();
    overview_->raise();
    refresh_project_overview();
}

// Also called after changes to the document register, so it costs nothing while the overview is
// closed or was never made.
void PDFViewer::refresh_project_overview() {
    if (!overview_ || !overview_->isVisible() || project_path_.isEmpty()) return;
    // Relative to the project folder: with project /p and document /p/a/b.pdf this is "a/b.pdf".
    // It is empty without an open document, and then no points are passed either.
    const QString open = doc_ ? QDir(project_path_).relativeFilePath(doc_->path()) : QString();
    try {
        overview_->show_overview(project_overview(project_path_, project_info_.field(key_internal_ref), open,
                                                  doc_ ? &comments_db : nullptr));
    } catch (const std::exception& error) {
        // The failure goes into the window's own text instead of a box, since a refresh often
        // follows another command.
        overview_->totals->setText(QStringLiteral("The overview could not be read: %1").arg(error.what()));
    }
}

// The start folder is the project's; the open document's folder serves only when there is no
// project, and with neither it is empty.
void PDFViewer::import_customer_answers(const QString& path) {
    const QString start =
        project_path_.isEmpty() && doc_ ? QFileInfo(doc_->path()).absolutePath() : project_path_;
    // Points are saved only when the import returns true.
    if (tallimar::import_customer_answers(this, doc_.get(), review_session, review_->read_only(),
                                          {project_path_, project_info_.field(key_internal_ref)}, start,
                                          path))
        review_->auto_save_comments();
}
void PDFViewer::export_carry_over_report() { tallimar::export_carry_over_report(report_context()); }

}  // namespace tallimar
