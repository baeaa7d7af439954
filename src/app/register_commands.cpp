// The window's part in the project's document register: which document is which across renames,
// and which revision the reports cover.
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include "app/main_window.h"
#include "base/debug_log.h"
#include "files/checked_file.h"
#include "pdf/document.h"
#include "project/document_register.h"
#include "project/earlier_names.h"
#include "reports/project_overview_window.h"
#include "review/review_commands.h"

namespace tallimar {

void PDFViewer::note_document_in_register(const QString& document_path) {
    const QString name = register_name_of(project_path_, document_path);
    if (name.isEmpty()) return;
    try {
        const QString fingerprint = document_fingerprint(document_path);
        // Written only when it tells something new: opening a document changes no shared file.
        if (read_document_register(project_path_).fingerprint(name) == fingerprint) return;
        update_document_register(project_path_, [&](DocumentRegister& documents) {
            documents.set_fingerprint(name, fingerprint);
        });
    } catch (const std::exception& error) {
        // Nothing is lost: the document is known by its name as before, and noted at its next opening.
        DebugLog::write(LogLevel::Warning, QStringLiteral("The document register was not updated: ") +
                                               error_text_in(error, project_path_));
    }
}

QString PDFViewer::mark_superseded(const QString& old_path, const QString& new_path) {
    const QString old_name = register_name_of(project_path_, old_path);
    const QString new_name = register_name_of(project_path_, new_path);
    if (old_name.isEmpty() || new_name.isEmpty()) return QString();
    try {
        const QString old_fingerprint = document_fingerprint(old_path);
        const QString new_fingerprint = document_fingerprint(new_path);
        update_document_register(project_path_, [&](DocumentRegister& documents) {
            documents.set_fingerprint(old_name, old_fingerprint);
            documents.set_fingerprint(new_name, new_fingerprint);
            documents.set_superseded_by(old_name, new_name);
            // A revision carried back onto an earlier one takes that one into the reports again.
            if (documents.superseded_by(new_name) == old_name)
                documents.set_superseded_by(new_name, QString());
        });
    } catch (const std::exception& error) {
        return error_text_in(error, project_path_);
    }
    refresh_project_overview();
    return QString();
}

void PDFViewer::include_in_reports_again(const QString& document_name) {
    if (project_path_.isEmpty()) return;
    try {
        update_document_register(project_path_, [&](DocumentRegister& documents) {
            documents.set_superseded_by(document_name, QString());
        });
    } catch (const std::exception& error) {
        QMessageBox::warning(this, "Include in reports again",
                             QStringLiteral("%1 could not be included again: %2")
                                 .arg(document_name, error_text_in(error, project_path_)));
        return;
    }
    refresh_project_overview();
}

}  // namespace tallimar
