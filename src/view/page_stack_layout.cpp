#include "view/page_stack_layout.h"

#include <QWidget>
#include <algorithm>
#include <utility>

namespace tallimar {

PageStackLayout::Slot PageStackLayout::slot_of(QLayoutItem* item) {
    // A canvas has a fixed size of its own; the space item's is its minimum.
    if (QWidget* widget = item->widget()) return {widget->minimumSize(), true};
    return {item->minimumSize(), false};
}

void PageStackLayout::changed_from(int index) const {
    tops_valid_ = std::min(tops_valid_, index);
    placed_valid_ = std::min(placed_valid_, index);
}

void PageStackLayout::sync_count() const {
    const int items = count();
    if (synced_ && int(slots_.size()) == items) return;
    slots_.clear();
    slots_.reserve(std::size_t(items));
    for (int i = 0; i < items; ++i) slots_.push_back(slot_of(itemAt(i)));
    synced_ = true;
    width_known_ = false;
    changed_from(0);
}

void PageStackLayout::sync_tops(int index) const {
    sync_count();
    const int gap = std::max(spacing(), 0);
    if (gap != gap_) {
        gap_ = gap;
        changed_from(0);
    }
    index = std::min(index, int(slots_.size()) - 1);
    tops_.resize(slots_.size());
    for (int i = tops_valid_; i <= index; ++i) {
        if (i == 0) {
            tops_[0] = 0;
            continue;
        }
        const Slot& above = slots_[std::size_t(i - 1)];
        // As in a box layout, the spacing stands between canvases only, not beside a space item.
        const bool gap_above = above.canvas && slots_[std::size_t(i)].canvas;
        tops_[std::size_t(i)] = tops_[std::size_t(i - 1)] + above.size.height() + (gap_above ? gap : 0);
    }
    tops_valid_ = std::max(tops_valid_, index + 1);
}

void PageStackLayout::insert_canvas(int index, QWidget* canvas) {
    // The list is brought up to date before the box layout's insertion asks for a new pass, so that
    // the pass can see the column's size is the same.
    const int items = count();
    const int at = index < 0 || index > items ? items : index;
    if (synced_ && int(slots_.size()) == items) {
        const Slot slot{canvas->minimumSize(), true};
        slots_.insert(slots_.begin() + at, slot);
        if (width_known_) width_ = std::max(width_, slot.size.width());
        changed_from(at);
    } else {
        synced_ = false;
    }
    QVBoxLayout::insertWidget(at, canvas);
}

void PageStackLayout::addItem(QLayoutItem* item) {
    if (synced_ && int(slots_.size()) == count()) {
        const Slot slot = slot_of(item);
        slots_.push_back(slot);
        if (width_known_) width_ = std::max(width_, slot.size.width());
        changed_from(int(slots_.size()) - 1);
    } else {
        synced_ = false;
    }
    QVBoxLayout::addItem(item);
}

QLayoutItem* PageStackLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    // Taking the last item is the common case (the space item once the column is complete); any
    // other has the list read again when it is next needed, so emptying a column stays linear.
    if (synced_ && int(slots_.size()) == count() && index == int(slots_.size()) - 1) {
        slots_.pop_back();
        width_known_ = false;
        changed_from(index);
    } else {
        synced_ = false;
    }
    return QVBoxLayout::takeAt(index);
}

void PageStackLayout::item_resized(int index) {
    if (!synced_ || index < 0 || index >= int(slots_.size()) || int(slots_.size()) != count()) {
        synced_ = false;
        return;
    }
    Slot& slot = slots_[std::size_t(index)];
    const QSize before = slot.size;
    slot = slot_of(itemAt(index));
    if (slot.size == before) return;
    if (width_known_) {
        if (slot.size.width() >= width_)
            width_ = slot.size.width();
        else if (before.width() == width_)
            width_known_ = false;
    }
    if (slot.size.height() == before.height())
        moved_.push_back(index);
    else
        changed_from(index);
    invalidate();
}

void PageStackLayout::invalidate() {
    if (batches_ > 0) {
        dirty_ = true;
        return;
    }
    settle();
}

void PageStackLayout::settle() {
    dirty_ = false;
    const bool same_column =
        synced_ && int(slots_.size()) == count() && placed_rect_.isValid() && content_size() == settled_size_;
    if (same_column) {
        box_stale_ = true;
        place(last_rect_);
        return;
    }
    QVBoxLayout::invalidate();
}

int PageStackLayout::top_of(int index) const {
    sync_tops(index);
    if (index < 0 || index >= int(slots_.size())) return contentsMargins().top();
    return int(std::min<qint64>(contentsMargins().top() + tops_[std::size_t(index)], QWIDGETSIZE_MAX));
}

int PageStackLayout::bottom_of(int index) const {
    const int top = top_of(index);
    if (index < 0 || index >= int(slots_.size())) return top;
    return int(std::min<qint64>(qint64(top) + slots_[std::size_t(index)].size.height(), QWIDGETSIZE_MAX));
}

int PageStackLayout::item_at(int y) const {
    sync_tops(count() - 1);
    const int items = int(slots_.size());
    if (items == 0) return -1;
    const qint64 inside_y = qint64(y) - contentsMargins().top();
    // Items stand in order from the top: the first whose bottom passes y.
    int low = 0, high = items - 1;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (tops_[std::size_t(mid)] + slots_[std::size_t(mid)].size.height() <= inside_y)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

QSize PageStackLayout::content_size() const {
    sync_tops(count() - 1);
    if (!width_known_) {
        width_ = 0;
        for (const Slot& slot : slots_) width_ = std::max(width_, slot.size.width());
        width_known_ = true;
    }
    const qint64 height = slots_.empty() ? 0 : tops_.back() + slots_.back().size.height();
    const QMargins margins = contentsMargins();
    return QSize(width_ + margins.left() + margins.right(),
                 int(std::min<qint64>(height + margins.top() + margins.bottom(), QWIDGETSIZE_MAX)));
}

QSize PageStackLayout::minimumSize() const { return content_size(); }

QSize PageStackLayout::sizeHint() const { return content_size(); }

// The column takes what the scroll area gives it; spare room is handled in setGeometry.
QSize PageStackLayout::maximumSize() const { return QSize(QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX); }

Qt::Orientations PageStackLayout::expandingDirections() const { return {}; }

bool PageStackLayout::hasHeightForWidth() const { return false; }

void PageStackLayout::setGeometry(const QRect& rect) {
    const QSize needed = content_size();
    // Spare height is spread between the items by the box layout; a long column never has any.
    if (rect.height() != needed.height() || count() == 0) {
        if (box_stale_) {
            // Changes settled here since the box layout's last pass: it reads every item again.
            box_stale_ = false;
            QVBoxLayout::invalidate();
        }
        QVBoxLayout::setGeometry(rect);
        placed_rect_ = QRect();
        moved_.clear();
        return;
    }
    QLayout::setGeometry(rect);
    last_rect_ = rect;
    settled_size_ = needed;
    place(rect);
}

void PageStackLayout::place(const QRect& rect) {
    const QRect inside = rect.marginsRemoved(contentsMargins());
    if (inside != placed_rect_) {
        placed_rect_ = inside;
        placed_valid_ = 0;
    }
    sync_tops(count() - 1);
    const int items = int(slots_.size());
    const auto place_item = [&](int i) {
        const QSize size = slots_[std::size_t(i)].size;
        const int top = int(std::min<qint64>(inside.top() + tops_[std::size_t(i)], QWIDGETSIZE_MAX));
        QLayoutItem* item = itemAt(i);
        if (QWidget* widget = item->widget()) {
            const QRect place(inside.left() + (inside.width() - size.width()) / 2, top, size.width(),
                              size.height());
            if (widget->geometry() != place) widget->setGeometry(place);
        } else {
            item->setGeometry(QRect(inside.left(), top, inside.width(), size.height()));
        }
    };
    for (const int i : std::exchange(moved_, {}))
        if (i < placed_valid_ && i < items) place_item(i);
    for (int i = placed_valid_; i < items; ++i) place_item(i);
    placed_valid_ = items;
}

}  // namespace tallimar
