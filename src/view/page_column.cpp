#include "view/page_column.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/crash_hook.h"
#include "pdf/document.h"
#include "view/clickable_label.h"
#include "view/page_loader.h"
#include "view/text_search.h"
#include "view/view_position.h"

namespace tallimar {

namespace {

const QString page_too_large_text = "This page is too large to show at this zoom.";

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
// Room kept beside a hit brought into view, in pixels.
constexpr int hit_margin = 80;

bool refused(QSize image) { return qint64(image.width()) * image.height() > pdf::max_page_pixels; }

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

PageColumn::PageColumn(QObject* parent) : QObject(parent) {
    page_list_ = new QListWidget;
    // Every entry is one line of the same font: the list sizes one and lays the rest out from it.
    page_list_->setUniformItemSizes(true);
    page_list_->setFixedWidth(120);
    connect(page_list_, &QListWidget::currentRowChanged, this,
            [this](int row) { run_guarded([this, row] { jump_to_page(row); }); });
    scroll_area_ = new QScrollArea;
    scroll_area_->setWidgetResizable(true);
    container_ = new QWidget;
    layout_ = new QVBoxLayout(container_);
    layout_->setContentsMargins(5, 5, 5, 5);
    scroll_area_->setWidget(container_);
    connect(scroll_area_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { run_guarded([this] { follow_scrolling_in_page_list(); }); });
    search_ = new TextSearch(this);
    connect(search_, &TextSearch::found_on_page, this,
            [this] { run_guarded([this] { place_highlights(); }); });
}

// The widgets belong to the window once it has laid them out; before that they are the column's.
PageColumn::~PageColumn() {
    if (page_list_ && !page_list_->parent()) delete page_list_;
    if (scroll_area_ && !scroll_area_->parent()) delete scroll_area_;
}

void PageColumn::show_document(pdf::Document* doc) {
    doc_ = doc;
    // A zoom that suited a short document can be too large for a long one.
    zoom_ = std::min(zoom_, largest_zoom_for(*this));
    {
        const QSignalBlocker blocker(page_list_);
        render_all_pages();
    }
    // Another document starts at its top, whatever was scrolled to in the last one.
    lay_out_page_column(*this);
    scroll_area_->horizontalScrollBar()->setValue(0);
    scroll_area_->verticalScrollBar()->setValue(0);
}

void PageColumn::let_go_of_document() {
    // The page drawing and the search read the document on threads of their own: those are stopped,
    // and their answers dropped, before it goes; nothing keeps pointing at it after.
    search_->forget_document();
    if (page_loader_) page_loader_->forget_document();
    column_document_ = nullptr;
    doc_ = nullptr;
}

void PageColumn::render_all_pages(int first_page) {
    if (!page_loader_) page_loader_ = new PageLoader(this);
    const int count = doc_->page_count();
    if (column_document_ == doc_ && page_list_->count() == count) {
        // The same document at another zoom or turn: the canvases take their new sizes, and their
        // images come again as they come into view. Only the few near the view are shown, so
        // resizing them all costs one layout of the column.
        const auto resize = [&](int i) {
            ClickableLabel* canvas = canvases_[std::size_t(i)];
            if (!canvas->pixmap().isNull() || !canvas->text().isEmpty()) canvas->clear();
            size_canvas(canvas, i);
        };
        page_loader_->reset(count);
        const int built = built_canvases();
        const bool first = first_page >= 0 && first_page < built;
        if (first) {
            // The page asked for first is drawn while the other canvases are resized.
            resize(first_page);
            page_loader_->ask_first(first_page);
        }
        for (int i = 0; i < built; ++i)
            if (!first || i != first_page) resize(i);
        size_unbuilt_space();
    } else {
        build_page_column();
        page_loader_->reset(count);
    }
}

void PageColumn::hold_view_for_new_images() {
    if (page_loader_) page_loader_->hold_view();
}

void PageColumn::size_canvas(ClickableLabel* canvas, int page_index) {
    const QSize size = image_rect(shown_size_of(page_index), view()).size;
    canvas->setFixedSize(size);
    if (refused(size)) canvas->setText(page_too_large_text);
}

void PageColumn::clear_column() {
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (auto* canvas = qobject_cast<QLabel*>(item->widget())) {
            // Its image goes now; the widget itself once control is back in the event loop.
            canvas->clear();
            canvas->hide();
        }
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    unbuilt_space_ = nullptr;
    canvases_.clear();
    page_list_->clear();
}

void PageColumn::build_page_column() {
    clear_column();
    const int count = doc_->page_count();
    QStringList entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) entries << QString("Pagina %1").arg(i + 1);
    page_list_->addItems(entries);
    column_document_ = doc_;
    sized_pages_ = doc_->page_sizes_known();
    // The canvases themselves come as the view reaches them (see PageLoader::update_now), the
    // rest in idle slices: a widget per page would hold up the first page of a long document.
    canvases_.reserve(std::size_t(count));
    size_unbuilt_space();
    lay_out_page_column(*this);
}

void PageColumn::add_canvases(int end, qint64 limit_ns) {
    if (!doc_ || column_document_ != doc_) return;
    end = std::min(end, doc_->page_count());
    if (end <= built_canvases()) return;
    QElapsedTimer clock;
    clock.start();
    const std::vector<bool> with_points =
        dots_.pages_with_dots ? dots_.pages_with_dots(end) : std::vector<bool>();
    for (int i = built_canvases(); i < end && (limit_ns < 0 || clock.nsecsElapsed() < limit_ns); ++i) {
        // The canvas takes its image's exact size now; the image itself comes when it is in view.
        auto* canvas = new ClickableLabel(container_, i);
        connect(canvas, &ClickableLabel::pressed, this, &PageColumn::page_pressed);
        connect(canvas, &ClickableLabel::dot_dropped, this,
                [this, canvas](std::size_t dot, QPoint pos, int page) {
                    // A copy: the dots are placed anew while the drop is handled.
                    if (dot >= canvas->comments_on_page.size()) return;
                    const QString id = canvas->comments_on_page[dot].id;
                    emit dot_dropped(id, pos, page);
                });
        size_canvas(canvas, i);
        // Hidden until it comes near the view, keeping its place in the column meanwhile: Qt's
        // painting looks at every shown canvas after the one it paints.
        QSizePolicy policy = canvas->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        canvas->setSizePolicy(policy);
        canvas->hide();
        layout_->insertWidget(i, canvas);
        canvases_.push_back(canvas);
        if (std::size_t(i) < with_points.size() && with_points[std::size_t(i)]) place_dots(i);
    }
    size_unbuilt_space();
    if (!search_->hits().empty()) place_highlights();
    lay_out_page_column(*this);
}

void PageColumn::size_unbuilt_space() {
    const int count = doc_ && column_document_ == doc_ ? doc_->page_count() : 0;
    if (built_canvases() >= count) {
        if (unbuilt_space_) {
            layout_->removeItem(unbuilt_space_);
            delete unbuilt_space_;
            unbuilt_space_ = nullptr;
        }
        return;
    }
    // As wide as the widest page to come, and as high as those pages with the gaps above them. Until
    // the zoom is brought within the column's limit for sizes read since, the sum can pass what an
    // int holds: it is made in 64 bits and the space stops at what a widget can be.
    const int gap = std::max(layout_->spacing(), 0);
    int width = 0;
    qint64 sum = 0;
    for (int i = built_canvases(); i < count; ++i) {
        const QSize size = image_rect(shown_size_of(i), view()).size;
        width = std::max(width, size.width());
        sum += size.height() + gap;
    }
    const int height = int(std::min<qint64>(sum, QWIDGETSIZE_MAX));
    if (!unbuilt_space_) {
        unbuilt_space_ = new QSpacerItem(width, height, QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout_->addItem(unbuilt_space_);
    } else {
        unbuilt_space_->changeSize(width, height, QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout_->invalidate();
    }
}

ClickableLabel* PageColumn::canvas_at(int index) {
    if (index < 0 || !doc_ || column_document_ != doc_ || index >= doc_->page_count()) return nullptr;
    if (std::size_t(index) >= canvases_.size()) add_canvases(index + 1);
    return canvases_[std::size_t(index)];
}

void PageColumn::build_column_down_to(int y) {
    if (!doc_ || column_document_ != doc_ || built_canvases() >= doc_->page_count()) return;
    const int gap = std::max(layout_->spacing(), 0);
    qint64 bottom = layout_->contentsMargins().top();
    for (const ClickableLabel* canvas : canvases_) bottom += canvas->minimumHeight() + gap;
    int end = built_canvases();
    for (; end < doc_->page_count() && bottom <= y; ++end)
        bottom += image_rect(shown_size_of(end), view()).size.height() + gap;
    add_canvases(end);
}

bool PageColumn::build_column_slice(qint64 limit_ns) {
    if (!doc_ || column_document_ != doc_) return false;
    add_canvases(doc_->page_count(), limit_ns);
    return built_canvases() < doc_->page_count();
}

PageSize PageColumn::shown_size_of(int page_index) const {
    return page_size_from(doc_->known_page_size(page_index));
}

PageSize PageColumn::real_size_of(int page_index) {
    const PageSize size = page_size_from(doc_->page_size(page_index));
    sync_page_sizes();
    return size;
}

bool PageColumn::page_can_be_drawn(ClickableLabel* label, int page_index) {
    // The page's real size first, and the column resized for it, so that the image fits its canvas.
    real_size_of(page_index);
    if (!refused(image_rect(shown_size_of(page_index), view()).size)) return true;
    size_canvas(label, page_index);
    return false;
}

void PageColumn::put_page_image(ClickableLabel* label, QImage image) {
    // The image is already in the screen's format: the pixmap takes it over without a copy.
    const QSize size = image.size();
    label->setPixmap(QPixmap::fromImage(std::move(image), Qt::NoFormatConversion));
    label->setFixedSize(size);
}

void PageColumn::sync_page_sizes() {
    const int known = doc_ ? doc_->page_sizes_known() : 0;
    if (column_document_ != doc_ || known <= sized_pages_) return;
    // The zoom limit was reckoned with the first page's size for the pages not read then. Where their
    // real sizes would make the column taller or wider than a widget can be, the zoom comes down to
    // the limit and the view is rebuilt at it, the status bar saying why, as for a step past it.
    if (zoom_ > largest_zoom_for(*this)) {
        sized_pages_ = known;
        refresh_view();
        return;
    }
    // The page at the view's centre keeps its place: canvases before it push it down by as much as
    // they grow, and the view follows.
    const int centre_page = view_anchor(*this).page_index;
    qint64 shift = 0;
    bool resized = false;
    for (int i = sized_pages_; i < std::min(known, built_canvases()); ++i) {
        ClickableLabel* canvas = canvases_[std::size_t(i)];
        const QSize size = image_rect(shown_size_of(i), view()).size;
        if (canvas->minimumSize() == size) continue;
        if (i < centre_page) shift += size.height() - canvas->minimumHeight();
        canvas->clear();
        size_canvas(canvas, i);
        place_dots(i);
        resized = true;
    }
    sized_pages_ = known;
    // Pages without canvases yet take their real sizes when they get them; their place meanwhile
    // follows, below the view's content.
    if (built_canvases() < known) size_unbuilt_space();
    if (!resized) {
        if (built_canvases() < known) lay_out_page_column(*this);
        return;
    }
    lay_out_page_column(*this);
    QScrollBar* bar = scroll_area_->verticalScrollBar();
    bar->setValue(int(std::clamp<qint64>(bar->value() + shift, bar->minimum(), bar->maximum())));
    place_highlights();
    page_loader_->schedule();
}

void PageColumn::jump_to_page(int index) {
    ClickableLabel* canvas = canvas_at(index);
    if (!canvas) return;
    // The row the user picked stays the current one, whichever page the scroll leaves most in view.
    const QScopedValueRollback<bool> jumping(jumping_to_page_, true);
    scroll_area_->ensureWidgetVisible(canvas);
}

void PageColumn::follow_scrolling_in_page_list() {
    if (jumping_to_page_) return;
    const int page = page_mostly_in_view(*this);
    if (page < 0 || page == page_list_->currentRow()) return;
    if (doc_) remember_page(doc_->path(), page);
    // Only the row moves: a jump now would fight the user's scrolling.
    const QSignalBlocker blocker(page_list_);
    page_list_->setCurrentRow(page);
    page_list_->scrollToItem(page_list_->item(page));
}

void PageColumn::show_page(int index) {
    if (!doc_) return;
    const ClickableLabel* canvas = canvas_at(std::clamp(index, 0, doc_->page_count() - 1));
    if (!canvas) return;
    scroll_area_->verticalScrollBar()->setValue(canvas->y() - layout_->spacing());
}

void PageColumn::offer_first_image(int page_index, QImage image) {
    if (page_loader_) page_loader_->offer(page_index, std::move(image));
}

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

void PageColumn::place_dots(int page_index) {
    if (!doc_ || page_index < 0 || page_index >= built_canvases()) return;
    ClickableLabel* canvas = canvases_[std::size_t(page_index)];
    std::vector<Dot> dots;
    if (dots_.dots_of_page) {
        // Dots follow the canvas, and are placed again when the page's real size comes.
        const PageSize size = shown_size_of(page_index);
        for (const PageDot& dot : dots_.dots_of_page(page_index)) {
            const PagePoint p{dot.norm_x * size.width, dot.norm_y * size.height};
            dots.push_back({dot_position(p, size, view()), dot.id, dot.id});
        }
    }
    canvas->comments_on_page = std::move(dots);
    canvas->update();
}

void PageColumn::place_all_dots() {
    // Only pages with points, or with dots from before, have anything to place: a long document
    // under review has points on few of its pages. Canvases built later take their dots when they
    // are built.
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
    const std::vector<TextHit>& hits = search_->hits();
    for (std::size_t i = 0; i < hits.size();) {
        const int page = hits[i].page_index;
        std::vector<Highlight> boxes;
        for (; i < hits.size() && hits[i].page_index == page; ++i) {
            const PageSize size = page_size_from(doc_->page_size(page));
            for (const QRectF& box : hits[i].boxes)
                boxes.push_back({canvas_box(box, size, view()), int(i) == search_->current()});
        }
        if (page < built_canvases()) {
            canvases_[std::size_t(page)]->set_highlights(std::move(boxes));
            highlighted_pages_.push_back(page);
        }
    }
}

void PageColumn::go_to_current_hit() {
    // Finding read the page's size: its canvas takes it before the view moves there.
    sync_page_sizes();
    place_highlights();
    const int current = search_->current();
    if (current < 0 || !doc_) return;
    const TextHit& hit = search_->hits()[std::size_t(current)];
    ClickableLabel* canvas = canvas_at(hit.page_index);
    if (!canvas || hit.boxes.empty()) return;
    const QRect box = canvas_box(hit.boxes.front(), page_size_from(doc_->page_size(hit.page_index)), view());
    lay_out_page_column(*this);
    const QPoint centre = canvas->pos() + box.center();
    // A hit is brought well inside the view, not left at its edge where the eye does not look.
    const int y_margin = std::max(hit_margin, scroll_area_->viewport()->height() / 3);
    scroll_area_->ensureVisible(centre.x(), centre.y(), hit_margin + box.width() / 2,
                                y_margin + box.height() / 2);
}

}  // namespace tallimar
