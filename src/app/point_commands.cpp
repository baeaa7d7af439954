// The window's commands on the points: the review commands carry them out; a click or a drag is
// first turned from canvas pixels into a place on the page by the page column.
#include <QScrollArea>
#include <QStatusBar>
#include <algorithm>

#include "app/main_window.h"
#include "pdf/document.h"
#include "view/clickable_label.h"
#include "view/geometry.h"
#include "view/page_column.h"

namespace tallimar {

namespace {

// The share of the page's width and height at canvas position pos, mapped on the canvas as the user
// saw it: until the page's own size is read, the canvas shows the page at the first page's size.
// Then the canvas takes the page's real size, its dots placed again for it.
QPointF share_of_page(PageColumn& column, int page_index, QPoint pos) {
    const PageSize seen = column.shown_size_of(page_index);
    const PagePoint on_page = canvas_to_page(pos, seen, column.view());
    column.real_size_of(page_index);
    return {on_page.x / seen.width, on_page.y / seen.height};
}

}  // namespace

void PDFViewer::handle_pdf_click(QPoint pos, int page_index) {
    if (!doc_ || page_index < 0 || page_index >= doc_->page_count()) return;
    // The dot under the click is looked for where the user saw it, before the page's real size can
    // move the dots.
    const QString hit = column_->dot_at(page_index, pos);
    const QPointF share = share_of_page(*column_, page_index, pos);
    const bool placing = review_->placing();
    review_->click_on_page(page_index, hit, share.x(), share.y());
    if (placing) statusBar()->clearMessage();  // the click placed the point, or gave it up
}

void PDFViewer::move_dot(const QString& id, QPoint pos, int page_index) {
    if (!doc_) return;
    const QPointF share = share_of_page(*column_, page_index, pos);
    review_->move_point(page_index, id, share.x(), share.y());
}

void PDFViewer::show_point(int page_index, const QString& id) {
    selected_point_.emplace(page_index, id);
    column_->show_dot(page_index, id);
}

void PDFViewer::place_point_at_view_centre() {
    if (!doc_) return;
    QScrollArea* area = column_->scroll_area();
    const QPoint centre = area->viewport()->rect().center();
    for (int i = 0; i < doc_->page_count(); ++i) {
        ClickableLabel* canvas = column_->canvas_at(i);
        if (!canvas) break;
        const QPoint on_canvas = canvas->mapFrom(area->viewport(), centre);
        if (canvas->rect().contains(on_canvas)) {
            handle_pdf_click(on_canvas, i);
            return;
        }
        // Pages are placed top to bottom: none further down holds the centre.
        if (on_canvas.y() < 0) break;
    }
    statusBar()->showMessage("No page at the centre of the view: scroll a page there first.", 5000);
}

void PDFViewer::nudge_selected_point(int dx, int dy) {
    if (!doc_ || !selected_point_) return;
    const auto& [page_index, id] = *selected_point_;
    const Json* points = review_->session().store().page(page_index);
    if (!points || !points->contains(id.toStdString())) return;
    const Json& record = points->at(id.toStdString());
    // A step of a few points of the page, whatever the zoom.
    constexpr double step = 0.005;
    const double x = std::clamp(CommentStore::norm_x(record) + dx * step, 0.0, 1.0);
    const double y = std::clamp(CommentStore::norm_y(record) + dy * step, 0.0, 1.0);
    review_->move_point(page_index, id, x, y);
}

void PDFViewer::delete_selected_point() {
    if (!selected_point_) return;
    const auto [page_index, id] = *selected_point_;
    review_->delete_point(page_index, id);
}
void PDFViewer::open_point(int page_index, const QString& id) { review_->open_point(page_index, id); }
void PDFViewer::delete_point(int page_index, const QString& id) { review_->delete_point(page_index, id); }

std::tuple<QString, QString, bool> PDFViewer::ask_for_large_comment(
    const QString& internal, const QString& response, const QString& title, const QString& point_id,
    const QString& file_name, int page_number) {
    return review_->ask_for_large_comment(internal, response, title, point_id, file_name, page_number);
}

QString PDFViewer::get_save_directory_and_name(const QString& extension) {
    return review_->get_save_directory_and_name(extension);
}
void PDFViewer::save_comments() { review_->save_comments(); }
void PDFViewer::auto_save_comments() { review_->auto_save_comments(); }
void PDFViewer::load_comments(bool silent) { review_->load_comments(silent); }
bool PDFViewer::read_comments_into_store(const QString& path) {
    return review_->read_comments_into_store(path);
}
void PDFViewer::undo_change() { review_->undo_change(); }
void PDFViewer::redo_change() { review_->redo_change(); }

QString PDFViewer::comment_file_path() { return review_->comment_file_path(); }
QString PDFViewer::save_comments_through_dialog() { return review_->save_comments_through_dialog(); }
bool PDFViewer::confirm_unsaved_points() { return review_->confirm_unsaved_points(); }
UnsavedPoints PDFViewer::points_not_on_disk() { return review_->points_not_on_disk(); }
void PDFViewer::set_save_state(SaveState state) { review_->set_save_state(std::move(state)); }
void PDFViewer::check_comment_file() { review_->check_comment_file(); }
void PDFViewer::save_comments_elsewhere() { review_->save_comments_elsewhere(); }
void PDFViewer::reload_comment_file() { review_->reload_comment_file(); }
void PDFViewer::replace_comment_file_on_disk() { review_->replace_comment_file_on_disk(); }
void PDFViewer::save_comment_file_again() { review_->save_comment_file_again(); }
void PDFViewer::open_other_comment_file() { review_->open_other_comment_file(); }
void PDFViewer::start_new_comment_file() { review_->start_new_comment_file(); }
void PDFViewer::comment_file_touched() { review_->comment_file_touched(); }

}  // namespace tallimar
