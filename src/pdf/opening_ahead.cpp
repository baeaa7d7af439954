#include "pdf/opening_ahead.h"

#include "pdf/document.h"

namespace tallimar::pdf {

OpeningAhead::OpeningAhead(QString path, int page_index, double zoom, int rotation) : path_(std::move(path)) {
    opened_.page_index = page_index;
    opened_.zoom = zoom;
    opened_.rotation = rotation;
    thread_ = std::thread([this] { run(); });
}

OpeningAhead::~OpeningAhead() {
    if (thread_.joinable()) thread_.join();
}

void OpeningAhead::run() noexcept {
    context_.enter();
    try {
        opened_.document = Document::open(path_);
        // A page the document no longer has is not where the window starts: it starts at the top.
        if (opened_.page_index < 0 || opened_.page_index >= opened_.document->page_count()) opened_.page_index = 0;
        opened_.image = opened_.document->record(opened_.page_index, opened_.zoom, opened_.rotation)->draw();
    } catch (...) {
        // The window's own open or drawing of the page meets the same failure and reports it.
        opened_.image = QImage();
    }
    context_.leave();
}

OpeningAhead::Opened OpeningAhead::take(const QString& path) {
    if (thread_.joinable()) thread_.join();
    if (path != path_ || !opened_.document) return {};
    return std::exchange(opened_, {});
}

}  // namespace tallimar::pdf
