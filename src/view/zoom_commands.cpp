// Zoom, fit and rotation commands of the main window.
#include <QListWidget>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/main_window.h"
#include "pdf/document.h"
#include "view/clickable_label.h"

namespace tallimar {

namespace {

constexpr double zoom_step_factor = 1.2;
constexpr double wheel_step = 0.1;
constexpr double wheel_floor = 0.5;
// Room left beside a fitted page (the column's margins and some air).
constexpr int fit_margin = 20;

// Fresh canvases have no dots: place every page's dots again from the store.
void replace_all_dots(PDFViewer& viewer) {
    for (int i = 0; i < viewer.page_layout->count(); ++i) {
        if (ClickableLabel* canvas = viewer.canvas_at(i)) {
            viewer.recalculate_points(i, canvas);
            canvas->update();
        }
    }
}

}  // namespace

void PDFViewer::zoom_in() {
    if (!doc) return;
    zoom_level *= zoom_step_factor;
    refresh_view();
}

void PDFViewer::zoom_out() {
    if (!doc) return;
    zoom_level /= zoom_step_factor;
    refresh_view();
}

void PDFViewer::fit_to_width() {
    if (!doc) return;
    zoom_level = double(scroll_area->width() - fit_margin) / doc->page_size(0).width();
    refresh_view();
}

void PDFViewer::refresh_view() {
    render_all_pages();
    replace_all_dots(*this);
}

void PDFViewer::rotate_all() {
    if (!doc) return;
    rotation = (rotation + 90) % 360;
    {
        // The list's row changes while it is rebuilt must not scroll the view.
        const QSignalBlocker blocker(page_list);
        render_all_pages();
    }
    replace_all_dots(*this);
}

void PDFViewer::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() != Qt::ControlModifier) {
        QMainWindow::wheelEvent(event);
        return;
    }
    // One event is one step, whatever the size of its turn; a purely sideways turn zooms out.
    zoom_level += event->angleDelta().y() > 0 ? wheel_step : -wheel_step;
    if (zoom_level < wheel_floor) zoom_level = wheel_floor;
    if (doc) refresh_view();
}

}  // namespace tallimar
