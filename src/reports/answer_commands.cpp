// "Import customer answers…": the customer's answers read from the matrix, PDF or XFDF they sent
// back, shown point by point before anything changes, and applied as one step of the history.
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "files/checked_file.h"
#include "pdf/document.h"
#include "reports/answer_import.h"
#include "reports/answer_matching.h"
#include "reports/export_worker.h"
#include "reports/pdf_answers.h"
#include "reports/report_commands.h"

namespace tallimar {

namespace {

const QString import_title = QStringLiteral("Import customer answers");

CustomerAnswers read_answers(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf")) return read_pdf_answers(path);
    if (suffix == QLatin1String("xfdf")) return read_xfdf_answers(path);
    return read_matrix_answers(path);
}

QString change_text(const QString& before, const QString& after) {
    return before == after ? after : QStringLiteral("%1 → %2").arg(before, after);
}

// The preview: every point the answers change, and what could not be used. True for "Apply".
bool confirm_answers(QWidget* parent, const AnswerMatch& match, const CustomerAnswers& answers,
                     const QString& source_name, const QString& document_name) {
    QDialog dialog(parent);
    dialog.setObjectName("answer_preview");
    dialog.setWindowTitle(import_title);
    dialog.resize(860, 560);
    auto* layout = new QVBoxLayout(&dialog);
    // Rows the customer did not answer are no problem: they are counted, not listed.
    QStringList lines = match.unmatched;
    int unanswered = 0;
    for (const QString& skipped : answers.skipped) {
        if (skipped.contains(QLatin1String(": no disposition and no reply for point")))
            ++unanswered;
        else
            lines << skipped;
    }
    const int left_out = int(lines.size());
    auto* summary = new QLabel(
        match.rows.empty()
            ? QStringLiteral("The answers in %1 change nothing in %2 (they may have been imported already).")
                  .arg(source_name, document_name)
            : QStringLiteral("The answers in %1 change %2 points of %3.")
                  .arg(source_name)
                  .arg(match.rows.size())
                  .arg(document_name),
        &dialog);
    summary->setWordWrap(true);
    layout->addWidget(summary);

    auto* table = new QTableWidget(int(match.rows.size()), 4, &dialog);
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

    if (left_out > 0) {
        layout->addWidget(new QLabel(QStringLiteral("Not imported (%1):").arg(left_out), &dialog));
        auto* list = new QPlainTextEdit(&dialog);
        list->setObjectName("answer_left_out");
        list->setReadOnly(true);
        list->setPlainText(lines.join(u'\n'));
        layout->addWidget(list, 1);
    }

    if (unanswered > 0)
        layout->addWidget(new QLabel(
            QStringLiteral("%1 rows without an answer were passed over.").arg(unanswered), &dialog));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
    QPushButton* apply = buttons->addButton("Apply", QDialogButtonBox::AcceptRole);
    apply->setEnabled(!match.rows.empty());
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog.exec() == QDialog::Accepted && !match.rows.empty();
}

}  // namespace

bool import_customer_answers(QWidget* parent, const pdf::Document* doc, ReviewSession& session,
                             bool read_only, const QString& start_folder, const QString& chosen_path) {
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
    CustomerAnswers answers;
    try {
        refuse_special_file(path);
        answers = run_export(parent,
                             {import_title, QStringLiteral("Reading the answers in %1…").arg(source_name),
                              document_copy_memory_budget(path)},
                             [path](ExportProgress&) { return read_answers(path); });
    } catch (const ExportCancelled&) {
        return false;
    } catch (const std::exception& error) {
        QMessageBox::critical(
            parent, import_title,
            QStringLiteral("The answers in %1 could not be read: %2").arg(source_name, error.what()));
        return false;
    }
    const AnswerMatch match =
        match_answers(answers, session.store(), doc->page_count(), document_name, QDate::currentDate());
    if (!confirm_answers(parent, match, answers, source_name, document_name)) return false;
    return session.set_statuses(match.changes,
                                QStringLiteral("Import customer answers from %1").arg(source_name)) > 0;
}

}  // namespace tallimar
