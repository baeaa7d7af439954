#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <vector>

namespace tallimar {

namespace pdf {
class Document;
}

// One occurrence of the searched text: its page and the boxes of its pieces, in page units with
// the origin at the displayed page's top-left corner.
struct TextHit {
    int page_index = 0;
    std::vector<QRectF> boxes;
};

// Searches a document's text page by page in short slices of the event loop, so that the window
// answers while a long document is searched. It starts at a given page and wraps around; the hits
// are kept in document order, and the first one found becomes the current hit at once.
class TextSearch : public QObject {
    Q_OBJECT

public:
    explicit TextSearch(QObject* parent = nullptr);

    // Starts searching doc for needle from first_page, dropping what an earlier search found. A
    // blank needle finds nothing. doc must stay open until the search is cancelled or finished.
    void start(const pdf::Document* doc, const QString& needle, int first_page);
    // Stops searching and forgets the text and its hits.
    void cancel();

    bool running() const { return doc_ != nullptr; }
    const QString& needle() const { return needle_; }
    const std::vector<TextHit>& hits() const { return hits_; }
    // Index of the current hit in hits(), or -1 while there is none.
    int current() const { return current_; }
    // Moves the current hit by delta (+1 next, -1 previous), wrapping at both ends.
    void step(int delta);
    int pages_searched() const { return searched_; }
    int page_count() const { return page_count_; }

signals:
    // New hits on this page.
    void found_on_page(int page_index);
    void current_changed();
    // Another slice of pages was searched, or the search ended.
    void progressed();

private:
    void search_slice();

    const pdf::Document* doc_ = nullptr;
    QString needle_;
    std::vector<TextHit> hits_;
    int current_ = -1;
    int first_page_ = 0;
    int searched_ = 0;
    int page_count_ = 0;
    QTimer timer_;
};

}  // namespace tallimar
