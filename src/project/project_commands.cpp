// "Start Project" and opening a specification from the project list.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>

#include "app/main_window.h"
#include "base/error.h"
#include "project/project_files.h"
#include "project/project_setup_dialog.h"

namespace tallimar {

namespace {

// The record of a folder taken for the first time. A file that cannot be read or is not JSON is not
// caught here: the folder stays taken and the crash hook reports it. JSON that is no record of
// texts is refused with a box, so the record every other command reads is always texts.
ProjectInfo first_use_record(QWidget* parent, const QString& folder) {
    const QString path = QDir(folder).filePath(project_config_file_name);
    if (!QFileInfo::exists(path)) return ProjectInfo::empty_record();
    Json config = read_json_file(path);
    if (const QString fault = ProjectInfo::record_fault(config); !fault.isEmpty()) {
        QMessageBox::critical(parent, "Load file fault",
                              QString("Can not read the configuration:\n%1").arg(fault));
        return ProjectInfo::empty_record();
    }
    return ProjectInfo(std::move(config));
}

}  // namespace

void PDFViewer::open_project_setup() {
    if (project_path.isEmpty()) {
        const QString folder = QFileDialog::getExistingDirectory(this, "Select a Project directory to start");
        if (folder.isEmpty()) return;
        // The comment file moves with the project folder: unsaved points are settled first.
        if (!confirm_unsaved_points()) return;
        project_path = folder;
        project_info = first_use_record(this, folder);
    }

    ProjectSetupDialog dialog(this, project_path, project_info);
    if (dialog.exec() != QDialog::Accepted) return;
    if (dialog.project_path != project_path && !confirm_unsaved_points()) return;

    project_path = dialog.project_path;
    project_info = dialog.get_data();
    try {
        write_project_file(project_path, project_config_file_name, project_info.json());
    } catch (const std::exception& fault) {
        QMessageBox::critical(
            this, "Save file fault",
            QString("Can not save the configuration:\n%1").arg(QString::fromUtf8(fault.what())));
    }
    dialog.save_spec_status();
    // A new folder or internal reference names another comment file.
    check_comment_file();
}

void PDFViewer::load_pdf_from_list(const QString& file_path) {
    if (load_pdf(file_path))
        lbl_filename->setText(QString("Active file: %1").arg(QFileInfo(file_path).fileName()));
}

}  // namespace tallimar
