// Opening a document and rendering its pages into the page column.
#include "app/main_window.h"
#include "view/clickable_label.h"

namespace tallimar {

void PDFViewer::load_pdf(const QString&) {}
void PDFViewer::render_all_pages() {}
void PDFViewer::render_page_pixmap(ClickableLabel*, int) {}
void PDFViewer::jump_to_page(int) {}

}  // namespace tallimar
