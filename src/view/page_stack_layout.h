#pragma once

#include <QRect>
#include <QSize>
#include <QVBoxLayout>
#include <vector>

namespace tallimar {

// The page column's layout: its items (canvases of a fixed size, and the space held for canvases
// not built yet) one under the other, a spacing apart, each centred across. A box layout weighs
// every item's size hints and policies at every pass, which for a column of 300,000 canvases held
// the window for longer than a frame each time one more slice of canvases was added. This one keeps
// its own list of the items' sizes and places, told of each change by insert_canvas and
// item_resized, so that a pass reads no widget and moves only the items from the first one that
// changed; a column given more height than it needs (a short document in a tall window) is laid
// out as the box layout does. Items put in or taken out another way are seen by their number, and
// the whole list is read again then.
class PageStackLayout : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;

    // Changes made while a batch is open (canvases put in, resized, the space item resized) settle
    // once, when the last batch closes.
    class Batch {
    public:
        explicit Batch(PageStackLayout* layout) : layout_(layout) { layout_->open_batch(); }
        ~Batch() { layout_->close_batch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        PageStackLayout* layout_;
    };
    void open_batch() { ++batches_; }
    void close_batch() {
        if (--batches_ == 0 && dirty_) settle();
    }

    // A canvas put in at index, with the size it has now.
    void insert_canvas(int index, QWidget* canvas);
    // The item at index (a canvas, or a space item) has a new fixed size: it is read now, and the
    // items from it down are placed again at the next pass.
    void item_resized(int index);
    // Where the item at index stands in the column after the next pass, from the column's top (its
    // margin included): found without reading any widget.
    int top_of(int index) const;
    int bottom_of(int index) const;  // exclusive
    // The first item whose bottom lies below column height y, or the last item when none does;
    // -1 for an empty layout.
    int item_at(int y) const;

    QSize minimumSize() const override;
    QSize sizeHint() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    void invalidate() override;
    void addItem(QLayoutItem* item) override;
    QLayoutItem* takeAt(int index) override;
    void setGeometry(const QRect& rect) override;

private:
    struct Slot {
        QSize size;
        bool canvas = false;  // a widget: the spacing stands between two of them
    };
    static Slot slot_of(QLayoutItem* item);
    // The column's size with its margins.
    QSize content_size() const;
    // The list read again when items came or went without it; the tops reckoned down to index.
    void sync_count() const;
    void sync_tops(int index) const;
    void changed_from(int index) const;
    // After a change: a column that keeps its size has the items that moved placed now, without
    // the box layout's pass over every item; any other change goes the box layout's way.
    void settle();
    // Places the items from placed_valid_ on, and those in moved_, inside rect.
    void place(const QRect& rect);

    // The items' sizes, in the layout's order, while synced_.
    mutable std::vector<Slot> slots_;
    mutable bool synced_ = false;
    // Tops of the items, from the column's top margin, valid below tops_valid_.
    mutable std::vector<qint64> tops_;
    mutable int tops_valid_ = 0;
    // Items from here on are placed again at the next pass.
    mutable int placed_valid_ = 0;
    mutable int gap_ = 0;
    mutable int width_ = 0;
    mutable bool width_known_ = false;
    // Items whose size changed but not their height: only they move.
    std::vector<int> moved_;
    // The inside of the last pass that placed the items itself, the whole rectangle and the
    // column's size then; invalid after a pass of the box layout.
    QRect placed_rect_;
    QRect last_rect_;
    QSize settled_size_;
    // A change settled without the box layout: its own record of the items is out of date.
    bool box_stale_ = false;
    int batches_ = 0;
    bool dirty_ = false;
};

}  // namespace tallimar
