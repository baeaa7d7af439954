#include "view/text_search.h"

#include <algorithm>

#include "base/crash_hook.h"
#include "base/debug_log.h"
#include "pdf/document.h"
#include "view/render_worker.h"

namespace tallimar {

namespace {

// Pages asked for and not answered yet, at most.
constexpr int pages_in_flight = 4;

}  // namespace

TextSearch::TextSearch(QObject* parent) : QObject(parent) {}

void TextSearch::start(const pdf::Document* doc, const QString& needle, int first_page) {
    cancel();
    if (!doc || needle.trimmed().isEmpty()) {
        needle_ = needle;
        emit current_changed();
        emit progressed();
        return;
    }
    if (!worker_ || worker_document_ != doc) {
        forget_document();
        worker_ = new RenderWorker(doc->pdf_path(), this);
        worker_document_ = doc;
        connect(worker_, &RenderWorker::found, this,
                [this](quint64 ticket, std::vector<std::vector<QRectF>> found) {
                    run_guarded([&] { take_page(ticket, std::move(found)); });
                });
        connect(worker_, &RenderWorker::failed, this,
                [this](quint64 ticket, RenderWorker::Failure failure, const QString& message) {
                    run_guarded([&] {
                        if (ticket < first_ticket_ || failure == RenderWorker::Failure::Stopped) return;
                        // A page whose text cannot be read, or takes too long to, simply has no hits;
                        // the others are still searched.
                        DebugLog::write(LogLevel::Warning, message);
                        page_done();
                    });
                });
    }
    // Set once the worker is there: letting the old one go clears the needle with the search.
    needle_ = needle;
    running_ = true;
    const int pages = doc->page_count();
    first_page = std::clamp(first_page, 0, std::max(0, pages - 1));
    std::optional<std::vector<int>> only;
    if (page_finder_) only = page_finder_(doc->path(), needle);
    order_.clear();
    // From first_page on, then wrapping around to the pages before it.
    for (int k = 0; k < pages; ++k) {
        const int page = (first_page + k) % pages;
        if (!only || std::binary_search(only->begin(), only->end(), page)) order_.push_back(page);
    }
    page_count_ = int(order_.size());
    if (order_.empty()) running_ = false;
    first_ticket_ = next_ticket_;
    ask_more();
    emit current_changed();
    emit progressed();
}

void TextSearch::cancel() {
    if (worker_) worker_->forget_before(next_ticket_);
    first_ticket_ = next_ticket_;
    running_ = false;
    needle_.clear();
    hits_.clear();
    current_ = -1;
    searched_ = 0;
    asked_ = 0;
    page_count_ = 0;
    order_.clear();
}

void TextSearch::forget_document() {
    cancel();
    delete worker_;
    worker_ = nullptr;
    worker_document_ = nullptr;
}

void TextSearch::step(int delta) {
    if (hits_.empty()) return;
    const int count = int(hits_.size());
    current_ = current_ < 0 ? 0 : ((current_ + delta) % count + count) % count;
    emit current_changed();
}

void TextSearch::ask_more() {
    while (running_ && asked_ < page_count_ && asked_ - searched_ < pages_in_flight) {
        const int page = order_[std::size_t(asked_)];
        ++asked_;
        worker_->find(next_ticket_++, page, needle_, page_budget);
    }
}

void TextSearch::page_done() {
    ++searched_;
    if (searched_ >= page_count_)
        running_ = false;
    else
        ask_more();
    emit progressed();
}

void TextSearch::take_page(quint64 ticket, std::vector<std::vector<QRectF>> found) {
    if (ticket < first_ticket_) return;
    // Answers come in the order asked for: the ticket says which page this is.
    if (ticket - first_ticket_ >= order_.size()) return;
    const int page = order_[std::size_t(ticket - first_ticket_)];
    if (!found.empty()) {
        // Pages are searched from first_page on and then wrap around: the hits of a page go before
        // those of every later page already found.
        auto at = std::lower_bound(hits_.begin(), hits_.end(), page,
                                   [](const TextHit& hit, int p) { return hit.page_index < p; });
        const int inserted_at = int(at - hits_.begin());
        std::vector<TextHit> page_hits;
        for (auto& boxes : found) page_hits.push_back({page, std::move(boxes)});
        hits_.insert(at, page_hits.begin(), page_hits.end());
        const bool first = current_ < 0;
        if (first)
            current_ = inserted_at;
        else if (inserted_at <= current_)
            current_ += int(page_hits.size());
        emit found_on_page(page);
        if (first) emit current_changed();
    }
    page_done();
}

}  // namespace tallimar
