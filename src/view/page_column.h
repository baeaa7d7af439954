#pragma once

// The page column: the open document's pages one above the other in a scroll area, with the list
// of pages beside them. It knows the document it shows and how (zoom, rotation, where the reader
// is), draws pages as they come into view and puts the dots and the find hits on them. It knows no
// window and no review: the points come from a dot source it is given, and clicks and drags on its
// pages go out as signals.

#include <QImage>
#include <QListWidget>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "view/dot_mark.h"
#include "view/geometry.h"
#include "view/page_stack_layout.h"

class QSpacerItem;
class QVBoxLayout;
class QWidget;

namespace tallimar {

namespace pdf {
class Document;
}
class ClickableLabel;
class PageLoader;
class TextSearch;

// A point's place on its page, as a share of the page's width and height.
struct PageDot {
    QString id;
    double norm_x = 0;
    double norm_y = 0;
    DotMark mark = DotMark::Open;
};

// Where the dots come from: the points of a page, and which of the first `end` pages have any.
struct DotSource {
    std::function<std::vector<PageDot>(int page_index)> dots_of_page;
    std::function<std::vector<bool>(int end)> pages_with_dots;
};

class PageColumn : public QObject {
    Q_OBJECT

public:
    explicit PageColumn(QObject* parent = nullptr);
    ~PageColumn() override;

    // The widgets the window lays out; owned by the column until they are put in a layout.
    QListWidget* page_list() const { return page_list_; }
    QScrollArea* scroll_area() const { return scroll_area_; }
    QWidget* page_container() const { return container_; }
    QVBoxLayout* page_layout() const { return layout_; }
    // The same layout, which knows where each canvas stands without reading it.
    PageStackLayout* stack_layout() const { return layout_; }
    // The search of the open document; its hits are drawn on the canvases.
    TextSearch& search() const { return *search_; }

    void set_dot_source(DotSource source) { dots_ = std::move(source); }

    // Shows doc (not owned; it must outlive the column's use of it, see let_go_of_document) from its
    // top, with its canvases built as the view reaches them.
    void show_document(pdf::Document* doc);
    // Before the shown document is freed: the drawing and the search stop reading it, and the
    // column shows nothing.
    void let_go_of_document();
    pdf::Document* document() const { return doc_; }

    double zoom_level() const { return zoom_; }
    int rotation() const { return rotation_; }
    ViewTransform view() const { return {zoom_, rotation_}; }
    static constexpr double start_zoom = 1.0;
    // A new zoom and turn, applied as a zoom step is (the view keeps its centre); without a document
    // only remembered.
    void set_view(double zoom, int rotation);

    // The view commands.
    void zoom_in();
    void zoom_out();
    // Back to a zoom of 1.0.
    void zoom_reset();
    void fit_to_width();
    void rotate_all();
    // The view rebuilt at the zoom and turn it has.
    void refresh_view();
    // A turn of the wheel with Ctrl: one step up or down, whatever its size.
    void wheel_zoom(int angle_delta);

    // Sizes the canvases for the view's zoom and turn, building the column anew for another
    // document; their images come as they come into view. `first_page`, when the column is only
    // resized, is asked for before the canvases are (see PageLoader::ask_first).
    void render_all_pages(int first_page = -1);
    // After a zoom or turn: the view stays as it is on the screen until the page in view has its
    // new image, so that the change is painted once (see PageLoader::hold_view).
    void hold_view_for_new_images();
    // Whether the page can be drawn at the view's zoom and turn, after its canvas has taken the
    // page's real size; false, with the canvas saying why, for a page too large to show.
    bool page_can_be_drawn(ClickableLabel* label, int page_index);
    // A drawn page image into its canvas.
    void put_page_image(ClickableLabel* label, QImage image);
    // Canvases whose pages' real sizes the document has read since take their real sizes (until
    // then they have the first page's); what the view shows stays where it is.
    void sync_page_sizes();
    // The page's real size, read now if it was not, with the canvases resized to match.
    PageSize real_size_of(int page_index);
    // The size the page's canvas shows now: the first page's until the page's own is read.
    PageSize shown_size_of(int page_index) const;

    void jump_to_page(int index);
    // The page's top at the top of the view; an index beyond the pages takes the nearest page.
    void show_page(int index);
    // The page list's current row follows the page mostly in view, which is remembered as where the
    // document's review was left.
    void follow_scrolling_in_page_list();
    // The page's image at the view's zoom and turn, drawn already (while the window was built): shown
    // when the page's turn comes, in place of drawing it.
    void offer_first_image(int page_index, QImage image);
    // The id of the dot within reach of pos on the page, empty when there is none.
    QString dot_at(int page_index, QPoint pos);
    // Brings the point's dot into view and makes it stand out.
    void show_dot(int page_index, const QString& id);

    // The page's dots placed again from the dot source, and every page's.
    void place_dots(int page_index);
    void place_all_dots();
    // The search's hits drawn on every canvas at the current zoom and rotation; the current hit
    // brought into view.
    void place_highlights();
    void go_to_current_hit();
    // Text that changed since the document's previous revision, by page, in displayed page units:
    // drawn under the find hits in a colour of its own, until other marks (or none) are set.
    void set_change_marks(std::map<int, std::vector<QRectF>> marks);
    // Brings a place of the page into view, as a find hit is.
    void show_place(int page_index, const QRectF& box);

    // The page canvas at position i of the column, built now (with those above it) if the column
    // has not reached it yet; null outside the document.
    ClickableLabel* canvas_at(int index);
    // Canvases are built from the top of the column: pages 0 .. built_canvases() - 1 of the shown
    // document have theirs (none while the column still shows another document).
    int built_canvases() const { return column_document_ == doc_ ? int(canvases_.size()) : 0; }
    // Builds the canvases down to column height y, so that the pages there can be shown.
    void build_column_down_to(int y);
    // The page list has its entries up to page end (at most): those past the first come in steps.
    void list_pages_up_to(int end);
    // Builds the rest of the page list and canvases for the rest of the column for at most
    // limit_ns; false once both are complete.
    bool build_column_slice(qint64 limit_ns);

signals:
    // A left press on a page, in its canvas's pixels.
    void page_pressed(QPoint pos, int page_index);
    // A dot dragged and let go at pos on its page.
    void dot_dropped(const QString& id, QPoint pos, int page_index);
    // A short note for the status bar, such as a zoom limit reached.
    void message(const QString& text, int timeout_ms);

private:
    template <typename F>
    void change_view(F&& change);
    void build_page_column();
    // Canvases for pages up to end (at most), each with its dots and the search's highlights;
    // stops early once limit_ns have passed, when that is not negative.
    void add_canvases(int end, qint64 limit_ns = -1);
    void size_unbuilt_space();
    // Sets a canvas to its page's size at the view, with the placeholder text of a page too large.
    void size_canvas(ClickableLabel* canvas, int page_index);
    void clear_column();
    // Whether the page had points when the column asked, or was told of a change since.
    bool page_has_dots(int page_index);

    QPointer<QListWidget> page_list_;
    QPointer<QScrollArea> scroll_area_;
    QWidget* container_ = nullptr;
    PageStackLayout* layout_ = nullptr;
    TextSearch* search_ = nullptr;
    DotSource dots_;

    pdf::Document* doc_ = nullptr;
    double zoom_ = start_zoom;
    int rotation_ = 0;
    // Renders canvases as they come into view; created with the first canvases.
    PageLoader* page_loader_ = nullptr;
    bool jumping_to_page_ = false;
    // The document whose pages the canvases and the page list show: built once per document, then
    // only resized.
    const pdf::Document* column_document_ = nullptr;
    // The canvases in page order, as the layout holds them: found without the layout's lookup, which
    // a zoom step makes thousands of times. Only the pages near the view get theirs when a document
    // opens, the rest in idle slices after; until then `unbuilt_space_` holds their place at the
    // column's end, so that the column has its full size from the start.
    std::vector<ClickableLabel*> canvases_;
    QSpacerItem* unbuilt_space_ = nullptr;
    // Canvases 0 .. sized_pages_ - 1 have their pages' real sizes.
    int sized_pages_ = 0;
    // Canvases that show highlights, so that a new search clears only those.
    std::vector<int> highlighted_pages_;
    std::map<int, std::vector<QRectF>> change_marks_;
    std::vector<bool> with_dots_;
    bool with_dots_known_ = false;
};

}  // namespace tallimar
