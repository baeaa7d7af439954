/*
 * Works out from positions and sizes alone which canvases to show, hide, render or drop, and
 * returns their indices without touching them. Distances are gathered and sorted first, then the
 * wanted images are fitted into the budget.
 */
#include "view/render_plan.h"

#include <algorithm>

namespace tallimar {

namespace {

// Pixels between a canvas and the view; 0 when they overlap.
qint64 distance(const CanvasSlot& c, int view_top, int view_bottom) {
    // The added 1 keeps 0 for real overlap: a canvas ending at 100 above a view starting at 100 is
    // at distance 1.
    if (c.bottom <= view_top) return qint64(view_top) - c.bottom + 1;
    if (c.top >= view_bottom) return qint64(c.top) - view_bottom + 1;
    return 0;
}

}  // namespace

RenderPlan plan_rendering(const std::vector<CanvasSlot>& canvases, int view_top, int view_bottom,
                          qint64 budget_bytes) {
    const qint64 height = std::max(1, view_bottom - view_top);
    // The gap between the two reaches stops flicker: in a view 800 high, an image 1500 away is
    // neither newly rendered nor dropped for its distance.
    const qint64 near = height, keep = 3 * height;

    RenderPlan plan;
    qint64 held = 0;
    std::vector<std::pair<qint64, int>> kept, wanted;  // (distance, index)
    for (int i = 0; i < int(canvases.size()); ++i) {
        const CanvasSlot& c = canvases[size_t(i)];
        const qint64 d = distance(c, view_top, view_bottom);
        if (!c.shown && d <= near) plan.show.push_back(i);
        if (c.shown && d > keep) plan.hide.push_back(i);
        if (c.rendered) {
            if (d > keep) {
                plan.drop.push_back(i);
            } else {
                kept.emplace_back(d, i);
                held += c.image_bytes;
            }
        } else if (c.renderable && d <= near) {
            wanted.emplace_back(d, i);
        }
    }
    std::sort(wanted.begin(), wanted.end());
    // Farthest kept image at the back, dropped first.
    std::sort(kept.begin(), kept.end());

    for (const auto& [d, i] : wanted) {
        const qint64 bytes = canvases[size_t(i)].image_bytes;
        // Only a strictly farther image gives way, so two at equal distance never push each other
        // out in turn.
        while (held + bytes > budget_bytes && !kept.empty() && kept.back().first > d) {
            plan.drop.push_back(kept.back().second);
            held -= canvases[size_t(kept.back().second)].image_bytes;
            kept.pop_back();
        }
        if (held + bytes > budget_bytes && held > 0) break;
        plan.render.push_back(i);
        held += bytes;
    }
    return plan;
}

}  // namespace tallimar
