#pragma once

#include <QtGlobal>
#include <vector>

namespace tallimar {

// Which page images to render and which to drop, from where the canvases lie in the page column
// (vertical extents in the column's pixels) and which part of the column the view shows.
struct CanvasSlot {
    int top = 0;
    int bottom = 0;          // exclusive
    qint64 image_bytes = 0;  // what the canvas's image costs as a screen pixmap
    bool rendered = false;   // holds its image now
    bool renderable = true;  // false for a page refused as too large, or one that failed
    bool shown = false;      // the canvas widget is shown
};

struct RenderPlan {
    std::vector<int> render;  // nearest to the view first
    std::vector<int> drop;
    // Canvas widgets to show and to hide: Qt's paint work grows with the shown widgets, so only
    // those near the view are shown, with the same reach as rendering and keeping images.
    std::vector<int> show;
    std::vector<int> hide;
};

// Page images held by the view at most; one page image at the per-page cap fits within it.
inline constexpr qint64 page_image_budget_bytes = qint64(192) << 20;

// Canvases in view or within one view height of it get their images, nearest first; images more
// than three view heights away are dropped, and nearer ones too (farthest first) when the images
// held would pass budget_bytes. A render that would pass the budget with nothing left to drop is
// left out, unless it is the only image held. Canvases within one view height are shown, and
// those more than three view heights away hidden.
RenderPlan plan_rendering(const std::vector<CanvasSlot>& canvases, int view_top, int view_bottom,
                          qint64 budget_bytes = page_image_budget_bytes);

}  // namespace tallimar
