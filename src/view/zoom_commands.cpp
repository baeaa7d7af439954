// The view commands of the page column: zoom, fit and rotation, each keeping the spot at the centre
// of the view where it was.
#include <QListWidget>
#include <QScrollArea>
#include <algorithm>

#include "pdf/document.h"
#include "view/page_column.h"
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

}  // namespace

// Applies a change of zoom or rotation: the pages are rendered anew, the dots placed again, and the
// spot at the centre of the view is brought back there.
template <typename F>
void PageColumn::change_view(F&& change) {
    const ViewAnchor anchor = view_anchor(*this);
    // The page at the view's centre is drawn first, which reads its real size: read now, that size
    // counts in the limit below, and does not lower the zoom again half-way through the change.
    if (anchor.page_index >= 0) doc_->page_size(anchor.page_index);
    const double old_zoom = zoom_;
    const int old_rotation = rotation_;
    change();
    if (zoom_ < smallest_zoom) {
        zoom_ = smallest_zoom;
        emit message(zoom_floor_text, zoom_limit_message_ms);
        if (old_zoom == smallest_zoom && rotation_ == old_rotation) return;
    }
    // Past what a widget can measure no page would show at all, and positions would overflow.
    if (const double limit = largest_zoom_for(*this); zoom_ > limit) {
        zoom_ = std::min(old_zoom, limit);
        emit message(zoom_limit_text, zoom_limit_message_ms);
        if (zoom_ == old_zoom && rotation_ == old_rotation) return;
    }
    {
        // The list's row changes while it is rebuilt must not scroll the view.
        const QSignalBlocker blocker(page_list_);
        // The page at the view's centre is asked for first, and drawn while the rest is done.
        render_all_pages(anchor.page_index);
    }
    place_all_dots();
    place_highlights();
    restore_view_anchor(*this, anchor);
    follow_scrolling_in_page_list();
    hold_view_for_new_images();
}

void PageColumn::set_view(double zoom, int rotation) {
    if (!doc_) {
        zoom_ = zoom;
        rotation_ = rotation;
        return;
    }
    change_view([&] {
        zoom_ = zoom;
        rotation_ = rotation;
    });
}

void PageColumn::zoom_in() {
    if (doc_) change_view([this] { zoom_ *= zoom_step_factor; });
}

void PageColumn::zoom_out() {
    if (doc_) change_view([this] { zoom_ /= zoom_step_factor; });
}

void PageColumn::zoom_reset() {
    if (doc_) change_view([this] { zoom_ = 1.0; });
}

void PageColumn::fit_to_width() {
    if (!doc_) return;
    // The first page as it is shown: a quarter turn puts its height across the window.
    const QSizeF page = doc_->page_size(0);
    const double shown_width = rotation_ % 180 == 0 ? page.width() : page.height();
    change_view([&] { zoom_ = double(scroll_area_->width() - fit_margin) / shown_width; });
}

void PageColumn::refresh_view() {
    if (!doc_) return;
    change_view([] {});
}

void PageColumn::rotate_all() {
    if (doc_) change_view([this] { rotation_ = (rotation_ + 90) % 360; });
}

void PageColumn::wheel_zoom(int angle_delta) {
    const auto step = [this, angle_delta] {
        zoom_ += angle_delta > 0 ? wheel_step : -wheel_step;
        if (zoom_ < wheel_floor) zoom_ = wheel_floor;
    };
    if (doc_)
        change_view(step);
    else
        step();
}

}  // namespace tallimar
