#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "project/project_info.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QTextEdit;

namespace tallimar {

// The modal setup dialog of "Start Project": the project record, the project folder and its
// specification files with their reviewed marks. Nothing reaches the main window or the disk
// until open_project_setup takes the results after acceptance, except documents opened from the list.
class ProjectSetupDialog : public QDialog {
    Q_OBJECT

public:
    // Opens a document of the list, with the dialog's folder and internal reference.
    using OpenDocument =
        std::function<void(const QString& path, const QString& folder, const QString& internal_ref)>;
    ProjectSetupDialog(QWidget* parent, const QString& current_path, const ProjectInfo& current_info,
                       OpenDocument open_document = {});

    void select_folder();
    void load_project_config(const QString& folder);
    void load_specs(const QString& folder);
    void handle_item_click(QListWidgetItem* item);
    ProjectInfo get_data() const;
    void save_spec_status();
    // The context menu of a list entry: "Include in reports again" for a document superseded by a
    // newer revision; null for another entry. The caller owns it.
    QMenu* context_menu_for(QListWidgetItem* item);
    // Takes the document of item back into the project's reports: its register entry no longer names
    // a newer revision. Written at once, as the carry-over that superseded it was.
    void include_again(QListWidgetItem* item);
    // The newer revision that supersedes the entry's document; empty for one of the current round.
    static QString superseded_by(const QListWidgetItem* item);
    // "Save and Start": accepts the dialog, but over a record file that cannot be read only when the
    // user chooses to replace it.
    void save_and_start();

    QString project_path;
    QLineEdit* project_name = nullptr;
    QLineEdit* ref_number = nullptr;
    QLineEdit* reviewer = nullptr;
    QLineEdit* date = nullptr;
    QTextEdit* specifications = nullptr;
    QPushButton* btn_folder = nullptr;
    QLabel* lbl_path = nullptr;
    QListWidget* spec_list = nullptr;
    // Says that the folder's record file cannot be read; hidden while it can.
    QLabel* lbl_record_fault = nullptr;
    // Set when the user chose to replace the folder's unreadable record file.
    bool replaces_unreadable_record = false;

private:
    void show_path();
    void show_record_fault();

    OpenDocument open_document_;
};

}  // namespace tallimar
