/*
 * Maps points between page units and canvas pixels, and bounds the zoom for a whole column. Both
 * directions go through ViewTransform and shift by the image_rect origin, so they match only for
 * the same page size and view.
 */
#include "view/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pdf/pixel_rect.h"

namespace tallimar {

// Turned pages land at negative coordinates: at zoom 2 and 90 degrees, (10, 20) becomes (-40, 20).
// Other angles count as 0.
QPointF ViewTransform::apply(PagePoint p) const {
    const double z = zoom;
    switch (rotation) {
        case 90:
            return {-z * p.y, z * p.x};
        case 180:
            return {-z * p.x, -z * p.y};
        case 270:
            return {z * p.y, -z * p.x};
        default:
            return {z * p.x, z * p.y};
    }
}

// Zoom must not be zero, since each case divides by it.
PagePoint ViewTransform::invert(QPointF v) const {
    const double z = zoom;
    switch (rotation) {
        case 90:
            return {v.y() / z, -v.x() / z};
        case 180:
            return {-v.x() / z, -v.y() / z};
        case 270:
            return {-v.y() / z, v.x() / z};
        default:
            return {v.x() / z, v.y() / z};
    }
}

ImageRect image_rect(PageSize page, ViewTransform view) {
    const pdf::PixelRect r = pdf::rendered_pixel_rect(page.width, page.height, view.zoom, view.rotation);
    return {QPoint(r.x0, r.y0), QSize(r.width(), r.height())};
}

// Truncation puts points less than a pixel left of or above the image on pixel 0 too.
QPoint page_to_canvas(PagePoint p, PageSize page, ViewTransform view) {
    const QPointF v = view.apply(p);
    const QPoint origin = image_rect(page, view).origin;
    return QPoint(int(std::trunc(v.x() - origin.x())), int(std::trunc(v.y() - origin.y())));
}

PagePoint canvas_to_page(QPoint c, PageSize page, ViewTransform view) {
    const QPoint origin = image_rect(page, view).origin;
    return view.invert(QPointF(double(c.x()) + origin.x(), double(c.y()) + origin.y()));
}

double largest_zoom(const std::vector<PageSize>& pages, int rotation, int spacing, int margin, qint64 limit) {
    const bool turned = rotation % 180 != 0;
    double total_height = 0;
    double widest = 0;
    for (const PageSize& page : pages) {
        total_height += turned ? page.width : page.height;
        widest = std::max(widest, turned ? page.height : page.width);
    }
    // As a double, an empty list's count - 1 is -1 and is clamped, where size_t would wrap.
    const double count = double(pages.size());
    // Three pages with margin 5 and spacing 6 take 10 + 12 + 6 = 28 pixels at any zoom.
    const double fixed_height = 2.0 * margin + spacing * std::max(0.0, count - 1) + 2 * count;
    double zoom = std::numeric_limits<double>::infinity();
    if (total_height > 0) zoom = (double(limit) - fixed_height) / total_height;
    if (widest > 0) zoom = std::min(zoom, (double(limit) - 2.0 * margin - 2) / widest);
    // No pages gives infinity; fixed pixels beyond the limit give 0.
    return std::max(zoom, 0.0);
}

}  // namespace tallimar
