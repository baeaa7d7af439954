// "Import customer answers…": the customer's answers read from the matrix, PDF or XFDF they sent
// back, shown point by point before anything changes, and applied as one step of the history.
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "files/checked_file.h"
#include "pdf/document.h"
#include "reports/answer_import.h"
#include "reports/answer_limits.h"
#include "reports/answer_matching.h"
#include "reports/export_worker.h"
#include "reports/pdf_answers.h"
#include "reports/project_answers.h"
#include "reports/report_commands.h"
#include "review/comment_file.h"
#include "review/comment_saving.h"
#include "review/merge_dialog.h"
#include "review/naming.h"

namespace tallimar {

namespace {

const QString import_title = QStringLiteral("Import customer answers");

// The preview lists this many of a document's answers that were not imported, and counts the rest:
// a list of a hundred thousand lines says nothing more and takes the window long to lay out.
constexpr int left_out_shown = 1000;
// Answers whose texts were cut, named in the preview.
constexpr int cut_rows_named = 20;

CustomerAnswers read_answers(const QString& path, ReadBudget& budget) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf")) return read_pdf_answers(path, budget);
    if (suffix == QLatin1String("xfdf")) return read_xfdf_answers(path, budget);
    return read_matrix_answers(path, budget);
}

// The project's documents could not be listed: said in words of their own, not as a file unread.
class UnlistedProject : public Error {
public:
    using Error::Error;
};

// Gives "Open → Accepted" for a changed pair and a single "Open" when both are the same, so a row
// where only the reply is new shows no arrow.
QString change_text(const QString& before, const QString& after) {
    return before == after ? after : QStringLiteral("%1 → %2").arg(before, after);
}

// One document's part of an import: what its answers change, and what of them cannot be used.
struct DocumentImport {
    QString document_name;
    AnswerMatch match;
    QStringList left_out;  // the matcher's unmatched, and for the open document what could not be read
    // For a document that is not open: its points read from its comment file, and where that lies.
    std::optional<CommentStore> store;
    QString comment_file;
    int page_count = 0;
};

// What is made of the answers before the preview shows, away from the window: every document's
// part of the import, matched against its points.
struct PreparedImport {
    std::vector<DocumentImport> documents;
    int unanswered = 0;  // rows the customer did not answer
};

// The table of the points one document's answers change, and its "Not imported" list.
QWidget* document_page(QWidget* parent, const DocumentImport& document) {
    auto* page = new QWidget(parent);
    page->setObjectName(document.document_name);
    auto* layout = new QVBoxLayout(page);
    const AnswerMatch& match = document.match;
    auto* table = new QTableWidget(int(match.rows.size()), 4, page);
    table->setObjectName("answer_rows");
    table->setHorizontalHeaderLabels({"Point", "From", "Status", "Customer reply"});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < int(match.rows.size()); ++i) {
        const AnswerMatch::Row& row = match.rows[std::size_t(i)];
        table->setItem(i, 0, new QTableWidgetItem(row.point));
        table->setItem(i, 1, new QTableWidgetItem(row.where));
        table->setItem(
            i, 2,
            new QTableWidgetItem(change_text(status_text(row.old_status), status_text(row.new_status))));
        auto* reply = new QTableWidgetItem(row.new_reply);
        reply->setToolTip(row.old_reply.isEmpty() || row.old_reply == row.new_reply
                              ? row.new_reply
                              : QStringLiteral("Before: %1\n\nNow: %2").arg(row.old_reply, row.new_reply));
        table->setItem(i, 3, reply);
    }
    table->resizeColumnsToContents();
    layout->addWidget(table, 3);

    QStringList cut;
    for (const AnswerMatch::Row& row : match.rows)
        if (!row.cut.isEmpty())
            cut << QStringLiteral("%1 (%2)").arg(row.where, row.cut.join(QStringLiteral(", ")));
    if (!cut.isEmpty()) {
        const qsizetype count = cut.size();
        if (count > cut_rows_named) {
            cut = cut.mid(0, cut_rows_named);
            cut << QStringLiteral("%1 more").arg(count - cut_rows_named);
        }
        auto* note = new QLabel(
            QStringLiteral("Cut to the longest text a point takes, and marked \"[cut: …]\" (%1): %2")
                .arg(count)
                .arg(cut.join(QStringLiteral("; "))),
            page);
        note->setObjectName("answer_cut");
        note->setWordWrap(true);
        layout->addWidget(note);
    }

    if (!document.left_out.isEmpty()) {
        layout->addWidget(
            new QLabel(QStringLiteral("Not imported (%1):").arg(document.left_out.size()), page));
        auto* list = new QPlainTextEdit(page);
        list->setObjectName("answer_left_out");
        list->setReadOnly(true);
        QStringList shown = document.left_out.mid(0, left_out_shown);
        if (document.left_out.size() > left_out_shown)
            shown << QStringLiteral("… and %1 more").arg(document.left_out.size() - left_out_shown);
        list->setPlainText(shown.join(u'\n'));
        layout->addWidget(list, 1);
    }
    return page;
}

QString preview_summary(const std::vector<DocumentImport>& documents, const QString& source_name) {
    std::size_t points = 0;
    QStringList changed;
    for (const DocumentImport& document : documents) {
        points += document.match.rows.size();
        if (!document.match.rows.empty()) changed << document.document_name;
    }
    if (documents.size() == 1 && changed.isEmpty())
        return QStringLiteral("The answers in %1 change nothing in %2 (they may have been imported already).")
            .arg(source_name, documents.front().document_name);
    if (changed.isEmpty())
        return QStringLiteral(
                   "The answers in %1 change nothing in the project's documents (they may have been "
                   "imported already).")
            .arg(source_name);
    if (changed.size() == 1)
        return QStringLiteral("The answers in %1 change %2 points of %3.")
            .arg(source_name)
            .arg(points)
            .arg(changed.front());
    return QStringLiteral("The answers in %1 change %2 points in %3 documents.")
        .arg(source_name)
        .arg(points)
        .arg(changed.size());
}

// The preview: every point the answers change, document by document (the open one first), and what
// could not be used. True for "Apply".
bool confirm_answers(QWidget* parent, const std::vector<DocumentImport>& documents, int unanswered,
                     const QString& source_name) {
    QDialog dialog(parent);
    dialog.setObjectName("answer_preview");
    dialog.setWindowTitle(import_title);
    dialog.resize(860, 560);
    auto* layout = new QVBoxLayout(&dialog);
    auto* summary = new QLabel(preview_summary(documents, source_name), &dialog);
    summary->setObjectName("answer_summary");
    summary->setWordWrap(true);
    layout->addWidget(summary);

    bool changes = false;
    auto* tabs = new QTabWidget(&dialog);
    tabs->setObjectName("answer_documents");
    tabs->setTabBarAutoHide(true);
    for (const DocumentImport& document : documents) {
        changes = changes || !document.match.rows.empty();
        const int index = tabs->addTab(
            document_page(tabs, document),
            QStringLiteral("%1 (%2)").arg(document.document_name).arg(document.match.rows.size()));
        tabs->setTabToolTip(index, document.document_name);
    }
    layout->addWidget(tabs, 1);

    if (unanswered > 0)
        layout->addWidget(new QLabel(
            QStringLiteral("%1 rows without an answer were passed over.").arg(unanswered), &dialog));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
    QPushButton* apply = buttons->addButton("Apply", QDialogButtonBox::AcceptRole);
    apply->setEnabled(changes);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog.exec() == QDialog::Accepted && changes;
}

// Every answer of a document that cannot be imported, with why.
QStringList not_imported(const CustomerAnswers& answers, const QString& why) {
    QStringList lines;
    for (const CustomerAnswer& answer : answers.answers)
        lines << QStringLiteral("%1point %2: %3")
                     .arg(answer.where.isEmpty() ? QString() : answer.where + QStringLiteral(", "),
                          answer.point, why);
    return lines;
}

// A document of the project that is not open, its points read from its comment file and matched.
DocumentImport other_document(const DocumentAnswers& part, const AnswerProject& project) {
    DocumentImport document;
    document.document_name = part.document_name;
    const QString path = QDir(project.path).filePath(part.document_name);
    document.comment_file =
        review_file_path(project.path, path, project.internal_ref, comment_file_extension);
    if (!QFileInfo::exists(document.comment_file) && !QFileInfo(document.comment_file).isSymLink()) {
        document.left_out = not_imported(
            part.answers, QStringLiteral("%1 has no comment file (nothing of it was reviewed yet)")
                              .arg(part.document_name));
        return document;
    }
    CommentStore store;
    try {
        store = load_comment_file(document.comment_file);
    } catch (const std::exception& error) {
        document.left_out =
            not_imported(part.answers, QStringLiteral("the comment file of %1 cannot be read: %2")
                                           .arg(part.document_name, error.what()));
        return document;
    }
    document.page_count = page_count_of(store);
    document.match =
        match_answers(part.answers, store, document.page_count, part.document_name, QDate::currentDate());
    document.left_out = document.match.unmatched;
    document.store = std::move(store);
    return document;
}

// Reads the answers in path and matches them against the open document's points (a copy of its
// store) and those of the project's other documents. Runs on the import's worker: it holds
// nothing of the window, and every loop of the reading looks at the cancel.
PreparedImport prepare_import(const QString& path, const CommentStore& open_store, int page_count,
                              const QString& document_name, const AnswerProject& project,
                              ExportProgress& progress) {
    ReadBudget budget(QFileInfo(path).fileName(), &progress);
    const CustomerAnswers answers = read_answers(path, budget);
    // The documents of the project besides the open one; without a project, the open one only.
    AnswerDocuments others;
    if (!project.path.isEmpty()) {
        try {
            others = answer_documents(project.path, document_name);
        } catch (const std::exception& error) {
            throw UnlistedProject(error.what());
        }
    }
    budget.step();
    const std::vector<DocumentAnswers> parts = answers_by_document(answers, document_name, others);
    PreparedImport prepared;
    {
        DocumentImport open;
        open.document_name = document_name;
        open.match =
            match_answers(parts.front().answers, open_store, page_count, document_name, QDate::currentDate());
        open.left_out = open.match.unmatched;
        // Rows the customer did not answer are no problem: they are counted, not listed.
        for (const QString& skipped : answers.skipped) {
            if (skipped.contains(QLatin1String(": no disposition and no reply for point")))
                ++prepared.unanswered;
            else
                open.left_out << skipped;
        }
        prepared.documents.push_back(std::move(open));
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        budget.step();
        prepared.documents.push_back(other_document(parts[i], project));
    }
    return prepared;
}

// What an outcome other than Saved means for the user, in plain words.
QString unsaved_reason(const SaveOutcome& outcome) {
    switch (outcome.kind) {
        case SaveOutcome::Kind::Busy:
            return QStringLiteral("another Tallimar is saving it; import again later");
        case SaveOutcome::Kind::Unreadable:
            return QStringLiteral("its comment file is being replaced just now; import again later");
        case SaveOutcome::Kind::ReadOnly:
            return QStringLiteral("it is open read-only");
        case SaveOutcome::Kind::Refused:
            return outcome.refusal ? outcome.refusal->message : outcome.message;
        case SaveOutcome::Kind::Failed:
        case SaveOutcome::Kind::Saved:
            break;
    }
    return outcome.message;
}

// Sets the answers on a document that is not open and saves its comment file the way every comment
// file is saved. Empty when it was saved; otherwise why not.
QString apply_to_other(QWidget* parent, DocumentImport& document, const ReviewSession& open_session,
                       const QString& source_name) {
    ReviewSession session;
    session.reviewer = open_session.reviewer;
    session.replace_store(std::move(*document.store));
    document.store.reset();
    session.set_statuses(document.match.changes,
                         QStringLiteral("Import customer answers from %1").arg(source_name));
    SaveRequest request;
    request.path = document.comment_file;
    request.mode = SaveMode::Automatic;
    request.page_count = document.page_count;
    request.document_file_name = document.document_name;
    request.reviewer = session.reviewer ? session.reviewer() : QString();
    request.shown_from = QFileInfo(document.comment_file).dir().path();
    const SaveOutcome outcome =
        save_points(session, request, [parent](const MergeConflict& conflict, const QString& colleague) {
            return ask_merge_conflict(parent, conflict, colleague);
        });
    return outcome.kind == SaveOutcome::Kind::Saved ? QString() : unsaved_reason(outcome);
}

}  // namespace

bool import_customer_answers(QWidget* parent, const pdf::Document* doc, ReviewSession& session,
                             bool read_only, const AnswerProject& project, const QString& start_folder,
                             const QString& chosen_path) {
    if (!doc) {
        QMessageBox::information(parent, import_title, "Open the document the answers are for first.");
        return false;
    }
    if (read_only) {
        QMessageBox::information(parent, import_title,
                                 QStringLiteral("%1 is open read-only: answers cannot be imported.")
                                     .arg(QFileInfo(doc->path()).fileName()));
        return false;
    }
    QString path = chosen_path;
    if (path.isEmpty())
        path = QFileDialog::getOpenFileName(
            parent, import_title, start_folder,
            "Customer answers (*.xlsx *.csv *.pdf *.xfdf);;Comment matrix (*.xlsx *.csv);;PDF with comments "
            "(*.pdf);;XFDF comments (*.xfdf)");
    if (path.isEmpty()) return false;
    const QString source_name = QFileInfo(path).fileName();
    const QString document_name = QFileInfo(doc->path()).fileName();
    PreparedImport prepared;
    try {
        refuse_special_file(path);
        // The work holds copies of all it reads: the store as it is now (the window takes no input
        // while the import runs), the names and the page count.
        prepared =
            run_export(parent,
                       {import_title, QStringLiteral("Reading the answers in %1…").arg(source_name),
                        document_copy_memory_budget(path)},
                       [path, store = session.store(), page_count = doc->page_count(), document_name,
                        project](ExportProgress& progress) {
                           return prepare_import(path, store, page_count, document_name, project, progress);
                       });
    } catch (const ExportCancelled&) {
        return false;
    } catch (const ReadCancelled&) {
        return false;
    } catch (const UnlistedProject& error) {
        QMessageBox::critical(
            parent, import_title,
            QStringLiteral("The project's documents could not be listed: %1").arg(error.what()));
        return false;
    } catch (const ReadRefused& error) {
        // The message names the file and the limit it met.
        QMessageBox::critical(parent, import_title, QString::fromStdString(error.what()));
        return false;
    } catch (const std::exception& error) {
        QMessageBox::critical(
            parent, import_title,
            QStringLiteral("The answers in %1 could not be read: %2").arg(source_name, error.what()));
        return false;
    }
    std::vector<DocumentImport>& documents = prepared.documents;
    if (!confirm_answers(parent, documents, prepared.unanswered, source_name)) return false;

    QStringList unsaved;
    for (std::size_t i = 1; i < documents.size(); ++i) {
        DocumentImport& other = documents[i];
        if (!other.store || other.match.changes.empty()) continue;
        const QString why = apply_to_other(parent, other, session, source_name);
        if (!why.isEmpty()) unsaved << QStringLiteral("%1: not saved: %2").arg(other.document_name, why);
    }
    const bool changed =
        !documents.front().match.changes.empty() &&
        session.set_statuses(documents.front().match.changes,
                             QStringLiteral("Import customer answers from %1").arg(source_name)) > 0;
    if (!unsaved.isEmpty())
        QMessageBox::warning(parent, import_title,
                             QStringLiteral("The answers of these documents were not imported:\n\n%1")
                                 .arg(unsaved.join(u'\n')));
    return changed;
}

}  // namespace tallimar
