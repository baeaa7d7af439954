// The window's side of "Search project…": opening the panel, and going to a hit.
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

#include "app/main_window.h"
#include "pdf/document.h"
#include "search/project_search.h"
#include "view/find_bar.h"
#include "view/find_commands.h"

namespace tallimar {

void PDFViewer::show_project_search() {
    if (project_path_.isEmpty()) {
        QMessageBox::information(this, "Search project",
                                 "Start a project first: the search covers its documents and points.");
        return;
    }
    search_->show_panel();
}

void PDFViewer::open_search_hit(const QString& document, const SearchHit& hit) {
    const bool open = doc_ && QFileInfo(doc_->path()) == QFileInfo(document);
    // Opening asks first when points are unsaved; a refusal or a failure leaves the window as it is.
    if (!open && !load_pdf(document)) return;
    if (!doc_ || hit.page_index >= doc_->page_count()) return;
    if (hit.kind != SearchHit::Kind::Page) {
        show_point(hit.page_index, hit.point_id);
        return;
    }
    show_page(hit.page_index);
    const QString words = hit.found_text();
    if (words.isEmpty()) return;
    // As Ctrl+F would find them, from the hit's page on: its first hit is the current one.
    find_bar_->field()->setText(words);
    find_bar_->open();
    tallimar::find_text(*column_, words);
}

}  // namespace tallimar
