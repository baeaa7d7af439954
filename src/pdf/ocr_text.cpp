/*
 * Finds text in the recognized words of a scanned page and keeps such pages in memory and on disk.
 * A page is stored under the fingerprint of its document's content and its index, so a renamed or
 * moved document still finds it. Loading asks a short in-memory list first, then reads and
 * strictly parses the file; storing writes the file and then puts the page in that list. The list
 * is shared by all cache objects and guarded by one mutex, while the pages themselves are
 * immutable and handed out by shared pointer.
 */
#include "pdf/ocr_text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <tuple>

namespace tallimar::pdf {

namespace {

// The first row of a stored page. Parsing refuses a file that begins otherwise, so a new format
// needs a new text here to keep old files from being misread.
constexpr char header[] = "recognized text 1\n";
constexpr qint64 fingerprint_span = qint64(1) << 20;
// A box beyond any real page (a hundred metres) is a damaged file.
constexpr double max_coordinate = 300'000;
constexpr std::size_t pages_in_memory = 64;

QByteArray number(double value) { return QByteArray::number(value, 'f', 2); }

bool read_box(const QList<QByteArray>& fields, QRectF& box) {
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = fields[i + 1].toDouble(&ok);
        if (!ok || !std::isfinite(v[i]) || std::abs(v[i]) > max_coordinate) return false;
    }
    if (v[2] < 0 || v[3] < 0) return false;
    box = QRectF(v[0], v[1], v[2], v[3]);
    return true;
}

// The key is the full path of the page's file, so caches with different folders do not mix their
// pages.
struct Kept {
    QString key;
    std::shared_ptr<const RecognizedPage> page;
};
std::mutex kept_mutex;
std::list<Kept> kept;  // newest first

std::shared_ptr<const RecognizedPage> kept_page(const QString& key) {
    const std::lock_guard<std::mutex> lock(kept_mutex);
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->key == key) {
            // Moves the entry to the front without copying it, which makes the last entry the one
            // unused for longest.
            kept.splice(kept.begin(), kept, it);
            return kept.front().page;
        }
    return nullptr;
}

void keep_page(const QString& key, std::shared_ptr<const RecognizedPage> page) {
    const std::lock_guard<std::mutex> lock(kept_mutex);
    kept.remove_if([&](const Kept& k) { return k.key == key; });
    kept.push_front({key, std::move(page)});
    // One page is added at a time, so dropping one is enough. A caller that still holds the
    // dropped page keeps it alive through its shared pointer.
    if (kept.size() > pages_in_memory) kept.pop_back();
}

// Whether any part of the path below the cache's own folder is a link.
bool has_link(const QString& folder, const QString& path) {
    QString at = path;
    // Climbs from the file to the folder, so path must lie below folder. For
    // "/c/recognized/ab/3.txt" it looks at the file, then at "/c/recognized/ab", and the last line
    // looks at "/c/recognized" itself.
    while (at.size() > folder.size()) {
        if (QFileInfo(at).isSymLink()) return true;
        at = QFileInfo(at).path();
    }
    return QFileInfo(folder).isSymLink();
}

}  // namespace

QString RecognizedLine::text() const {
    QString joined;
    for (const RecognizedWord& word : words) {
        if (!joined.isEmpty()) joined += u' ';
        joined += word.text;
    }
    return joined;
}

std::vector<std::vector<QRectF>> find_in_recognized(const RecognizedPage& page, const QString& needle,
                                                    int max_boxes) {
    std::vector<std::vector<QRectF>> found;
    const QString wanted = needle.simplified();
    if (wanted.isEmpty()) return found;
    // The page's words as one text, each character with its line and its share of its word's box.
    QString joined;
    // Runs parallel to joined, one entry for each UTF-16 unit. Whatever is added to joined must
    // add as many places, or matches point at the wrong boxes.
    struct Place {
        int line = -1;  // -1 for the breaks between words
        double x0 = 0, x1 = 0;
    };
    std::vector<Place> places;
    for (int l = 0; l < int(page.lines.size()); ++l)
        for (const RecognizedWord& word : page.lines[std::size_t(l)].words) {
            if (!joined.isEmpty()) {
                joined += u' ';
                places.push_back({});
            }
            // The engine's box covers the whole word, so its width is shared out evenly. In
            // "test", 40 wide from x = 100, each letter gets 10, and a match of "es" covers 110 to
            // 130.
            const double step = word.box.width() / std::max<qsizetype>(1, word.text.size());
            for (qsizetype i = 0; i < word.text.size(); ++i)
                places.push_back(
                    {l, word.box.left() + step * double(i), word.box.left() + step * double(i + 1)});
            joined += word.text;
        }
    int boxes = 0;
    // Going on at at + 1 also finds overlapping occurrences: "aa" stands twice in "aaa".
    for (qsizetype at = joined.indexOf(wanted, 0, Qt::CaseInsensitive); at >= 0 && boxes < max_boxes;
         at = joined.indexOf(wanted, at + 1, Qt::CaseInsensitive)) {
        std::vector<QRectF> pieces;
        int line = -1;
        for (qsizetype i = at; i < at + wanted.size(); ++i) {
            const Place& p = places[std::size_t(i)];
            if (p.line < 0) continue;
            const QRectF& bounds = page.lines[std::size_t(p.line)].bounds;
            // Takes the height from the line and not from the word, so that pieces on one line are
            // equally high.
            const QRectF box(p.x0, bounds.top(), p.x1 - p.x0, bounds.height());
            if (p.line != line) {
                // The limit may fall inside an occurrence. With max_boxes 3 and two boxes used, a
                // match over two lines keeps its first piece alone.
                if (boxes >= max_boxes) break;
                pieces.push_back(box);
                ++boxes;
                line = p.line;
            } else {
                pieces.back() = pieces.back().united(box);
            }
        }
        if (!pieces.empty()) found.push_back(std::move(pieces));
    }
    return found;
}

QByteArray recognized_page_text(const RecognizedPage& page) {
    QByteArray out(header);
    const auto box = [](const QRectF& r) {
        return number(r.x()) + ' ' + number(r.y()) + ' ' + number(r.width()) + ' ' + number(r.height());
    };
    for (const RecognizedLine& line : page.lines) {
        out += "L " + box(line.bounds) + '\n';
        for (const RecognizedWord& word : line.words) {
            QString text = word.text;
            // A line break inside a word would end its row early and make the file unreadable for
            // parse_recognized_page.
            text.replace(u'\n', u' ').replace(u'\r', u' ');
            out += "W " + box(word.box) + ' ' + text.toUtf8() + '\n';
        }
    }
    return out;
}

std::optional<RecognizedPage> parse_recognized_page(const QByteArray& text) {
    if (text.size() > max_recognized_page_bytes || !text.startsWith(header)) return std::nullopt;
    RecognizedPage page;
    int words = 0;
    // sizeof counts the closing zero of the literal, which the file does not have.
    qsizetype at = qsizetype(sizeof(header) - 1);
    while (at < text.size()) {
        const qsizetype end = text.indexOf('\n', at);
        // Each row ends in a line break, so a last row without one means a file that was cut off.
        if (end < 0) return std::nullopt;
        const QByteArray row = text.mid(at, end - at);
        at = end + 1;
        const QList<QByteArray> fields = row.split(' ');
        QRectF box;
        if (fields.size() < 5 || !read_box(fields, box)) return std::nullopt;
        if (fields[0] == "L" && fields.size() == 5) {
            // Opens a line; the "W" rows after it belong to it, and one that comes before any "L"
            // row is refused.
            page.lines.push_back({box, {}});
        } else if (fields[0] == "W" && !page.lines.empty() && ++words <= max_recognized_words) {
            // The word is what follows the fifth space.
            qsizetype start = 0;
            for (int i = 0; i < 5; ++i) start = row.indexOf(' ', start) + 1;
            const QString word = QString::fromUtf8(row.mid(start));
            // Decoding replaces invalid bytes, so encoding the word again gives other bytes when
            // the row was not proper UTF-8.
            if (word.isEmpty() || word.toUtf8() != row.mid(start)) return std::nullopt;
            page.lines.back().words.push_back({word, box});
        } else {
            return std::nullopt;
        }
    }
    return page;
}

QString content_fingerprint(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const qint64 size = file.size();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The line break separates the size's digits from the content that follows.
    hash.addData(QByteArray::number(size) + '\n');
    const QByteArray head = file.read(fingerprint_span);
    if (head.size() != qMin(size, fingerprint_span)) return QString();
    hash.addData(head);
    if (size > fingerprint_span) {
        // Never starts before the end of the head, so no byte is hashed twice. At 1.5 MiB the tail
        // is the last 0.5 MiB; at 5 MiB it starts at 4 MiB.
        const qint64 tail_start = qMax(fingerprint_span, size - fingerprint_span);
        if (!file.seek(tail_start)) return QString();
        const QByteArray tail = file.read(size - tail_start);
        if (tail.size() != size - tail_start) return QString();
        hash.addData(tail);
    }
    return QString::fromLatin1(hash.result().toHex());
}

RecognizedTextCache::RecognizedTextCache(QString folder) : folder_(std::move(folder)) {
    if (folder_.isEmpty())
        folder_ =
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/recognized");
    // Takes away a closing slash and doubled ones, because has_link compares the length of paths
    // with that of this folder.
    folder_ = QDir::cleanPath(folder_);
}

RecognizedTextCache& RecognizedTextCache::shared() {
    static RecognizedTextCache cache;
    return cache;
}

QString RecognizedTextCache::page_path(const QString& fingerprint, int page_index) const {
    return folder_ + u'/' + fingerprint + u'/' + QString::number(page_index + 1) + QStringLiteral(".txt");
}

std::shared_ptr<const RecognizedPage> RecognizedTextCache::load(const QString& fingerprint,
                                                                int page_index) const {
    // Only names this program makes: a fingerprint is hex.
    if (fingerprint.isEmpty() || page_index < 0 ||
        !std::all_of(fingerprint.begin(), fingerprint.end(),
                     [](QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f'); }))
        return nullptr;
    const QString path = page_path(fingerprint, page_index);
    // A page found in memory is returned without looking at the disk.
    if (auto page = kept_page(path)) return page;
    const QFileInfo info(path);
    if (!info.exists() || has_link(folder_, path) || !info.isFile() ||
        info.size() > max_recognized_page_bytes)
        return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    // One byte more than allowed tells a file that grew since it was looked at.
    const QByteArray text = file.read(max_recognized_page_bytes + 1);
    std::optional<RecognizedPage> page = parse_recognized_page(text);
    if (!page) return nullptr;
    auto shared = std::make_shared<const RecognizedPage>(std::move(*page));
    keep_page(path, shared);
    return shared;
}

bool RecognizedTextCache::store(const QString& fingerprint, int page_index,
                                const RecognizedPage& page) const {
    if (fingerprint.isEmpty() || page_index < 0) return false;
    const QString path = page_path(fingerprint, page_index);
    const QString document_folder = QFileInfo(path).path();
    if (!QDir().mkpath(document_folder) || has_link(folder_, path)) return false;
    const QByteArray text = recognized_page_text(page);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Until commit the bytes are in a temporary file, so after a failure here a page stored
    // earlier stays as it was.
    if (file.write(text) != text.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) return false;
    // Comes after the commit, so a page that could not be written is not kept in memory either.
    keep_page(path, std::make_shared<const RecognizedPage>(page));
    return true;
}

}  // namespace tallimar::pdf
