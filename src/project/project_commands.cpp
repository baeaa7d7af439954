// Project commands of the main window; they arrive with the project files.
#include "app/main_window.h"

namespace tallimar {

void PDFViewer::open_project_setup() {}
void PDFViewer::load_pdf_from_list(const QString&) {}

}  // namespace tallimar
