#pragma once

#include <QRect>
#include <QSize>
#include <QVBoxLayout>

namespace tallimar {

// The page column's layout: its items (canvases of a fixed size, and the space held for canvases
// not built yet) one under the other, a spacing apart, each centred across. A box layout weighs
// every item's size hints and policies at every pass, which for a column of 300,000 canvases held
// the window for longer than a frame each time one more slice of canvases was added. This one reads
// each item's fixed size once a pass and moves only the items whose place changed; a column given
// more height than it needs (a short document in a tall window) is laid out as the box layout does.
class PageStackLayout : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;

    QSize minimumSize() const override;
    QSize sizeHint() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    void invalidate() override;
    void setGeometry(const QRect& rect) override;

private:
    // The column's size with its margins, from every item's size; cached until invalidated.
    QSize content_size() const;

    mutable QSize size_;
    mutable bool size_known_ = false;
};

}  // namespace tallimar
