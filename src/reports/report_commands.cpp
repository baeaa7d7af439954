// Report commands of the main window; they arrive with the report writer.
#include "app/main_window.h"

namespace tallimar {

void PDFViewer::export_pdf_dialog() {}
void PDFViewer::generate_pdf_report(const QString&) {}
void PDFViewer::generate_txt_report(const QString&) {}
void PDFViewer::show_report_success_dialog(const QString&, const QString&) {}
void PDFViewer::generate_customer_report() {}
void PDFViewer::generate_customer_txt_report(const QString&) {}

}  // namespace tallimar
