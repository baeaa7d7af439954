#include "view/view_position.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <vector>

#include "pdf/document.h"
#include "view/clickable_label.h"
#include "view/page_column.h"

namespace tallimar {

namespace {

// Where the review of each document was left, by the document's path, kept between runs.
QString page_setting(const QString& path) {
    return QStringLiteral("last_page/") +
           QString::fromLatin1(
               QCryptographicHash::hash(QFileInfo(path).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1)
                   .toHex());
}

// One settings object for the process: a page change while scrolling is noted in memory, and
// written to disk later in one go rather than once per change.
QSettings& view_settings() {
    static QSettings settings("Tallimar", "Tallimar");
    return settings;
}

// The first canvas whose bottom edge lies below column height y (the last one when none does).
// Canvases stand in page order from the top, so a binary search finds it among thousands.
int canvas_index_at(PageColumn& column, int y) {
    column.build_column_down_to(y);
    int low = 0;
    int high = column.built_canvases() - 1;
    if (high < 0) return -1;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (column.canvas_at(mid)->geometry().bottom() < y)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

QPoint view_centre_in_column(const PageColumn& column) {
    const QWidget* viewport = column.scroll_area()->viewport();
    return column.page_container()->mapFrom(viewport, viewport->rect().center());
}

}  // namespace

void lay_out_page_column(PageColumn& column) {
    // The scroll area sizes the column on a layout request, which the event loop would deliver
    // only after a first paint at the old size.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(column.scroll_area(), &request);
    column.page_layout()->activate();
}

ViewAnchor view_anchor(PageColumn& column) {
    if (!column.document()) return {};
    const QPoint centre = view_centre_in_column(column);
    const int index = canvas_index_at(column, centre.y());
    if (index < 0 || index >= column.document()->page_count()) return {};
    const ClickableLabel* canvas = column.canvas_at(index);
    // A centre in the gap between pages or beside a narrow page counts as the nearest spot of it.
    const QRect g = canvas->geometry();
    const QPoint on_canvas(std::clamp(centre.x(), g.left(), g.right()) - g.left(),
                           std::clamp(centre.y(), g.top(), g.bottom()) - g.top());
    return {index,
            canvas_to_page(on_canvas, column.shown_size_of(index), {column.zoom_level(), column.rotation()})};
}

void restore_view_anchor(PageColumn& column, const ViewAnchor& anchor) {
    if (!column.document() || anchor.page_index < 0) return;
    const ClickableLabel* canvas = column.canvas_at(anchor.page_index);
    if (!canvas) return;
    lay_out_page_column(column);
    const QPoint target =
        canvas->pos() + page_to_canvas(anchor.point, column.shown_size_of(anchor.page_index),
                                       {column.zoom_level(), column.rotation()});
    const QPoint centre = column.scroll_area()->viewport()->rect().center();
    column.scroll_area()->horizontalScrollBar()->setValue(target.x() - centre.x());
    column.scroll_area()->verticalScrollBar()->setValue(target.y() - centre.y());
}

double largest_zoom_for(const PageColumn& column) {
    if (!column.document()) return std::numeric_limits<double>::infinity();
    std::vector<PageSize> pages;
    pages.reserve(std::size_t(column.document()->page_count()));
    for (int i = 0; i < column.document()->page_count(); ++i) pages.push_back(column.shown_size_of(i));
    const QMargins margins = column.page_layout()->contentsMargins();
    const int margin = std::max({margins.left(), margins.top(), margins.right(), margins.bottom()});
    return largest_zoom(pages, column.rotation(), column.page_layout()->spacing(), margin, QWIDGETSIZE_MAX);
}

int page_mostly_in_view(PageColumn& column) {
    const QWidget* viewport = column.scroll_area()->viewport();
    const int top = column.page_container()->mapFrom(viewport, QPoint(0, 0)).y();
    const int bottom = top + viewport->height();
    column.build_column_down_to(bottom);
    const int first = canvas_index_at(column, top);
    if (first < 0) return -1;
    int best = first;
    int best_height = -1;
    for (int i = first; i < column.built_canvases(); ++i) {
        const QRect g = column.canvas_at(i)->geometry();
        if (g.top() >= bottom) break;
        const int shown = std::min(g.bottom() + 1, bottom) - std::max(g.top(), top);
        if (shown > best_height) {
            best = i;
            best_height = shown;
        }
    }
    return best;
}

int remembered_page(const QString& path) { return view_settings().value(page_setting(path), 0).toInt(); }

void remember_page(const QString& path, int page) { view_settings().setValue(page_setting(path), page); }

}  // namespace tallimar
