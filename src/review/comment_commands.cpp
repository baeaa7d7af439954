// Review-point commands of the main window; they arrive with the comment file.
#include "app/main_window.h"

namespace tallimar {

QString PDFViewer::get_save_directory_and_name(const QString&) { return QString(); }
void PDFViewer::save_comments() {}
void PDFViewer::auto_save_comments() {}
void PDFViewer::load_comments(bool) {}
void PDFViewer::recalculate_points(int, ClickableLabel*) {}
void PDFViewer::handle_pdf_click(QPoint, int) {}
std::tuple<QString, QString, bool> PDFViewer::ask_for_large_comment(const QString& internal,
                                                                    const QString& response, const QString&,
                                                                    const QString&, const QString&, int) {
    return {internal, response, false};
}

}  // namespace tallimar
