#pragma once

#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <vector>

namespace tallimar {

// Page units: a page as displayed (its own /Rotate applied), 1/72 inch, origin at the top-left
// corner, x to the right, y downward.
struct PagePoint {
    double x = 0;
    double y = 0;
};

struct PageSize {
    double width = 0;
    double height = 0;
};
inline PageSize page_size_from(QSizeF size) { return {size.width(), size.height()}; }

// View coordinates: page units scaled by zoom and turned clockwise on screen by rotation degrees
// (0, 90, 180 or 270) about the page origin.
struct ViewTransform {
    double zoom = 1.0;
    int rotation = 0;

    QPointF apply(PagePoint p) const;
    PagePoint invert(QPointF v) const;
};

// Canvas pixels are whole pixels of the rendered page image, (0, 0) at its top-left pixel; the
// image's origin and size are given in view coordinates.
struct ImageRect {
    QPoint origin;
    QSize size;
};

ImageRect image_rect(PageSize page, ViewTransform view);

// The canvas pixel that shows page point p (truncated toward zero).
QPoint page_to_canvas(PagePoint p, PageSize page, ViewTransform view);

// The page point under canvas position c; exact, not rounded.
PagePoint canvas_to_page(QPoint c, PageSize page, ViewTransform view);

// The largest zoom at which the pages, turned by rotation and stacked one above the other with
// `spacing` pixels between them and `margin` pixels around, make a column no wider and no taller
// than limit pixels. Each image may round outward by up to two pixels, which is allowed for.
double largest_zoom(const std::vector<PageSize>& pages, int rotation, int spacing, int margin, qint64 limit);

}  // namespace tallimar
