// The review report, the customer report and the report completion dialog of the main window.
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#include "app/debug_log.h"
#include "app/main_window.h"
#include "base/error.h"
#include "files/atomic_file.h"
#include "files/json_text.h"
#include "files/status_output.h"
#include "pdf/document.h"
#include "reports/customer_report.h"
#include "reports/marked_pdf.h"
#include "reports/review_report.h"
#include "review/naming.h"

namespace tallimar {

namespace {

QString message_of(const std::exception& error) { return QString::fromUtf8(error.what()); }

void write_text(const QString& path, const QString& text) {
    write_file_atomically(path, text_file_bytes(text, platform_line_end()));
}

// Opens the file with the desktop's default application and waits for the opener; returns the
// description of a failure to start it, empty on success. No shell is involved: the path is the
// opener's one argument, made absolute so that it can never read as an option.
QString open_with_default_application(const QString& path) {
#if defined(Q_OS_WIN)
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return QStringLiteral("no application is associated");
    return QString();
#else
#if defined(Q_OS_MACOS)
    const QString opener = QStringLiteral("open");
#else
    const QString opener = QStringLiteral("xdg-open");
#endif
    QProcess process;
    process.start(opener, {QFileInfo(path).absoluteFilePath()});
    if (!process.waitForStarted(-1)) return process.errorString();
    process.waitForFinished(-1);
    return QString();
#endif
}

// The documents' responses; comment files chosen among several are noted in the debug log.
std::vector<DocumentResponses> gather_responses(const PDFViewer& viewer) {
    CustomerResponses gathered =
        gather_customer_responses(viewer.project_path, viewer.project_info.field(key_internal_ref));
    for (const QString& warning : gathered.warnings) DebugLog::write(LogLevel::Warning, warning);
    return std::move(gathered.documents);
}

void write_customer_text(const PDFViewer& viewer, const QString& path,
                         const std::vector<DocumentResponses>* documents) {
    try {
        const QString name = customer_project_name(viewer.project_info);
        write_text(path, customer_report_text(name, documents ? *documents : gather_responses(viewer)));
        print_status(QStringLiteral("Customer text report automatically saved as ") + path);
    } catch (const std::exception& error) {
        print_status(QStringLiteral("Customer TXT Generation Error: ") + message_of(error));
    }
}

QString review_folder_of(const QString& project_path) {
    return QDir(project_path).filePath(QString::fromLatin1(review_folder_name));
}

}  // namespace

void PDFViewer::export_pdf_dialog() {
    if (!doc) {
        print_status("No PDF opened to create a report.");
        return;
    }
    const QString suggested = get_save_directory_and_name(".pdf");
    const QString path = QFileDialog::getSaveFileName(this, "Save Report ", suggested, pdf_file_filter);
    if (path.isEmpty()) return;
    generate_pdf_report(path);
    const QString txt_path = text_report_path(path);
    generate_txt_report(txt_path);
    show_report_success_dialog(path, txt_path);
}

void PDFViewer::generate_pdf_report(const QString& path) {
    if (!doc) throw Error("No document is open for the review report");
    const QString name = QFileInfo(doc->path()).fileName();
    const ReportLayout layout = review_report_layout(name, project_info, comments_db, doc->page_count());
    write_file_atomically(path, pdf::write_report_pdf(to_report_pdf(layout, review_report_title(name))));
    print_status(QStringLiteral("Repport saved as ") + path);
}

void PDFViewer::generate_txt_report(const QString& path) {
    try {
        if (!doc) throw Error("No document is open for the review report");
        write_text(path, review_report_text(QFileInfo(doc->path()).fileName(), project_info, comments_db,
                                            doc->page_count()));
        print_status(QStringLiteral("Text report automatically saved as ") + path);
    } catch (const std::exception& error) {
        print_status(QStringLiteral("TXT Generation Error: ") + message_of(error));
    }
}

void PDFViewer::show_report_success_dialog(const QString& pdf_path, const QString& txt_path) {
    QString details = QStringLiteral("PDF: ") + QFileInfo(pdf_path).fileName();
    if (!txt_path.isEmpty()) details += QStringLiteral("\nTXT: ") + QFileInfo(txt_path).fileName();
    QMessageBox box(this);
    box.setWindowTitle("Report Generated");
    box.setIcon(QMessageBox::Information);
    box.setText(QStringLiteral("The report has been successfully created:\n\n") + details);
    box.setInformativeText("Which file do you want to open and view?");
    QPushButton* open_pdf = box.addButton("Open PDF", QMessageBox::AcceptRole);
    QPushButton* open_txt = txt_path.isEmpty() ? nullptr : box.addButton("Open TXT", QMessageBox::AcceptRole);
    box.addButton("Close", QMessageBox::RejectRole);
    box.exec();

    QString chosen;
    if (box.clickedButton() == open_pdf) chosen = pdf_path;
    if (open_txt && box.clickedButton() == open_txt) chosen = txt_path;
    if (chosen.isEmpty()) return;
    const QString error = open_with_default_application(chosen);
    if (!error.isEmpty())
        QMessageBox::critical(this, "Opening error", QStringLiteral("Could not open the file: ") + error);
}

void PDFViewer::generate_customer_report() {
    if (project_path.isEmpty()) return;
    const QString name = customer_project_name(project_info);
    const QString review_folder = review_folder_of(project_path);
    if (!QDir().mkpath(review_folder)) throw Error("Cannot create the folder " + review_folder.toStdString());
    const QString pdf_path = QDir(review_folder).filePath(customer_report_file_name(name, ".pdf"));
    const QString txt_path = QDir(review_folder).filePath(customer_report_file_name(name, ".txt"));

    // One gathering for both files, so that the PDF and the text always show the same responses.
    const std::vector<DocumentResponses> documents = gather_responses(*this);
    const ReportLayout layout = customer_report_layout(name, documents);
    write_file_atomically(pdf_path,
                          pdf::write_report_pdf(to_report_pdf(layout, customer_report_title(name))));
    write_customer_text(*this, txt_path, &documents);
    show_report_success_dialog(pdf_path, txt_path);
}

void PDFViewer::generate_customer_txt_report(const QString& path) {
    if (project_path.isEmpty()) return;
    write_customer_text(*this, path, nullptr);
}

}  // namespace tallimar
