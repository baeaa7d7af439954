// The marked-PDF export of the main window; it arrives with the page marker.
#include "app/main_window.h"

namespace tallimar {

void PDFViewer::export_marked_pdf() {}

}  // namespace tallimar
