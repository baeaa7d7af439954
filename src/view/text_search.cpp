#include "view/text_search.h"

#include <algorithm>

#include "app/debug_log.h"
#include "pdf/document.h"

namespace tallimar {

namespace {

// Time one slice may take before the event loop runs again: well under a frame.
constexpr qint64 slice_ms = 8;

}  // namespace

TextSearch::TextSearch(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &TextSearch::search_slice);
}

void TextSearch::start(const pdf::Document* doc, const QString& needle, int first_page) {
    cancel();
    needle_ = needle;
    if (!doc || needle.trimmed().isEmpty()) {
        emit current_changed();
        emit progressed();
        return;
    }
    doc_ = doc;
    page_count_ = doc->page_count();
    first_page_ = std::clamp(first_page, 0, std::max(0, page_count_ - 1));
    timer_.start();
    emit current_changed();
    emit progressed();
}

void TextSearch::cancel() {
    timer_.stop();
    doc_ = nullptr;
    needle_.clear();
    hits_.clear();
    current_ = -1;
    searched_ = 0;
    page_count_ = 0;
}

void TextSearch::step(int delta) {
    if (hits_.empty()) return;
    const int count = int(hits_.size());
    current_ = current_ < 0 ? 0 : ((current_ + delta) % count + count) % count;
    emit current_changed();
}

void TextSearch::search_slice() {
    if (!doc_) return;
    QElapsedTimer clock;
    clock.start();
    while (searched_ < page_count_ && clock.elapsed() < slice_ms) {
        const int page = (first_page_ + searched_) % page_count_;
        ++searched_;
        std::vector<std::vector<QRectF>> found;
        try {
            found = doc_->find_text(page, needle_);
        } catch (const std::exception& e) {
            // A page whose text cannot be read simply has no hits; the others are still searched.
            DebugLog::write(LogLevel::Warning, QString::fromUtf8(e.what()));
        }
        if (found.empty()) continue;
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
    if (searched_ >= page_count_)
        doc_ = nullptr;
    else
        timer_.start();
    emit progressed();
}

}  // namespace tallimar
