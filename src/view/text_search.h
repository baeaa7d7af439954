#pragma once

#include <QObject>
#include <QRectF>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tallimar {

class RenderWorker;
namespace pdf {
class Document;
}

// One occurrence of the searched text: its page and the boxes of its pieces, in page units with
// the origin at the displayed page's top-left corner.
struct TextHit {
    int page_index = 0;
    std::vector<QRectF> boxes;
};

// Searches a document's text page by page on a thread of its own (a RenderWorker with its own
// reading of the file), so that the window answers while a long document, or a page that takes long
// to read, is searched. It starts at a given page and wraps around; the hits are kept in document
// order, and the first one found becomes the current hit at once. A page whose text takes longer
// than page_budget to read is passed over.
class TextSearch : public QObject {
    Q_OBJECT

public:
    explicit TextSearch(QObject* parent = nullptr);

    // Starts searching doc for needle from first_page, dropping what an earlier search found. A
    // blank needle finds nothing.
    void start(const pdf::Document* doc, const QString& needle, int first_page);

    // Which pages of a document (by its path) can hold a needle at all, ascending; nullopt when that
    // is not known, and every page is searched. Pages it leaves out are never read, so it must name
    // every page that holds the needle as find_text finds it.
    using PageFinder =
        std::function<std::optional<std::vector<int>>(const QString& path, const QString& needle)>;
    void set_page_finder(PageFinder finder) { page_finder_ = std::move(finder); }
    // Stops searching and forgets the text and its hits.
    void cancel();
    // The document is about to close: its reading on the search's thread goes too.
    void forget_document();

    static constexpr std::chrono::milliseconds page_budget{3000};

    bool running() const { return running_; }
    const QString& needle() const { return needle_; }
    const std::vector<TextHit>& hits() const { return hits_; }
    // Index of the current hit in hits(), or -1 while there is none.
    int current() const { return current_; }
    // Moves the current hit by delta (+1 next, -1 previous), wrapping at both ends.
    void step(int delta);
    // Pages read so far, of those this search reads.
    int pages_searched() const { return searched_; }
    int page_count() const { return page_count_; }

signals:
    // New hits on this page.
    void found_on_page(int page_index);
    void current_changed();
    // Another slice of pages was searched, or the search ended.
    void progressed();

private:
    // Keeps a few pages asked for at a time, so that a new search or a cancel drops little work.
    void ask_more();
    void take_page(quint64 ticket, std::vector<std::vector<QRectF>> found);
    void page_done();

    RenderWorker* worker_ = nullptr;
    const pdf::Document* worker_document_ = nullptr;
    bool running_ = false;
    // The first ticket of the search under way, the next one, and the page each stands for.
    quint64 first_ticket_ = 1;
    quint64 next_ticket_ = 1;
    int asked_ = 0;
    QString needle_;
    std::vector<TextHit> hits_;
    int current_ = -1;
    PageFinder page_finder_;
    // The pages this search reads, in the order it reads them.
    std::vector<int> order_;
    int searched_ = 0;
    int page_count_ = 0;
};

}  // namespace tallimar
