// Find in the document: the find bar's commands and the hits drawn on the page canvases.
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/main_window.h"
#include "pdf/document.h"
#include "view/clickable_label.h"
#include "view/find_bar.h"
#include "view/geometry.h"
#include "view/text_search.h"
#include "view/view_position.h"

namespace tallimar {

namespace {

// Room kept beside a hit brought into view, in pixels.
constexpr int hit_margin = 80;

QRect canvas_box(const QRectF& box, PageSize page, ViewTransform view) {
    const QPoint a = page_to_canvas({box.left(), box.top()}, page, view);
    const QPoint b = page_to_canvas({box.right(), box.bottom()}, page, view);
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

}  // namespace

void PDFViewer::show_find_bar() {
    find_bar->open();
    // Opened again with text already in it: its hits come back.
    if (doc && !find_bar->text().isEmpty() && text_search->needle() != find_bar->text())
        find_text(find_bar->text());
}

void PDFViewer::find_text(const QString& needle) {
    const int from = doc ? std::max(0, page_mostly_in_view(*this)) : 0;
    text_search->start(doc.get(), needle, from);
    place_highlights();
}

void PDFViewer::find_next() {
    if (!find_bar->isVisible()) {
        show_find_bar();
        if (text_search->hits().empty()) return;
    }
    text_search->step(+1);
}

void PDFViewer::find_previous() {
    if (!find_bar->isVisible()) {
        show_find_bar();
        if (text_search->hits().empty()) return;
    }
    text_search->step(-1);
}

void PDFViewer::close_find_bar() {
    text_search->cancel();
    place_highlights();
    find_bar->hide();
    scroll_area->setFocus();
}

void PDFViewer::place_highlights() {
    // Only built canvases: those built later take their highlights when they are built.
    for (const int page : highlighted_pages)
        if (page < built_canvases()) canvas_at(page)->set_highlights({});
    highlighted_pages.clear();
    if (!doc) return;
    const ViewTransform view{zoom_level, rotation};
    const std::vector<TextHit>& hits = text_search->hits();
    for (std::size_t i = 0; i < hits.size();) {
        const int page = hits[i].page_index;
        std::vector<Highlight> boxes;
        for (; i < hits.size() && hits[i].page_index == page; ++i) {
            const QSizeF size = doc->page_size(page);
            for (const QRectF& box : hits[i].boxes)
                boxes.push_back({canvas_box(box, {size.width(), size.height()}, view),
                                 int(i) == text_search->current()});
        }
        if (page < built_canvases()) {
            canvas_at(page)->set_highlights(std::move(boxes));
            highlighted_pages.push_back(page);
        }
    }
}

void PDFViewer::go_to_current_hit() {
    // Finding read the page's size: its canvas takes it before the view moves there.
    sync_page_sizes();
    place_highlights();
    const int current = text_search->current();
    if (current < 0 || !doc) return;
    const TextHit& hit = text_search->hits()[std::size_t(current)];
    ClickableLabel* canvas = canvas_at(hit.page_index);
    if (!canvas || hit.boxes.empty()) return;
    const QSizeF size = doc->page_size(hit.page_index);
    const QRect box = canvas_box(hit.boxes.front(), {size.width(), size.height()}, {zoom_level, rotation});
    lay_out_page_column(*this);
    const QPoint centre = canvas->pos() + box.center();
    // A hit is brought well inside the view, not left at its edge where the eye does not look.
    const int y_margin = std::max(hit_margin, scroll_area->viewport()->height() / 3);
    scroll_area->ensureVisible(centre.x(), centre.y(), hit_margin + box.width() / 2, y_margin + box.height() / 2);
}

void PDFViewer::show_find_status() {
    const TextSearch& search = *text_search;
    const int count = int(search.hits().size());
    QString status;
    if (count > 0)
        status = QStringLiteral("%1 of %2").arg(search.current() + 1).arg(count);
    else if (!search.running() && !search.needle().trimmed().isEmpty())
        status = "Not found";
    if (search.running()) {
        const QString progress =
            QStringLiteral("page %1 of %2").arg(search.pages_searched()).arg(search.page_count());
        status = status.isEmpty() ? "Searching " + progress : status + ", searching " + progress;
    }
    find_bar->set_status(status);
}

}  // namespace tallimar
