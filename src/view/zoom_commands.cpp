// Zoom, fit and rotation commands of the main window.
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "app/main_window.h"
#include "pdf/document.h"
#include "view/clickable_label.h"
#include "view/view_position.h"

namespace tallimar {

namespace {

constexpr double zoom_step_factor = 1.2;
constexpr double wheel_step = 0.1;
constexpr double wheel_floor = 0.5;
// The smallest zoom: a page of A4 is then 30 pixels wide. Below it pages are no use, and endless
// zooming out would end in a factor that no longer makes a page of any size.
constexpr double smallest_zoom = 0.05;
const QString zoom_floor_text = "The pages cannot be shown any smaller.";
// Room left beside a fitted page (the column's margins and some air).
constexpr int fit_margin = 20;
const QString zoom_limit_text = "The pages cannot be shown any larger.";
constexpr int zoom_limit_message_ms = 5000;

// Applies a change of zoom or rotation: the pages are rendered anew, the dots placed again, and the
// spot at the centre of the view is brought back there.
template <typename F>
void change_view(PDFViewer& viewer, F&& change) {
    const ViewAnchor anchor = view_anchor(viewer);
    const double old_zoom = viewer.zoom_level;
    const int old_rotation = viewer.rotation;
    change();
    if (viewer.zoom_level < smallest_zoom) {
        viewer.zoom_level = smallest_zoom;
        viewer.statusBar()->showMessage(zoom_floor_text, zoom_limit_message_ms);
        if (old_zoom == smallest_zoom && viewer.rotation == old_rotation) return;
    }
    // Past what a widget can measure no page would show at all, and positions would overflow.
    if (const double limit = largest_zoom_for(viewer); viewer.zoom_level > limit) {
        viewer.zoom_level = std::min(old_zoom, limit);
        viewer.statusBar()->showMessage(zoom_limit_text, zoom_limit_message_ms);
        if (viewer.zoom_level == old_zoom && viewer.rotation == old_rotation) return;
    }
    {
        // The list's row changes while it is rebuilt must not scroll the view.
        const QSignalBlocker blocker(viewer.page_list);
        // The page at the view's centre is asked for first, and drawn while the rest is done.
        viewer.render_all_pages(anchor.page_index);
    }
    viewer.replace_all_dots();
    viewer.place_highlights();
    restore_view_anchor(viewer, anchor);
    viewer.follow_scrolling_in_page_list();
    viewer.hold_view_for_new_images();
}

}  // namespace

void PDFViewer::replace_all_dots() {
    // Only pages with points, or with dots from before, have anything to place: a long document
    // under review has points on few of its pages.
    const std::vector<bool> with_points = comments_db.pages_with_points(built_canvases());
    // Canvases built later take their dots when they are built.
    for (int i = 0; i < built_canvases(); ++i) {
        ClickableLabel* canvas = canvas_at(i);
        if (!with_points[std::size_t(i)] && canvas->comments_on_page.empty()) continue;
        recalculate_points(i, canvas);
        canvas->update();
    }
}

void PDFViewer::zoom_in() {
    if (!doc) return;
    change_view(*this, [this] { zoom_level *= zoom_step_factor; });
}

void PDFViewer::zoom_out() {
    if (!doc) return;
    change_view(*this, [this] { zoom_level /= zoom_step_factor; });
}

void PDFViewer::zoom_reset() {
    if (!doc) return;
    change_view(*this, [this] { zoom_level = 1.0; });
}

void PDFViewer::show_page(int index) {
    if (!doc) return;
    const ClickableLabel* canvas = canvas_at(std::clamp(index, 0, doc->page_count() - 1));
    if (!canvas) return;
    scroll_area->verticalScrollBar()->setValue(canvas->y() - page_layout->spacing());
}

void PDFViewer::fit_to_width() {
    if (!doc) return;
    // The first page as it is shown: a quarter turn puts its height across the window.
    const QSizeF page = doc->page_size(0);
    const double shown_width = rotation % 180 == 0 ? page.width() : page.height();
    change_view(*this, [&] { zoom_level = double(scroll_area->width() - fit_margin) / shown_width; });
}

void PDFViewer::refresh_view() {
    change_view(*this, [] {});
}

void PDFViewer::rotate_all() {
    if (!doc) return;
    change_view(*this, [this] { rotation = (rotation + 90) % 360; });
}

void PDFViewer::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() != Qt::ControlModifier) {
        QMainWindow::wheelEvent(event);
        return;
    }
    // One event is one step, whatever the size of its turn; a purely sideways turn zooms out.
    const auto step = [this, event] {
        zoom_level += event->angleDelta().y() > 0 ? wheel_step : -wheel_step;
        if (zoom_level < wheel_floor) zoom_level = wheel_floor;
    };
    if (doc)
        change_view(*this, step);
    else
        step();
}

}  // namespace tallimar
