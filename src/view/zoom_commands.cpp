// Zoom, fit and rotation commands of the main window.
#include <QWheelEvent>

#include "app/main_window.h"

namespace tallimar {

void PDFViewer::zoom_in() {}
void PDFViewer::zoom_out() {}
void PDFViewer::fit_to_width() {}
void PDFViewer::refresh_view() {}
void PDFViewer::rotate_all() {}
void PDFViewer::wheelEvent(QWheelEvent* event) { QMainWindow::wheelEvent(event); }

}  // namespace tallimar
