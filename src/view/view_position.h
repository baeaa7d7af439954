#pragma once

#include <QString>

#include "view/geometry.h"

namespace tallimar {

class PageColumn;

// The page point under the centre of the view, kept across a rebuild of the page column so that a
// zoom step, a fit or a turn leaves the reader where they were.
struct ViewAnchor {
    int page_index = -1;  // -1: nothing to keep
    PagePoint point;
};

// Gives the rebuilt page column its size and the canvases their places now, so that the view can be
// scrolled to one of them at once.
void lay_out_page_column(PageColumn& column);

ViewAnchor view_anchor(PageColumn& column);
// Lays the rebuilt column out at once and scrolls so that the anchor's point is at the centre of
// the view again, as far as the column allows.
void restore_view_anchor(PageColumn& column, const ViewAnchor& anchor);

// The largest zoom at which the open document's page column stays within what a widget can be, at
// the current rotation.
double largest_zoom_for(const PageColumn& column);

// The page whose canvas covers most of the view's height, or -1 without canvases.
int page_mostly_in_view(PageColumn& column);

// The page where the review of the document at path was last left, kept between runs; 0 for none.
// Opening the document shows it, when the document still has that page.
int remembered_page(const QString& path);
void remember_page(const QString& path, int page);

}  // namespace tallimar
