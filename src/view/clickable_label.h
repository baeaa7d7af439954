#pragma once

#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <optional>
#include <vector>

#include "view/dot_mark.h"

namespace tallimar {

// A review point's mark on a page canvas; pos is the dot's centre in canvas pixels.
struct Dot {
    QPoint pos;
    QString number;
    QString id;
    DotMark mark = DotMark::Open;
};

// A box of found text on a page canvas, in canvas pixels; current for the hit the user is at. A
// change marks text that differs from the document's previous revision, in a colour of its own.
struct Highlight {
    QRect box;
    bool current = false;
    bool change = false;
    bool operator==(const Highlight&) const = default;
};

// One page of the open document: shows the page image, paints the dots and reports left presses.
class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    ClickableLabel(QWidget* parent, int page_index);

    const int page_index;
    std::vector<Dot> comments_on_page;
    // Found text on this page, drawn translucent under the dots; the current hit stands out.
    void set_highlights(std::vector<Highlight> highlights);
    const std::vector<Highlight>& highlights() const { return highlights_; }

    // Makes the dot of this point stand out for a moment, so that the eye finds it.
    void flash_dot(const QString& id);

    // The first dot in the list within reach of pos (Manhattan distance below 20 canvas pixels, at
    // any zoom), or the list's size when none is.
    std::size_t dot_at(QPoint pos) const;

    // A canvas always has the fixed size of its page's image: the column's layout asks for it
    // thousands of times, and a label would work it out from its text and image each time.
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSizeHint() const override { return minimumSize(); }

signals:
    // A left press at pos, in canvas pixels. On a dot it is reported when the button is let go
    // without a drag.
    void pressed(QPoint pos, int page_index);
    // A dot was dragged and let go at pos.
    void dot_dropped(std::size_t dot_index, QPoint pos, int page_index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A press on a dot, until the button is let go.
    struct Grab {
        std::size_t dot_index = 0;
        QPoint press;
        QPoint dot_start;
        bool dragging = false;
    };
    std::optional<Grab> grab_;
    std::vector<Highlight> highlights_;
    QString flashing_id_;
    QTimer* flash_timer_ = nullptr;
};

}  // namespace tallimar
