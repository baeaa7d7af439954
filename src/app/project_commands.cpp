// "Start Project" and opening a specification from the project list.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>

#include "app/main_window.h"
#include "base/error.h"
#include "files/checked_file.h"
#include "pdf/document.h"
#include "project/project_files.h"
#include "project/project_folder.h"
#include "project/project_setup_dialog.h"
#include "review/comment_file.h"
#include "review/naming.h"
#include "search/earlier_answers.h"
#include "search/project_search.h"

namespace tallimar {

namespace {

// The record of a folder taken for the first time. A record that cannot be read is named in a box
// and left as it is on disk; the folder stays taken, and the record holds what could be read, so
// that the setup dialog shows it and asks before the file is replaced.
ProjectInfo first_use_record(QWidget* parent, const QString& folder) {
    const QFileInfo file(QDir(folder).filePath(project_config_file_name));
    if (!file.exists() && !file.isSymLink()) return ProjectInfo::empty_record();
    ProjectRecord record = read_project_record(folder);
    if (!record.fault.isEmpty())
        QMessageBox::critical(parent, "Load file fault",
                              QString("Can not read the configuration:\n%1").arg(record.fault));
    return std::move(record.info);
}

// The project folder taken last, kept between runs, so that the folder question of a new day
// starts there.
constexpr char last_project_setting[] = "project/last_folder";
// How long after a project starts its index begins: the document being opened comes first.
constexpr int index_start_delay_ms = 300;

// Empty when that folder is gone.
QString last_project_folder() {
    const QString folder = QSettings("Tallimar", "Tallimar").value(last_project_setting).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void remember_project_folder(const QString& folder) {
    QSettings("Tallimar", "Tallimar").setValue(last_project_setting, QFileInfo(folder).absoluteFilePath());
}

}  // namespace

void PDFViewer::open_project_setup() {
    if (project_path_.isEmpty()) {
        const QString folder = QFileDialog::getExistingDirectory(this, "Select a Project directory to start",
                                                                 last_project_folder());
        if (folder.isEmpty()) return;
        // The comment file moves with the project folder: unsaved points are settled first.
        if (!confirm_unsaved_points()) return;
        project_path_ = folder;
        remember_project_folder(folder);
        project_info_ = first_use_record(this, folder);
        show_project();
    }

    ProjectSetupDialog dialog(
        this, project_path_, project_info_,
        [this](const QString& path, const QString& folder, const QString& internal_ref) {
            load_pdf_from_list(path, folder, internal_ref);
        });
    if (dialog.exec() != QDialog::Accepted) return;
    if (dialog.project_path != project_path_ && !confirm_unsaved_points()) return;

    project_path_ = dialog.project_path;
    project_info_ = dialog.get_data();
    remember_project_folder(project_path_);
    show_project();
    // A document opened from the list had its comment file from the dialog's folder and reference;
    // now that they are the project's, the naming rule names it again.
    review_->leave_list_comment_file();
    try {
        // An unreadable record is replaced only when the user chose so in the dialog, and then its
        // old bytes are kept beside it first.
        if (dialog.replaces_unreadable_record)
            keep_backup_copy(QDir(project_path_).filePath(project_config_file_name));
        write_project_file(project_path_, project_config_file_name, project_info_.json());
    } catch (const std::exception& fault) {
        QMessageBox::critical(
            this, "Save file fault",
            QString("Can not save the configuration:\n%1").arg(error_text_in(fault, project_path_)));
    }
    dialog.save_spec_status();
    // A new folder or internal reference names another comment file. When its points are not the
    // ones shown and nothing shown is unsaved, they are read; otherwise the warning bar says why
    // the points are not saved there.
    const QString path = doc_ ? comment_file_path() : QString();
    if (doc_ && !comments_db.has_unsaved_changes() && !comments_db.remembered_file(path) &&
        QFileInfo(path).isFile())
        read_comments_into_store(path);
    check_comment_file();
}

void PDFViewer::load_pdf_from_list(const QString& file_path, const QString& list_folder,
                                   const QString& list_ref) {
    if (!list_folder.isEmpty()) opening_from_list = ListPlace{list_folder, list_ref};
    const auto done = qScopeGuard([this] { opening_from_list.reset(); });
    if (load_pdf(file_path))
        lbl_filename_->setText(QString("Active file: %1").arg(QFileInfo(file_path).fileName()));
}

void PDFViewer::take_project_of(const QString& document_path) {
    if (opening_from_list) {
        // The dialog's folder and reference, not the window's project: its own review files only. An
        // entry that links to a document elsewhere is not the folder's.
        const QString base = base_folder(opening_from_list->folder, document_path);
        ensure_review_folder(base);
        review_->use_list_comment_file(
            review_file_path(base, document_path, opening_from_list->internal_ref, comment_file_extension));
        return;
    }
    const QString folder = project_folder_of(document_path);
    if (folder.isEmpty() || same_folder(folder, project_path_)) return;
    ProjectRecord record = read_project_record(folder);
    if (!record.fault.isEmpty()) {
        QMessageBox::warning(
            this, "Project record",
            QStringLiteral("The document's folder is a project, but its record cannot be read, so "
                           "the document opens outside it:\n%1")
                .arg(record.fault));
        return;
    }
    project_path_ = folder;
    project_info_ = std::move(record.info);
    remember_project_folder(folder);
    show_project();
}

void PDFViewer::set_project(const QString& folder, const ProjectInfo& info) {
    project_path_ = folder;
    project_info_ = info;
    show_project();
}

void PDFViewer::show_project() {
    if (lbl_project_) lbl_project_->setText(project_status_text(project_path_, project_info_));
    show_document_place();
    // Every way a project starts ends here. Its index is built once the window has drawn what the
    // user asked for.
    const QString folder = project_path_;
    if (folder.isEmpty()) return;
    QTimer::singleShot(index_start_delay_ms, this, [this, folder] {
        run_guarded([&] {
            if (project_path_ == folder) {
                search_->start_project(folder, project_info_.field(key_internal_ref));
                index_project_answers();
            }
        });
    });
}

void PDFViewer::index_project_answers() {
    if (project_path_.isEmpty()) return;
    answers_->index_project(project_path_, project_info_.field(key_internal_ref),
                            project_info_.field(key_project_name), project_info_.field(key_date));
}

void PDFViewer::show_document_place() {
    if (!lbl_outside_project_) return;
    const bool outside =
        doc_ && !project_path_.isEmpty() && !document_in_project(project_path_, doc_->path());
    if (!outside) {
        lbl_outside_project_->clear();
        lbl_outside_project_->hide();
        return;
    }
    QString name = project_info_.field(key_project_name).trimmed();
    if (name.isEmpty()) name = QFileInfo(project_path_).fileName();
    lbl_outside_project_->setText(
        QStringLiteral("Not part of the project %1: its points are kept beside it").arg(name));
    lbl_outside_project_->setToolTip(
        QStringLiteral("%1 lies outside the project folder %2, so its comment file and reports go to "
                       "the folder \"%3\" beside it and the project's customer report leaves it out.")
            .arg(QDir::toNativeSeparators(doc_->path()), QDir::toNativeSeparators(project_path_),
                 QString::fromLatin1(review_folder_name)));
    lbl_outside_project_->show();
}

}  // namespace tallimar
