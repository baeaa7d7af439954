#include "view/view_position.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <vector>

#include "app/main_window.h"
#include "pdf/document.h"
#include "view/clickable_label.h"

namespace tallimar {

namespace {

// The size of the page as its canvas shows it: the first page's until the page's own is read.
PageSize page_size_of(const pdf::Document& doc, int page_index) {
    const QSizeF size = doc.known_page_size(page_index);
    return {size.width(), size.height()};
}

// The first canvas whose bottom edge lies below column height y (the last one when none does).
// Canvases stand in page order from the top, so a binary search finds it among thousands.
int canvas_index_at(PDFViewer& viewer, int y) {
    viewer.build_column_down_to(y);
    int low = 0;
    int high = viewer.built_canvases() - 1;
    if (high < 0) return -1;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (viewer.canvas_at(mid)->geometry().bottom() < y)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

QPoint view_centre_in_column(const PDFViewer& viewer) {
    const QWidget* viewport = viewer.scroll_area->viewport();
    return viewer.page_container->mapFrom(viewport, viewport->rect().center());
}

}  // namespace

void lay_out_page_column(PDFViewer& viewer) {
    // The scroll area sizes the column on a layout request, which the event loop would deliver
    // only after a first paint at the old size.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(viewer.scroll_area, &request);
    viewer.page_layout->activate();
}

ViewAnchor view_anchor(PDFViewer& viewer) {
    if (!viewer.doc) return {};
    const QPoint centre = view_centre_in_column(viewer);
    const int index = canvas_index_at(viewer, centre.y());
    if (index < 0 || index >= viewer.doc->page_count()) return {};
    const ClickableLabel* canvas = viewer.canvas_at(index);
    // A centre in the gap between pages or beside a narrow page counts as the nearest spot of it.
    const QRect g = canvas->geometry();
    const QPoint on_canvas(std::clamp(centre.x(), g.left(), g.right()) - g.left(),
                           std::clamp(centre.y(), g.top(), g.bottom()) - g.top());
    return {index, canvas_to_page(on_canvas, page_size_of(*viewer.doc, index),
                                  {viewer.zoom_level, viewer.rotation})};
}

void restore_view_anchor(PDFViewer& viewer, const ViewAnchor& anchor) {
    if (!viewer.doc || anchor.page_index < 0) return;
    const ClickableLabel* canvas = viewer.canvas_at(anchor.page_index);
    if (!canvas) return;
    lay_out_page_column(viewer);
    const QPoint target =
        canvas->pos() + page_to_canvas(anchor.point, page_size_of(*viewer.doc, anchor.page_index),
                                       {viewer.zoom_level, viewer.rotation});
    const QPoint centre = viewer.scroll_area->viewport()->rect().center();
    viewer.scroll_area->horizontalScrollBar()->setValue(target.x() - centre.x());
    viewer.scroll_area->verticalScrollBar()->setValue(target.y() - centre.y());
}

double largest_zoom_for(const PDFViewer& viewer) {
    if (!viewer.doc) return std::numeric_limits<double>::infinity();
    std::vector<PageSize> pages;
    pages.reserve(std::size_t(viewer.doc->page_count()));
    for (int i = 0; i < viewer.doc->page_count(); ++i) pages.push_back(page_size_of(*viewer.doc, i));
    const QMargins margins = viewer.page_layout->contentsMargins();
    const int margin = std::max({margins.left(), margins.top(), margins.right(), margins.bottom()});
    return largest_zoom(pages, viewer.rotation, viewer.page_layout->spacing(), margin, QWIDGETSIZE_MAX);
}

int page_mostly_in_view(PDFViewer& viewer) {
    const QWidget* viewport = viewer.scroll_area->viewport();
    const int top = viewer.page_container->mapFrom(viewport, QPoint(0, 0)).y();
    const int bottom = top + viewport->height();
    viewer.build_column_down_to(bottom);
    const int first = canvas_index_at(viewer, top);
    if (first < 0) return -1;
    int best = first;
    int best_height = -1;
    for (int i = first; i < viewer.built_canvases(); ++i) {
        const QRect g = viewer.canvas_at(i)->geometry();
        if (g.top() >= bottom) break;
        const int shown = std::min(g.bottom() + 1, bottom) - std::max(g.top(), top);
        if (shown > best_height) {
            best = i;
            best_height = shown;
        }
    }
    return best;
}

}  // namespace tallimar
