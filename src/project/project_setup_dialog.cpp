/*
 * Builds a modal form for a project's record and a list of its specification files, and keeps both
 * in step with the chosen folder. project_path ties it together: the methods that read or write
 * the folder go by it, so it is set before the path label, the fault label and the list are
 * refreshed. Loading fills the widgets, which then hold the only copy of the user's edits.
 * get_data and save_spec_status read them back, and accepting the dialog writes nothing by itself.
 * Including a superseded document again is the exception, since it updates the document register
 * at once.
 */
#include "project/project_setup_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

#include "base/crash_hook.h"
#include "files/checked_file.h"
#include "files/status_output.h"
#include "project/document_register.h"
#include "project/project_files.h"
#include "project/project_folder.h"
#include "project/spec_files.h"

namespace tallimar {

namespace {

constexpr int dialog_width = 600;
constexpr int dialog_height = 700;
constexpr int specifications_height = 100;
constexpr char record_fault_style[] = "color: #b00000;";
const QString replace_record_text = "Replace it";
constexpr char include_again_text[] = "Include in reports again";
// Holds the newer revision's file name on a list entry. An unset or empty value means the document
// is current, and the drawing, the context menu and superseded_by all go by that.
constexpr int superseded_role = Qt::UserRole + 1;

// Shows a superseded document with its newer revision after its name; the entry's text stays the
// bare file name, which opening and the review marks go by.
class SupersededDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call has to come first because it fills the text, palette and font from the entry,
    // and would overwrite anything set before it. An entry "a.pdf" superseded by "b.pdf" is drawn
    // as "a.pdf   (superseded by b.pdf)", while item->text() still gives "a.pdf".
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString newer = index.data(superseded_role).toString();
        if (newer.isEmpty()) return;
        option->text += QStringLiteral("   (superseded by %1)").arg(newer);
        option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Disabled, QPalette::Text));
        option->font.setItalic(true);
    }
};

}  // namespace

// The fields start from current_info, not from the folder's record file. Only the file list and
// the fault label are read from current_path here, so texts passed in by the caller are not
// replaced by those on disk.
ProjectSetupDialog::ProjectSetupDialog(QWidget* parent, const QString& current_path,
                                       const ProjectInfo& current_info, OpenDocument open_document)
    : QDialog(parent), project_path(current_path), open_document_(std::move(open_document)) {
    setWindowTitle("Project Setup & Specifications");
    resize(dialog_width, dialog_height);

    auto* column = new QVBoxLayout(this);

    lbl_record_fault = new QLabel;
    lbl_record_fault->setWordWrap(true);
    lbl_record_fault->setStyleSheet(record_fault_style);
    lbl_record_fault->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(lbl_record_fault);

    auto* form = new QFormLayout;
    project_name = new QLineEdit(current_info.field(key_project_name));
    ref_number = new QLineEdit(current_info.field(key_internal_ref));
    reviewer = new QLineEdit(current_info.field(key_reviewed_by));
    date = new QLineEdit(current_info.field(key_date));
    form->addRow("Project Name:", project_name);
    form->addRow("Ref. Number:", ref_number);
    form->addRow("Reviewer (s):", reviewer);
    form->addRow("Date:", date);
    column->addLayout(form);

    column->addWidget(new QLabel("Project Specifications (General):"));
    specifications = new QTextEdit;
    // Pasted text loses its formatting, which fits the record: it holds plain texts, and get_data
    // takes this field with toPlainText.
    specifications->setAcceptRichText(false);
    specifications->setPlainText(current_info.field(key_specs));
    specifications->setFixedHeight(specifications_height);
    column->addWidget(specifications);

    column->addWidget(new QLabel("--- Specification Documents Management ---"));
    btn_folder = new QPushButton("Select Project-directory");
    connect(btn_folder, &QPushButton::clicked, this, [this] { run_guarded([this] { select_folder(); }); });
    column->addWidget(btn_folder);
    lbl_path = new QLabel;
    show_path();
    column->addWidget(lbl_path);

    column->addWidget(new QLabel("Files in directory (check for 'Reviewed'):"));
    spec_list = new QListWidget;
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted along with the list.
    spec_list->setItemDelegate(new SupersededDelegate(spec_list));
    spec_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(spec_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu belongs to this handler and is gone once exec returns. The pointer is null over
        // a current document or over empty space, where itemAt finds no entry. The position is in
        // viewport coordinates, hence the mapping through viewport().
        std::unique_ptr<QMenu> menu(context_menu_for(spec_list->itemAt(at)));
        if (menu) menu->exec(spec_list->viewport()->mapToGlobal(at));
    });
    column->addWidget(spec_list);

    auto* btn_save = new QPushButton("Save and Start");
    connect(btn_save, &QPushButton::clicked, this, [this] { run_guarded([this] { save_and_start(); }); });
    column->addWidget(btn_save);

    show_record_fault();
    if (!project_path.isEmpty()) load_specs(project_path);
    connect(spec_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { run_guarded([this, item] { handle_item_click(item); }); });
}

void ProjectSetupDialog::show_path() {
    lbl_path->setText(
        QString("Current Directory: %1").arg(project_path.isEmpty() ? QString("None") : project_path));
}

void ProjectSetupDialog::show_record_fault() {
    // Without a folder there is no record to check, so the fault stays empty and the label is
    // hidden.
    const QString fault = project_path.isEmpty() ? QString() : project_record_fault(project_path);
    lbl_record_fault->setText(
        QString("The project record cannot be read, so these fields hold only what could be read from "
                "it. The file is kept as it is unless you choose to replace it.\n%1")
            .arg(fault));
    lbl_record_fault->setVisible(!fault.isEmpty());
}

void ProjectSetupDialog::save_and_start() {
    // Cleared on each attempt, so that an earlier consent cannot carry over to another folder or
    // to a record that has become readable since.
    replaces_unreadable_record = false;
    const QString fault = project_record_fault(project_path);
    if (!fault.isEmpty()) {
        QMessageBox question(QMessageBox::Warning, "Project record",
                             QString("The project record cannot be read:\n%1").arg(fault),
                             QMessageBox::NoButton, this);
        question.setInformativeText(
            QString("Replace it with the fields of this dialog? A copy of the old file is kept as %1%2.")
                .arg(project_config_file_name, backup_suffix));
        const QAbstractButton* replace =
            question.addButton(replace_record_text, QMessageBox::DestructiveRole);
        question.addButton(QMessageBox::Cancel);
        // Enter and Escape both lead to Cancel, so replacing takes a deliberate click.
        question.setDefaultButton(QMessageBox::Cancel);
        question.exec();
        // Any answer but the replace button leaves the setup dialog open with its fields
        // untouched.
        if (question.clickedButton() != replace) return;
        replaces_unreadable_record = true;
    }
    accept();
}

void ProjectSetupDialog::select_folder() {
    const QString folder = QFileDialog::getExistingDirectory(this, "Select Project Directory");
    // An empty name means the folder choice was cancelled; the previous folder, fields and list
    // all stay.
    if (folder.isEmpty()) return;
    project_path = folder;
    show_path();
    show_record_fault();
    load_specs(folder);
    load_project_config(folder);
}

void ProjectSetupDialog::load_project_config(const QString& folder) {
    const QString path = QDir(folder).filePath(project_config_file_name);
    // A folder without a record empties the fields, so the previous project's texts are not taken
    // over into the new one.
    if (!QFileInfo::exists(path)) {
        project_name->clear();
        ref_number->clear();
        reviewer->clear();
        date->clear();
        specifications->clear();
        return;
    }
    // Fields are taken one by one, so a fault leaves those before it with the file's texts.
    try {
        const Json config = read_json_file(path);
        // Checked before the first member is read. After that a missing key simply empties its
        // field, while a value that is not a text throws.
        ProjectInfo::require_object(config);
        project_name->setText(ProjectInfo::text_member(config, key_project_name));
        ref_number->setText(ProjectInfo::text_member(config, key_internal_ref));
        reviewer->setText(ProjectInfo::text_member(config, key_reviewed_by));
        date->setText(ProjectInfo::text_member(config, key_date));
        specifications->setPlainText(ProjectInfo::text_member(config, key_specs));
    } catch (const std::exception& fault) {
        print_status(QString("Fault during loading config: %1").arg(error_text_in(fault, folder)));
        project_name->clear();
    }
}

void ProjectSetupDialog::load_specs(const QString& folder) {
    // Deletes the entries, so item pointers taken before a reload are no longer valid, and check
    // marks not yet saved are lost.
    spec_list->clear();
    QString refusal;
    const Json status = read_spec_status(folder, &refusal);
    if (!refusal.isEmpty()) print_status(QString("Fault during loading Status: %1").arg(refusal));
    QString register_fault;
    const DocumentRegister documents = read_document_register(folder, &register_fault);
    if (!register_fault.isEmpty())
        print_status(QString("Fault during loading the documents: %1").arg(register_fault));
    for (const QString& name : list_spec_files(folder)) {
        // Passing the list to the constructor appends the entry and gives the list ownership of
        // it.
        auto* item = new QListWidgetItem(name, spec_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(marks_reviewed(status, name) ? Qt::Checked : Qt::Unchecked);
        const QString newer = superseding_document(documents, folder, name);
        if (!newer.isEmpty()) {
            item->setData(superseded_role, newer);
            item->setToolTip(QString("Superseded by %1: left out of the project's reports").arg(newer));
        }
    }
}

QString ProjectSetupDialog::superseded_by(const QListWidgetItem* item) {
    return item ? item->data(superseded_role).toString() : QString();
}

QMenu* ProjectSetupDialog::context_menu_for(QListWidgetItem* item) {
    if (superseded_by(item).isEmpty()) return nullptr;
    auto* menu = new QMenu(spec_list);
    const QString name = item->text();
    // Keeps the file name instead of the item pointer, and looks the entry up only when the action
    // is triggered. If the list was reloaded meanwhile, the name finds the new entry, or nothing
    // happens when it is gone.
    connect(menu->addAction(include_again_text), &QAction::triggered, this, [this, name] {
        const QList<QListWidgetItem*> found = spec_list->findItems(name, Qt::MatchExactly);
        if (!found.isEmpty()) include_again(found.first());
    });
    return menu;
}

// The register is written before the entry changes. If writing fails, the user is told and the
// entry keeps its superseded look, its tooltip and its menu, so the action can be tried again.
void ProjectSetupDialog::include_again(QListWidgetItem* item) {
    if (!item || project_path.isEmpty()) return;
    const QString name = item->text();
    try {
        update_document_register(
            project_path, [&](DocumentRegister& documents) { documents.set_superseded_by(name, QString()); });
    } catch (const std::exception& fault) {
        QMessageBox::warning(
            this, "Include in reports again",
            QString("%1 could not be included again: %2").arg(name, error_text_in(fault, project_path)));
        return;
    }
    // An invalid QVariant reads back as empty text, which makes the entry count as current again.
    item->setData(superseded_role, QVariant());
    item->setToolTip(QString());
}

// The callback is optional, and calling an empty std::function would throw. The reference passed
// on is the one now in the field, even if it has not been saved.
void ProjectSetupDialog::handle_item_click(QListWidgetItem* item) {
    // Opening brings the document's own points with it.
    if (open_document_)
        open_document_(QDir(project_path).filePath(item->text()), project_path, ref_number->text());
}

// Starts from an empty record, so the result carries the five fields of the form and no other keys
// a record file may have had.
ProjectInfo ProjectSetupDialog::get_data() const {
    ProjectInfo info;
    info.set_field(key_project_name, project_name->text());
    info.set_field(key_internal_ref, ref_number->text());
    info.set_field(key_reviewed_by, reviewer->text());
    info.set_field(key_date, date->text());
    info.set_field(key_specs, specifications->toPlainText());
    return info;
}

// Writes the marks anew from the list's rows, for example {"a.pdf": true, "b.txt": false}.
// Unchecked files are written as false, and a name no longer listed drops out. A failed write is
// only reported as a status line, so the caller does not learn of it.
void ProjectSetupDialog::save_spec_status() {
    if (project_path.isEmpty()) return;
    Json status = Json::object();
    for (int row = 0; row < spec_list->count(); ++row) {
        const QListWidgetItem* item = spec_list->item(row);
        status[item->text().toStdString()] = item->checkState() == Qt::Checked;
    }
    try {
        write_project_file(project_path, spec_status_file_name, status);
    } catch (const std::exception& fault) {
        print_status(QString("Fault during saving Status: %1").arg(error_text_in(fault, project_path)));
    }
}

}  // namespace tallimar
