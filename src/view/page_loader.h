#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <set>
#include <unordered_map>
#include <vector>

#include "view/render_worker.h"

namespace tallimar {

class ClickableLabel;
class PageColumn;
namespace pdf {
class Document;
}

// Renders page canvases when they come into view or next to it and drops images far from it, so
// that opening, zooming and turning cost the same for 3 pages as for 1,000. Watches the page
// column's scrolling and size; every pass runs from the event loop. Pages are recorded and drawn on
// a thread of their own (RenderWorker), within a time budget, so the window never waits for them; a
// page over its budget gets a placeholder that offers to draw it anyway. Once the view has its
// images, reads the other pages' sizes in short slices while the window is idle.
class PageLoader : public QObject {
    Q_OBJECT

public:
    explicit PageLoader(PageColumn* column);

    // The canvases were rebuilt: forget what was known about the old ones and plan a pass.
    void reset(int page_count);
    // The open document is about to go: its drawing thread is stopped and let go, with the answers
    // it still had on their way, before the document is freed, and nothing asked of it is waited for
    // any more. The next reset starts a worker for the document then open.
    void forget_document();
    void schedule();
    // One pass now: render the canvases in and near the view, drop far ones.
    void update_now();
    // The page's image at the view's zoom and turn, drawn already: shown when the page's turn comes,
    // in place of drawing it. Let go by the next reset.
    void offer(int page, QImage image);
    // After a zoom or turn: asks for the page in view at once, and keeps the view as it is on the
    // screen until that page's new image is there, for at most hold_limit_ms. The change is then
    // painted once, with the page, instead of blank first. Keys and clicks wait at most
    // wait_limit_ms; after that they go on while the view is held.
    void hold_view();
    static int hold_limit_ms;
    // How long a zoom or turn waits, on the window's thread, for the page at the view's centre:
    // a frame. Drawn by then, the change is painted at once, without a pass of the event loop and
    // a paint of the rest of the window in between; otherwise it comes as above.
    static constexpr int wait_limit_ms = 16;
    // During a zoom or turn, once the loader is reset and the page's canvas has its new size: asks
    // for the page at the view's centre at once, so that it is drawn while the rest of the change
    // is made.
    void ask_first(int page);

    // How long drawing one page may take before it is given up for a placeholder. Real pages take a
    // fraction of it; pages built to hold a viewer would take minutes.
    static std::chrono::milliseconds draw_budget;
    // The placeholder of a page over its budget, and its button.
    static const QString too_slow_text;
    static const QString too_large_text;
    static const QString draw_anyway_text;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Idle work once the pages near the view are asked for: the canvases still missing from the
    // page column first, then the pages' real sizes, a slice per turn of the event loop.
    void idle_slice();
    // Asks the drawing thread for the page's image.
    void request(int page);
    // The pages of held_ that still have their canvases shown or an image, of the first `built`.
    std::vector<int> held_canvases(int built);
    void take_image(quint64 ticket, QImage image);
    void show_image(ClickableLabel* canvas, QImage image);
    void release_view();
    void take_failure(quint64 ticket, RenderWorker::Failure failure, const QString& message);
    // A worker of the document now open, made when the document changes.
    void follow_document();
    // Drawings under way of pages that have left the view are stopped.
    void stop_far_drawings(int view_top, int view_bottom);
    // The page is not tried again until the next rebuild; its canvas, when given, says it failed.
    void give_up(int page, ClickableLabel* canvas);
    // The placeholder of a page that took too long or too much memory, with its button.
    void show_given_up(ClickableLabel* canvas, const QString& text);
    void draw_anyway(int page);
    void drop_placeholder_buttons();

    // A drawing asked for: what the view was when it was asked, so that one arriving after a change
    // of document, zoom or turn is let go.
    struct Request {
        const pdf::Document* doc;
        int page;
        double zoom;
        int rotation;
    };

    PageColumn* const column_;
    // Of the document worker_document_; replaced with it.
    RenderWorker* worker_ = nullptr;
    const pdf::Document* worker_document_ = nullptr;
    // The offered image and its page (-1 for none).
    int offered_page_ = -1;
    QImage offered_image_;
    std::unordered_map<quint64, Request> requests_;
    quint64 next_ticket_ = 1;
    // Pages whose image has been asked for and has not come yet.
    std::vector<bool> pending_;
    // Canvases this loader showed or gave an image, until a pass finds them hidden and empty: with
    // those near the view, the only ones a pass has to look at.
    std::set<int> held_;
    QTimer timer_;
    QTimer idle_timer_;
    QTimer hold_timer_;
    bool holding_ = false;
    // The drawing asked for by ask_first, until hold_view has waited for it (0: none).
    quint64 first_ticket_ = 0;
    // Pages that failed to render or were refused; not tried again until the next rebuild.
    std::vector<bool> given_up_;
    // Pages the user asked to have drawn without a time budget, of this worker's document.
    std::vector<bool> unbudgeted_;
    std::vector<QPointer<QWidget>> placeholder_buttons_;
};

}  // namespace tallimar
