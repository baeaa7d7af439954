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
#include "view/page_stack_layout.h"
#include "view/text_search.h"
#include "view/view_position.h"

namespace tallimar {

namespace {

const QString page_too_large_text = "This page is too large to show at this zoom.";

// Entries of the page list made when a document opens; the rest come in the column's idle slices,
// a batch at a time, as a list of 300,000 entries would hold the window for tens of milliseconds.
constexpr int first_list_entries = 2000;
constexpr int list_entries_per_step = 2000;

bool refused(QSize image) { return qint64(image.width()) * image.height() > pdf::max_page_pixels; }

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
    layout_ = new PageStackLayout(container_);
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
    change_marks_.clear();
}

void PageColumn::render_all_pages(int first_page) {
    if (!page_loader_) page_loader_ = new PageLoader(this);
    const int count = doc_->page_count();
    if (column_document_ == doc_) {
        // The same document at another zoom or turn: the canvases take their new sizes, and their
        // images come again as they come into view. Only the few near the view are shown, so
        // resizing them all costs one layout of the column.
        const auto resize = [&](int i) {
            ClickableLabel* canvas = canvases_[std::size_t(i)];
            if (!canvas->pixmap().isNull() || !canvas->text().isEmpty()) canvas->clear();
            size_canvas(canvas, i);
        };
        page_loader_->reset(count);
        const PageStackLayout::Batch batch(layout_);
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
    layout_->item_resized(page_index);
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
    column_document_ = doc_;
    list_pages_up_to(std::min(count, first_list_entries));
    with_dots_known_ = false;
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
    // The column keeps its size: the new canvases take the place of the space held for them, and
    // the layout places them alone.
    layout_->open_batch();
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
        layout_->insert_canvas(i, canvas);
        canvases_.push_back(canvas);
        if (page_has_dots(i)) place_dots(i);
    }
    size_unbuilt_space();
    layout_->close_batch();
    if (!search_->hits().empty() || !change_marks_.empty()) place_highlights();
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
    // Pages whose sizes are not read yet all show the first page's: they are counted at once, so
    // that a slice of the column costs the same for 300,000 pages as for 300.
    const int built = built_canvases();
    const int read_end = std::clamp(doc_->page_sizes_known(), built, count);
    for (int i = built; i < read_end; ++i) {
        const QSize size = image_rect(shown_size_of(i), view()).size;
        width = std::max(width, size.width());
        sum += size.height() + gap;
    }
    if (read_end < count) {
        const QSize size = image_rect(shown_size_of(read_end), view()).size;
        width = std::max(width, size.width());
        sum += qint64(count - read_end) * (size.height() + gap);
    }
    const int height = int(std::min<qint64>(sum, QWIDGETSIZE_MAX));
    if (!unbuilt_space_) {
        unbuilt_space_ = new QSpacerItem(width, height, QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout_->addItem(unbuilt_space_);
    } else {
        unbuilt_space_->changeSize(width, height, QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The space item stands last, below every canvas.
        layout_->item_resized(layout_->count() - 1);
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
    int end = built_canvases();
    // The layout knows where the built canvases end without reading each of them.
    qint64 bottom = end > 0 ? qint64(layout_->bottom_of(end - 1)) + gap : layout_->contentsMargins().top();
    for (; end < doc_->page_count() && bottom <= y; ++end)
        bottom += image_rect(shown_size_of(end), view()).size.height() + gap;
    add_canvases(end);
}

void PageColumn::list_pages_up_to(int end) {
    if (!doc_ || column_document_ != doc_) return;
    end = std::min(end, doc_->page_count());
    const int listed = page_list_->count();
    if (end <= listed) return;
    QStringList entries;
    entries.reserve(end - listed);
    for (int i = listed; i < end; ++i) entries << QString("Pagina %1").arg(i + 1);
    // Entries added at the end leave the current row as it is.
    const QSignalBlocker blocker(page_list_);
    page_list_->addItems(entries);
}

bool PageColumn::build_column_slice(qint64 limit_ns) {
    if (!doc_ || column_document_ != doc_) return false;
    const int count = doc_->page_count();
    QElapsedTimer clock;
    clock.start();
    while (page_list_->count() < count && clock.nsecsElapsed() < limit_ns)
        list_pages_up_to(page_list_->count() + list_entries_per_step);
    const qint64 left = limit_ns - clock.nsecsElapsed();
    if (left > 0) add_canvases(count, left);
    return page_list_->count() < count || built_canvases() < count;
}

bool PageColumn::page_has_dots(int page_index) {
    if (!dots_.pages_with_dots) return false;
    // Asked once for the whole document: the store's pages are many for a long document, and a
    // slice of the column takes only a few hundred of them.
    if (!with_dots_known_) {
        with_dots_ = dots_.pages_with_dots(doc_ ? doc_->page_count() : 0);
        with_dots_known_ = true;
    }
    return std::size_t(page_index) < with_dots_.size() && with_dots_[std::size_t(page_index)];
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
    layout_->item_resized(label->page_index);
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
    layout_->open_batch();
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
    layout_->close_batch();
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
    list_pages_up_to(page + 1);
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

}  // namespace tallimar
