// What the page column draws over the pages: the points' dots and the find hits.
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include "pdf/document.h"
#include "view/clickable_label.h"
#include "view/page_column.h"
#include "view/text_search.h"
#include "view/view_position.h"

namespace tallimar {

namespace {

// Room kept beside a hit brought into view, in pixels.
constexpr int hit_margin = 80;

// The canvas pixel of a page point, as page_to_canvas gives it, but never outside the canvas: a
// point on the page's right or bottom edge would be one pixel past it, and a position read from a
// file can be anything, far enough off at a large zoom to overflow the whole pixels. Clamped in
// pixels, after scaling, so the dot stands at the canvas's edge nearest its point.
QPoint dot_position(PagePoint p, PageSize size, ViewTransform view) {
    const ImageRect image = image_rect(size, view);
    const QPointF v = view.apply(p);
    const auto within = [](double offset, int extent) {
        return int(std::trunc(std::clamp(offset, 0.0, double(std::max(extent - 1, 0)))));
    };
    return QPoint(within(v.x() - image.origin.x(), image.size.width()),
                  within(v.y() - image.origin.y(), image.size.height()));
}

QRect canvas_box(const QRectF& box, PageSize page, ViewTransform view) {
    const QPoint a = page_to_canvas({box.left(), box.top()}, page, view);
    const QPoint b = page_to_canvas({box.right(), box.bottom()}, page, view);
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

}  // namespace

QString PageColumn::dot_at(int page_index, QPoint pos) {
    ClickableLabel* canvas = canvas_at(page_index);
    if (!canvas) return QString();
    const std::size_t hit = canvas->dot_at(pos);
    return hit < canvas->comments_on_page.size() ? canvas->comments_on_page[hit].id : QString();
}

void PageColumn::show_dot(int page_index, const QString& id) {
    ClickableLabel* canvas = canvas_at(page_index);
    if (!canvas) return;
    jump_to_page(page_index);
    const auto& dots = canvas->comments_on_page;
    const auto dot = std::find_if(dots.begin(), dots.end(), [&](const Dot& d) { return d.id == id; });
    if (dot != dots.end())
        scroll_area_->ensureVisible(canvas->x() + dot->pos.x(), canvas->y() + dot->pos.y(), 60, 60);
    canvas->flash_dot(id);
}

void PageColumn::place_dots(int page_index) {
    // A page told of a change may have points now: its canvas asks for them when it is built.
    if (with_dots_known_ && page_index >= 0 && std::size_t(page_index) < with_dots_.size())
        with_dots_[std::size_t(page_index)] = true;
    if (!doc_ || page_index < 0 || page_index >= built_canvases()) return;
    ClickableLabel* canvas = canvases_[std::size_t(page_index)];
    std::vector<Dot> dots;
    if (dots_.dots_of_page) {
        // Dots follow the canvas, and are placed again when the page's real size comes.
        const PageSize size = shown_size_of(page_index);
        for (const PageDot& dot : dots_.dots_of_page(page_index)) {
            const PagePoint p{dot.norm_x * size.width, dot.norm_y * size.height};
            dots.push_back({dot_position(p, size, view()), dot.id, dot.id, dot.mark});
        }
    }
    canvas->comments_on_page = std::move(dots);
    canvas->update();
}

void PageColumn::place_all_dots() {
    // Only pages with points, or with dots from before, have anything to place: a long document
    // under review has points on few of its pages. Canvases built later take their dots when they
    // are built.
    with_dots_known_ = false;
    const int built = built_canvases();
    const std::vector<bool> with_points =
        dots_.pages_with_dots ? dots_.pages_with_dots(built) : std::vector<bool>(std::size_t(built));
    for (int i = 0; i < built; ++i)
        if (with_points[std::size_t(i)] || !canvases_[std::size_t(i)]->comments_on_page.empty())
            place_dots(i);
}

void PageColumn::place_highlights() {
    // Only built canvases: those built later take their highlights when they are built.
    for (const int page : highlighted_pages_)
        if (page < built_canvases()) canvases_[std::size_t(page)]->set_highlights({});
    highlighted_pages_.clear();
    if (!doc_) return;
    std::map<int, std::vector<Highlight>> by_page;
    const int built = built_canvases();
    for (const auto& [page, marks] : change_marks_) {
        if (page >= built) break;
        const PageSize size = page_size_from(doc_->page_size(page));
        for (const QRectF& box : marks) by_page[page].push_back({canvas_box(box, size, view()), false, true});
    }
    const std::vector<TextHit>& hits = search_->hits();
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const int page = hits[i].page_index;
        if (page >= built) continue;
        const PageSize size = page_size_from(doc_->page_size(page));
        for (const QRectF& box : hits[i].boxes)
            by_page[page].push_back({canvas_box(box, size, view()), int(i) == search_->current()});
    }
    for (auto& [page, boxes] : by_page) {
        canvases_[std::size_t(page)]->set_highlights(std::move(boxes));
        highlighted_pages_.push_back(page);
    }
}

void PageColumn::set_change_marks(std::map<int, std::vector<QRectF>> marks) {
    change_marks_ = std::move(marks);
    place_highlights();
}

void PageColumn::show_place(int page_index, const QRectF& box) {
    if (!doc_ || page_index < 0 || page_index >= doc_->page_count()) return;
    ClickableLabel* canvas = canvas_at(page_index);
    if (!canvas) return;
    sync_page_sizes();
    const QRect shown = canvas_box(box, page_size_from(doc_->page_size(page_index)), view());
    lay_out_page_column(*this);
    const QPoint centre = canvas->pos() + shown.center();
    // A place is brought well inside the view, not left at its edge where the eye does not look.
    const int y_margin = std::max(hit_margin, scroll_area_->viewport()->height() / 3);
    scroll_area_->ensureVisible(centre.x(), centre.y(), hit_margin + shown.width() / 2,
                                y_margin + shown.height() / 2);
}

void PageColumn::go_to_current_hit() {
    // Finding read the page's size: its canvas takes it before the view moves there.
    sync_page_sizes();
    place_highlights();
    const int current = search_->current();
    if (current < 0 || !doc_) return;
    const TextHit& hit = search_->hits()[std::size_t(current)];
    if (!hit.boxes.empty()) show_place(hit.page_index, hit.boxes.front());
}

}  // namespace tallimar
