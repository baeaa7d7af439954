#pragma once

// The report and export commands, on what they need: the open document, its points, the project
// and a widget for their dialogs.

#include <QString>
#include <functional>

#include "project/project_info.h"
#include "reports/export_scope.h"
#include "review/comment_store.h"
#include "review/review_session.h"

class QWidget;

namespace tallimar {

namespace pdf {
class Document;
}

struct ReportContext {
    const pdf::Document* doc;  // null when none is open
    const CommentStore& comments_db;
    QString project_path;
    ProjectInfo project_info;
    QWidget* parent;
    // The review folder's file of the open document with this extension (the folder made first).
    std::function<QString(const QString& extension)> get_save_directory_and_name;
    // Who exports: the user's own name, which signs the exported comments.
    QString reviewer;
};

// The review report of the open document, asked where to save, as PDF and text.
void export_pdf_dialog(const ReportContext& context);
void generate_pdf_report(const ReportContext& context, const QString& path);
void generate_txt_report(const ReportContext& context, const QString& path);
void show_report_success_dialog(QWidget* parent, const QString& pdf_path,
                                const QString& txt_path = QString());
// The customer report over the project's documents, PDF and text, in the project's review folder.
// For the next round, the points not closed yet, with their status and the customer's reply.
void generate_customer_report(const ReportContext& context, Round round = Round::All);
void generate_customer_txt_report(const ReportContext& context, const QString& path);
void export_marked_pdf(const ReportContext& context);
// The points as standard PDF comments (a copy of the document, or XFDF), for the customer or
// internal; the comment-resolution matrix over the project as a workbook or CSV. For the next round,
// the points not closed yet, with their status and the customer's reply.
void export_commented_pdf(const ReportContext& context, Round round = Round::All);
void export_comment_matrix(const ReportContext& context, Round round = Round::All);

// The project an import of customer answers reaches.
struct AnswerProject {
    QString path;  // the project folder; empty when no project is set
    QString internal_ref;
};

// "Import customer answers…": the customer's answers from the matrix, PDF or XFDF they sent back
// (chosen_path, or chosen in a dialog that opens in start_folder), shown in a preview document by
// document and, on "Apply", set on the points. The open document's answers change its points as one
// step of the history; true when points changed, and the caller saves them. The answers to the
// project's other documents (answer_documents) are set on the points read from each one's comment
// file and saved to it through save_points at once; a document that has none, or whose file cannot
// be read, is listed as not imported in the preview, and each one that could not be saved is said
// after "Apply". In a window that is read-only (see ReviewCommands::read_only) it says so before
// anything is asked or read, and changes nothing.
bool import_customer_answers(QWidget* parent, const pdf::Document* doc, ReviewSession& session,
                             bool read_only, const AnswerProject& project, const QString& start_folder,
                             const QString& chosen_path = QString());
// What became of the points carried over from an earlier revision of the open document, asked where
// to save, as PDF and text.
void export_carry_over_report(const ReportContext& context);

}  // namespace tallimar
