#include "view/page_stack_layout.h"

#include <QWidget>
#include <algorithm>

namespace tallimar {

namespace {

// An item's fixed size: a canvas's own, or the space item's.
QSize fixed_size(QLayoutItem* item) {
    if (QWidget* widget = item->widget()) return widget->minimumSize();
    return item->minimumSize();
}

}  // namespace

QSize PageStackLayout::content_size() const {
    if (size_known_) return size_;
    const QMargins margins = contentsMargins();
    const int gap = std::max(spacing(), 0);
    qint64 height = 0;
    int width = 0;
    const int items = count();
    bool after_canvas = false;
    for (int i = 0; i < items; ++i) {
        QLayoutItem* item = itemAt(i);
        const QSize size = fixed_size(item);
        const bool canvas = item->widget() != nullptr;
        width = std::max(width, size.width());
        height += size.height() + (after_canvas && canvas ? gap : 0);
        after_canvas = canvas;
    }
    size_ = QSize(width + margins.left() + margins.right(),
                  int(std::min<qint64>(height + margins.top() + margins.bottom(), QWIDGETSIZE_MAX)));
    size_known_ = true;
    return size_;
}

QSize PageStackLayout::minimumSize() const { return content_size(); }

QSize PageStackLayout::sizeHint() const { return content_size(); }

// The column takes what the scroll area gives it; spare room is handled in setGeometry.
QSize PageStackLayout::maximumSize() const { return QSize(QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX); }

Qt::Orientations PageStackLayout::expandingDirections() const { return {}; }

bool PageStackLayout::hasHeightForWidth() const { return false; }

void PageStackLayout::invalidate() {
    size_known_ = false;
    QVBoxLayout::invalidate();
}

void PageStackLayout::setGeometry(const QRect& rect) {
    const QSize needed = content_size();
    // Spare height is spread between the items by the box layout; a long column never has any.
    if (rect.height() != needed.height() || count() == 0) {
        QVBoxLayout::setGeometry(rect);
        return;
    }
    QLayout::setGeometry(rect);
    const QRect inside = rect.marginsRemoved(contentsMargins());
    const int gap = std::max(spacing(), 0);
    int top = inside.top();
    const int items = count();
    bool after_canvas = false;
    for (int i = 0; i < items; ++i) {
        QLayoutItem* item = itemAt(i);
        const QSize size = fixed_size(item);
        // As in a box layout, the spacing stands between canvases only, not beside a space item.
        const bool canvas = item->widget() != nullptr;
        if (after_canvas && canvas) top += gap;
        after_canvas = canvas;
        const QRect place(inside.left() + (inside.width() - size.width()) / 2, top, size.width(),
                          size.height());
        if (QWidget* widget = item->widget()) {
            if (widget->geometry() != place) widget->setGeometry(place);
        } else {
            item->setGeometry(QRect(inside.left(), top, inside.width(), size.height()));
        }
        top += size.height();
    }
}

}  // namespace tallimar
