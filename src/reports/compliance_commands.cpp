// The compliance statement and the deviation list of the main window.
#include "reports/compliance_commands.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "base/debug_log.h"
#include "base/error.h"
#include "files/atomic_file.h"
#include "files/checked_file.h"
#include "files/status_output.h"
#include "pdf/document.h"
#include "reports/compliance_outputs.h"
#include "reports/customer_report.h"
#include "reports/export_worker.h"
#include "reports/report_messages.h"
#include "reports/report_target.h"
#include "reports/table_workbook.h"
#include "review/naming.h"

namespace tallimar {

namespace {

// Reading every page of the documents copies nothing: what opening the largest of them holds, with room.
constexpr std::size_t statement_memory_budget = std::size_t(512) << 20;

// What differs between the two outputs.
struct ComplianceOutput {
    // Put into messages after "the", as in "Could not create the compliance statement:", so it
    // stays in lower case and has no article.
    const char* what;  // "compliance statement", in the middle of a sentence
    const char* progress_title;
    const char* sheet_name;
    // Called twice with the same project name, once with ".pdf" and once with ".xlsx", so the two
    // files of one output differ in their extension alone.
    QString (*file_name)(const QString& project_name, const QString& extension);
    QString (*title)(const QString& project_name);
    QStringList (*header)();
    // The cells of a row must come in the order of header(), because the workbook is given the two
    // separately and pairs them by position.
    std::vector<QStringList> (*rows)(const ComplianceStatement&);
    ReportLayout (*layout)(const QString&, const ComplianceStatement&, const TextMeasure&);
};

// The values are matched to the fields by position. The first three are all plain strings, so
// swapping them still compiles and shows up only as wrong wording in messages or on the sheet.
const ComplianceOutput statement_output{"compliance statement",     "Compliance statement",
                                        "Compliance statement",     compliance_statement_file_name,
                                        compliance_statement_title, compliance_statement_header,
                                        compliance_statement_rows,  compliance_statement_layout};
const ComplianceOutput deviation_output{"deviation list",         "Deviation list",     "Deviations",
                                        deviation_list_file_name, deviation_list_title, deviation_list_header,
                                        deviation_list_rows,      deviation_list_layout};

// What the worker hands back to generate(). Both files are held here as finished bytes, so neither
// output path is written until the two of them have been built.
struct WrittenFiles {
    QByteArray pdf;
    QByteArray workbook;
    QStringList warnings;
    QStringList unattributed;
    QStringList log;
};

void announce(QWidget* parent, const QString& pdf_path, const QString& workbook_path,
              const WrittenFiles& written) {
    QString details = QStringLiteral("PDF: ") + QFileInfo(pdf_path).fileName() + QStringLiteral("\nXLSX: ") +
                      QFileInfo(workbook_path).fileName();
    if (!written.warnings.isEmpty())
        details += QStringLiteral("\n\nNot everything could be read:\n") + written.warnings.join(u'\n');
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside a file name
    // is left as it is.
    if (!written.unattributed.isEmpty())
        details += QStringLiteral(
                       "\n\nNot in the report: %1 in the review folder belong to no document of the "
                       "project (renamed, moved or deleted?): %2")
                       .arg(written.unattributed.size() == 1
                                ? QStringLiteral("1 comment file")
                                : QStringLiteral("%1 comment files").arg(written.unattributed.size()),
                            written.unattributed.join(QStringLiteral(", ")));
    QMessageBox box(parent);
    box.setWindowTitle("Report Generated");
    // Warnings about unread content change the icon. Comment files that belong to no document are
    // listed in the text but leave it as it is.
    box.setIcon(written.warnings.isEmpty() ? QMessageBox::Information : QMessageBox::Warning);
    box.setText(QStringLiteral("The report has been successfully created:\n\n") + details);
    box.setInformativeText("Which file do you want to open and view?");
    QPushButton* open_pdf = box.addButton("Open PDF", QMessageBox::AcceptRole);
    QPushButton* open_workbook = box.addButton("Open XLSX", QMessageBox::AcceptRole);
    box.addButton("Close", QMessageBox::RejectRole);
    box.exec();
    // Closing the box in any way other than the two Open buttons gives an empty path, and nothing
    // is opened.
    const QString chosen = box.clickedButton() == open_pdf        ? pdf_path
                           : box.clickedButton() == open_workbook ? workbook_path
                                                                  : QString();
    if (chosen.isEmpty()) return;
    const QString error = open_with_default_application(chosen);
    if (!error.isEmpty())
        QMessageBox::critical(parent, "Opening error", QStringLiteral("Could not open the file: ") + error);
}

// Runs one output from start to end: it checks the paths, builds both files in memory through
// run_export, writes them and then announces them. Failures inside the try block end in one
// message, so nothing after it runs unless both writes went through.
void generate(const ReportContext& context, const ComplianceOutput& output) {
    [[maybe_unused]] const auto& [doc, comments_db, project_path, project_info, parent,
                                  get_save_directory_and_name, reviewer] = context;
    if (project_path.isEmpty()) {
        QMessageBox::information(parent, "Note",
                                 QStringLiteral("Start a project first: the %1 covers every document of the "
                                                "project.")
                                     .arg(output.what));
        return;
    }
    const QString name = customer_project_name(project_info);
    const QString review_folder = QDir(project_path).filePath(QString::fromLatin1(review_folder_name));
    const QString pdf_path = QDir(review_folder).filePath(output.file_name(name, ".pdf"));
    const QString workbook_path = QDir(review_folder).filePath(output.file_name(name, ".xlsx"));
    WrittenFiles written;
    try {
        // Said before anything is read: the files never land elsewhere through a linked folder.
        refuse_linked_review_folder(pdf_path, FileRefusal::Access::Write);
        // mkpath also succeeds when the folder is already there, so a second report into the same
        // folder passes here.
        if (!QDir().mkpath(review_folder))
            throw Error("Cannot create the folder " + review_folder.toStdString());
        // Both targets are checked before the long reading starts, so a refusal comes at once and
        // not after the last document.
        for (const QString& path : {pdf_path, workbook_path})
            refuse_replacing_documents(path, doc ? doc->path() : QString(), project_path);
        // The lambda takes the name, folder, reference and project info as copies, so the worker
        // does not reach into the context. The output is taken by reference, which holds because
        // both ComplianceOutput objects are constants that live as long as the program.
        written = run_export(
            parent,
            {QString::fromLatin1(output.progress_title),
             QStringLiteral("Reading the documents of the project…"), statement_memory_budget},
            [&output, name, info = project_info, folder = project_path,
             reference = project_info.field(key_internal_ref)](ExportProgress& progress) {
                ComplianceStatement statement =
                    build_compliance_statement(folder, reference, &progress, matrix_page_text_budget);
                WrittenFiles files;
                // A cancelled build returns a statement that may lack rows, so no file is made
                // from it.
                if (progress.cancelled()) return files;
                files.pdf = pdf::write_report_pdf(
                    to_report_pdf(output.layout(name, statement, report_text_measure()), output.title(name)));
                files.workbook = table_workbook(
                    {QString::fromLatin1(output.sheet_name), output.header(), output.rows(statement), -1, -1},
                    info);
                // The lists are moved out last, after the layout and the rows have been made from
                // the statement.
                files.warnings = std::move(statement.warnings);
                files.unattributed = std::move(statement.unattributed);
                files.log = std::move(statement.log);
                return files;
            });
        // Both byte arrays are complete by now, so an error while reading or laying out leaves
        // files from an earlier run untouched.
        write_file_atomically(workbook_path, written.workbook);
        write_file_atomically(pdf_path, written.pdf);
    } catch (const ExportCancelled&) {
        // Caught ahead of std::exception, so that cancelling ends quietly without an error
        // message.
        return;
    } catch (const std::exception& error) {
        show_report_failure(parent, "Report error",
                            QStringLiteral("Could not create the %1:\n").arg(output.what),
                            error_text_in(error, project_path));
        return;
    }
    // The log lines go to the debug log alone, while the warnings are logged and also shown in the
    // box.
    for (const QString& line : written.log) DebugLog::write(LogLevel::Warning, line);
    for (const QString& line : written.warnings) DebugLog::write(LogLevel::Warning, line);
    print_status(QStringLiteral("Saved as ") + pdf_path + QStringLiteral(" and ") + workbook_path);
    announce(parent, pdf_path, workbook_path, written);
}

}  // namespace

void generate_compliance_statement(const ReportContext& context) { generate(context, statement_output); }

void generate_deviation_list(const ReportContext& context) { generate(context, deviation_output); }

}  // namespace tallimar
