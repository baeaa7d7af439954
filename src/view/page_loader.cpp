#include "view/page_loader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "base/crash_hook.h"
#include "base/debug_log.h"
#include "pdf/document.h"
#include "pdf/page_recording.h"
#include "view/clickable_label.h"
#include "view/page_column.h"
#include "view/page_stack_layout.h"
#include "view/render_plan.h"

namespace tallimar {

namespace {

// Bytes per pixel of a screen pixmap.
constexpr qint64 pixmap_depth_bytes = 4;

const QString page_failed_text = "This page cannot be shown.";

// A drawing under way is stopped once its page is this many view heights from the view: further
// than the pages that are drawn ahead, so scrolling to and fro does not start it over and over.
constexpr int stop_reach_views = 2;

// A slice of idle work stays well inside one frame, so scrolling and typing never wait.
constexpr qint64 idle_slice_ns = 4'000'000;
constexpr int sizes_per_step = 8;

}  // namespace

int PageLoader::hold_limit_ms = 40;
std::chrono::milliseconds PageLoader::draw_budget{2500};
const QString PageLoader::too_slow_text = "This page takes too long to draw";
const QString PageLoader::too_large_text = "This page needs too much memory to draw";
const QString PageLoader::draw_anyway_text = "Draw anyway";

PageLoader::PageLoader(PageColumn* column) : QObject(column), column_(column) {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { update_now(); });
    hold_timer_.setSingleShot(true);
    connect(&hold_timer_, &QTimer::timeout, this, [this] { release_view(); });
    idle_timer_.setSingleShot(true);
    idle_timer_.setInterval(0);
    connect(&idle_timer_, &QTimer::timeout, this, [this] { run_guarded([this] { idle_slice(); }); });
    QScrollBar* bar = column_->scroll_area()->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &PageLoader::schedule);
    connect(bar, &QScrollBar::rangeChanged, this, &PageLoader::schedule);
    column_->scroll_area()->viewport()->installEventFilter(this);
    column_->page_container()->installEventFilter(this);
}

void PageLoader::follow_document() {
    const pdf::Document* doc = column_->document();
    if (worker_ && worker_document_ == doc) return;
    // The old document's worker stops its work; its answers go with it.
    delete worker_;
    worker_ = nullptr;
    worker_document_ = doc;
    unbudgeted_.clear();
    if (!doc) return;
    worker_ = new RenderWorker(doc->pdf_path(), this);
    // The page drawn while the document opened is drawn again from its recording at a new zoom.
    worker_->lend(doc->kept_recordings());
    unbudgeted_.assign(size_t(doc->page_count()), false);
    connect(worker_, &RenderWorker::drawn, this, [this](quint64 ticket, QImage image) {
        run_guarded([&] { take_image(ticket, std::move(image)); });
    });
    connect(worker_, &RenderWorker::failed, this,
            [this](quint64 ticket, RenderWorker::Failure failure, const QString& message) {
                run_guarded([&] { take_failure(ticket, failure, message); });
            });
}

void PageLoader::reset(int page_count) {
    follow_document();
    drop_placeholder_buttons();
    offered_page_ = -1;
    offered_image_ = QImage();
    given_up_.assign(size_t(page_count), false);
    // Images asked for at the old zoom or of the old document are no longer wanted.
    pending_.assign(size_t(page_count), false);
    requests_.clear();
    if (worker_) worker_->forget_before(next_ticket_);
    schedule();
}

void PageLoader::forget_document() {
    // Letting the worker go stops its work, waits a moment for its thread, and drops the answers
    // posted to it and not yet delivered.
    delete worker_;
    worker_ = nullptr;
    worker_document_ = nullptr;
    requests_.clear();
    std::fill(pending_.begin(), pending_.end(), false);
    first_ticket_ = 0;
    offered_page_ = -1;
    offered_image_ = QImage();
    timer_.stop();
    idle_timer_.stop();
    release_view();
}

void PageLoader::schedule() { timer_.start(); }

void PageLoader::offer(int page, QImage image) {
    offered_page_ = page;
    offered_image_ = std::move(image);
    schedule();
}

void PageLoader::hold_view() {
    if (!holding_) {
        holding_ = true;
        column_->scroll_area()->viewport()->setUpdatesEnabled(false);
        hold_timer_.start(hold_limit_ms);
    }
    update_now();
    const quint64 first = std::exchange(first_ticket_, 0);
    if (holding_ && first != 0 && requests_.count(first) != 0 && worker_)
        worker_->take_answers_up_to(first, wait_limit_ms);
}

void PageLoader::ask_first(int page) {
    if (page < 0 || size_t(page) >= pending_.size() || pending_[size_t(page)] || given_up_[size_t(page)])
        return;
    if (!column_->canvas_at(page)) return;
    request(page);
    if (pending_[size_t(page)]) first_ticket_ = next_ticket_ - 1;
}

void PageLoader::release_view() {
    if (!holding_) return;
    holding_ = false;
    hold_timer_.stop();
    QWidget* viewport = column_->scroll_area()->viewport();
    viewport->setUpdatesEnabled(true);
    viewport->repaint();
    // The neighbours of the view come next.
    schedule();
}

void PageLoader::idle_slice() {
    pdf::Document* doc = column_->document();
    if (!doc) return;
    if (column_->build_column_slice(idle_slice_ns)) {
        idle_timer_.start();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    int known = doc->page_sizes_known();
    while (known < doc->page_count() && slice.nsecsElapsed() < idle_slice_ns)
        known = doc->read_page_sizes(sizes_per_step);
    column_->sync_page_sizes();
    if (known < doc->page_count()) idle_timer_.start();
}

bool PageLoader::eventFilter(QObject* watched, QEvent* event) {
    // The scroll area would take Ctrl + wheel over the pages as a page-sized scroll, and only the
    // turns it cannot use would reach the main window: they all zoom instead.
    if (event->type() == QEvent::Wheel && watched == column_->scroll_area()->viewport() &&
        static_cast<QWheelEvent*>(event)->modifiers() == Qt::ControlModifier) {
        column_->wheel_zoom(static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
    }
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) schedule();
    return false;
}

void PageLoader::update_now() {
    if (!column_->document()) return;
    // Until the scroll area has grown the page column to hold the new canvases, the layout squeezes
    // them into the old size; the column's resize brings another pass.
    if (column_->page_container()->height() < column_->page_layout()->minimumSize().height()) return;
    const int view_top = -column_->page_container()->y();
    const int view_bottom = view_top + column_->scroll_area()->viewport()->height();
    // The view and the pages just below it, which are drawn next, have their canvases.
    column_->build_column_down_to(view_bottom + (view_bottom - view_top));
    const int count = column_->built_canvases();
    if (count > 1 && column_->canvas_at(1)->geometry().top() <= column_->canvas_at(0)->geometry().top())
        return;
    // Only canvases within the reach of the plan, and those shown or holding an image, can have
    // anything to do: the rest are hidden, empty and far from the view, whatever their number.
    const int reach = 3 * std::max(1, view_bottom - view_top) + 1;
    std::vector<int> near = held_canvases(count);
    if (count > 0) {
        const PageStackLayout* layout = column_->stack_layout();
        const int first = std::min(layout->item_at(view_top - reach), count - 1);
        for (int i = first; i < count && layout->top_of(i) <= view_bottom + reach; ++i) near.push_back(i);
    }
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    std::vector<CanvasSlot> canvases;
    canvases.reserve(near.size());
    for (const int i : near) {
        const ClickableLabel* canvas = column_->canvas_at(i);
        const QRect g = canvas->geometry();
        const qint64 pixels = qint64(g.width()) * g.height();
        const bool waiting =
            given_up_.at(size_t(canvas->page_index)) || pending_.at(size_t(canvas->page_index));
        canvases.push_back({g.top(), g.bottom() + 1, pixels * pixmap_depth_bytes, !canvas->pixmap().isNull(),
                            !waiting && pixels <= pdf::max_page_pixels, !canvas->isHidden()});
    }

    stop_far_drawings(view_top, view_bottom);
    RenderPlan plan = plan_rendering(canvases, view_top, view_bottom);
    // The plan numbers the canvases it was given; the column numbers its pages.
    for (std::vector<int>* list : {&plan.render, &plan.drop, &plan.show, &plan.hide})
        for (int& i : *list) i = near[size_t(i)];
    for (const int i : plan.drop) column_->canvas_at(i)->clear();
    for (const int i : plan.hide) column_->canvas_at(i)->hide();
    for (const int i : plan.show) {
        column_->canvas_at(i)->show();
        held_.insert(i);
    }
    if (holding_) {
        // While the view is held for a new zoom or turn, only the pages in it are asked for: their
        // neighbours would take the processor from their drawing. Once none in view is coming, the
        // view is let go.
        const auto in_view = [&](const CanvasSlot& c) { return c.top < view_bottom && c.bottom > view_top; };
        const auto slot_of = [&](int page) {
            return canvases[size_t(std::lower_bound(near.begin(), near.end(), page) - near.begin())];
        };
        if (!plan.render.empty() && in_view(slot_of(plan.render.front()))) {
            schedule();
            request(plan.render.front());
            return;
        }
        for (size_t k = 0; k < near.size(); ++k)
            if (pending_.at(size_t(near[k])) && in_view(canvases[k])) return;
        release_view();
    }
    // One page a pass, nearest first: recording the next page waits for the event loop, where the
    // image of the one before may already have come back to be shown.
    if (plan.render.size() > 1)
        schedule();
    else if (column_->built_canvases() < column_->document()->page_count() ||
             column_->page_list()->count() < column_->document()->page_count() ||
             column_->document()->page_sizes_known() < column_->document()->page_count())
        idle_timer_.start();
    if (!plan.render.empty()) request(plan.render.front());
}

std::vector<int> PageLoader::held_canvases(int built) {
    // Canvases hidden again and emptied hold nothing any more.
    for (auto it = held_.begin(); it != held_.end();) {
        const ClickableLabel* canvas = *it < built ? column_->canvas_at(*it) : nullptr;
        if (!canvas || (canvas->isHidden() && canvas->pixmap().isNull()))
            it = held_.erase(it);
        else
            ++it;
    }
    return std::vector<int>(held_.begin(), held_.end());
}

void PageLoader::request(int page) {
    ClickableLabel* canvas = column_->canvas_at(page);
    if (page == offered_page_) {
        offered_page_ = -1;
        show_image(canvas, std::exchange(offered_image_, QImage()));
        schedule();
        return;
    }
    run_guarded([&] {
        try {
            if (!worker_) return;
            if (!column_->page_can_be_drawn(canvas, page)) {
                given_up_.at(size_t(page)) = true;  // too large to show: the canvas says so
                return;
            }
            const quint64 ticket = next_ticket_++;
            requests_[ticket] = {column_->document(), page, column_->zoom_level(), column_->rotation()};
            pending_.at(size_t(page)) = true;
            const bool unbudgeted = size_t(page) < unbudgeted_.size() && unbudgeted_[size_t(page)];
            worker_->draw(ticket, page, column_->zoom_level(), column_->rotation(),
                          unbudgeted ? std::chrono::milliseconds(0) : draw_budget);
        } catch (const pdf::PdfError& error) {
            // A damaged page is the file's fault, not ours: it gets a placeholder and a note.
            give_up(page, canvas);
            DebugLog::write(LogLevel::Warning, QString::fromUtf8(error.what()));
        } catch (...) {
            give_up(page, canvas);
            throw;
        }
    });
}

void PageLoader::take_image(quint64 ticket, QImage image) {
    const auto it = requests_.find(ticket);
    if (it == requests_.end()) return;
    const Request request = it->second;
    requests_.erase(it);
    pending_.at(size_t(request.page)) = false;
    if (request.doc != column_->document() || request.zoom != column_->zoom_level() ||
        request.rotation != column_->rotation())
        return;
    if (ClickableLabel* canvas = column_->canvas_at(request.page)) show_image(canvas, std::move(image));
    // The next pass asks for the neighbours, or drops what the view has left behind meanwhile.
    schedule();
}

void PageLoader::show_image(ClickableLabel* canvas, QImage image) {
    column_->put_page_image(canvas, std::move(image));
    held_.insert(canvas->page_index);
    // Painted now: a later update would wait behind the recording of the next page.
    if (canvas->visibleRegion().isEmpty()) return;
    if (holding_)
        release_view();
    else
        canvas->repaint();
}

void PageLoader::take_failure(quint64 ticket, RenderWorker::Failure failure, const QString& message) {
    const auto it = requests_.find(ticket);
    if (it == requests_.end()) return;
    const Request request = it->second;
    requests_.erase(it);
    pending_.at(size_t(request.page)) = false;
    // A drawing stopped because it was no longer wanted is asked for again when it is.
    if (failure == RenderWorker::Failure::Stopped) {
        schedule();
        return;
    }
    ClickableLabel* canvas = column_->canvas_at(request.page);
    if (failure == RenderWorker::Failure::TooSlow || failure == RenderWorker::Failure::TooLarge) {
        given_up_.at(size_t(request.page)) = true;
        if (canvas)
            show_given_up(canvas, failure == RenderWorker::Failure::TooSlow ? too_slow_text : too_large_text);
    } else {
        give_up(request.page, canvas);
    }
    release_view();
    DebugLog::write(LogLevel::Warning, message);
    schedule();
}

void PageLoader::give_up(int page, ClickableLabel* canvas) {
    given_up_.at(size_t(page)) = true;
    if (canvas) canvas->setText(page_failed_text);
}

void PageLoader::stop_far_drawings(int view_top, int view_bottom) {
    const int reach = stop_reach_views * (view_bottom - view_top);
    for (auto it = requests_.begin(); it != requests_.end();) {
        const ClickableLabel* canvas = column_->canvas_at(it->second.page);
        const bool far = !canvas || canvas->geometry().bottom() < view_top - reach ||
                         canvas->geometry().top() > view_bottom + reach;
        if (!far) {
            ++it;
            continue;
        }
        worker_->stop(it->first);
        pending_.at(size_t(it->second.page)) = false;
        it = requests_.erase(it);
    }
}

void PageLoader::show_given_up(ClickableLabel* canvas, const QString& text) {
    canvas->setText(text);
    auto* button = new QPushButton(draw_anyway_text, canvas);
    button->adjustSize();
    button->move((canvas->width() - button->width()) / 2, canvas->height() / 2 + button->height());
    button->show();
    const int page = canvas->page_index;
    connect(button, &QPushButton::clicked, this, [this, page] { run_guarded([&] { draw_anyway(page); }); });
    placeholder_buttons_.push_back(button);
}

void PageLoader::draw_anyway(int page) {
    if (size_t(page) >= unbudgeted_.size() || size_t(page) >= given_up_.size()) return;
    unbudgeted_[size_t(page)] = true;
    given_up_[size_t(page)] = false;
    if (ClickableLabel* canvas = column_->canvas_at(page)) {
        canvas->clear();
        for (QPushButton* button : canvas->findChildren<QPushButton*>()) button->deleteLater();
    }
    schedule();
}

void PageLoader::drop_placeholder_buttons() {
    for (const QPointer<QWidget>& button : placeholder_buttons_)
        if (button) button->deleteLater();
    placeholder_buttons_.clear();
}

}  // namespace tallimar
