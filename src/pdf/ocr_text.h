#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace tallimar::pdf {

// The words recognized on a page that has no text of its own (a scan), in displayed page units
// (1/72 inch, own rotation applied, origin at the displayed top-left corner, y down): the same
// space as Document::TextLine.
struct RecognizedWord {
    QString text;
    QRectF box;
};
struct RecognizedLine {
    QRectF bounds;
    std::vector<RecognizedWord> words;
    // The words joined by single spaces.
    QString text() const;
};
struct RecognizedPage {
    std::vector<RecognizedLine> lines;
};

// Where needle stands in the recognized words, ignoring case and taking any run of white space in it
// for the break between two words or lines: for each occurrence, the boxes of its pieces (one per
// line it spans), as Document::find_text gives them. At most max_boxes boxes.
std::vector<std::vector<QRectF>> find_in_recognized(const RecognizedPage& page, const QString& needle,
                                                    int max_boxes);

// How the page list and search hits say that a page's text was recognized from its image.
inline const QString recognized_text_note = QStringLiteral("text recognized from the scanned page");

// The stored form of a recognized page: a small line-oriented text, UTF-8.
QByteArray recognized_page_text(const RecognizedPage& page);
// Reads the stored form back; nullopt for anything that is not exactly that form or goes beyond the
// bounds below (a cache file is outside input: it may be damaged or made to harm).
std::optional<RecognizedPage> parse_recognized_page(const QByteArray& text);
inline constexpr qint64 max_recognized_page_bytes = qint64(4) << 20;
inline constexpr int max_recognized_words = 60'000;

// What tells a file's content apart for the recognized-text cache, cheap for any size: SHA-256 over
// its size and its first and last mebibyte, as hex. Empty when the file cannot be read.
QString content_fingerprint(const QString& path);

// The recognized pages kept in the user's cache folder, one file per document fingerprint and page,
// with the latest ones also kept in memory. Any thread.
class RecognizedTextCache {
public:
    // folder empty: the user's cache folder's "recognized" folder.
    explicit RecognizedTextCache(QString folder = QString());

    // The process's cache.
    static RecognizedTextCache& shared();

    const QString& folder() const { return folder_; }
    // The page, when it was recognized; null otherwise (also for a damaged or oversized cache file,
    // which is then recognized again).
    std::shared_ptr<const RecognizedPage> load(const QString& fingerprint, int page_index) const;
    // Keeps the page; false when it could not be written (the cache is only a help: nothing else
    // fails then). Never writes through a link.
    bool store(const QString& fingerprint, int page_index, const RecognizedPage& page) const;

    QString page_path(const QString& fingerprint, int page_index) const;

private:
    QString folder_;
};

}  // namespace tallimar::pdf
