#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "base/error.h"
#include "search/search_query.h"

struct sqlite3;

namespace tallimar {

// The index failed in a way that its file cannot be trusted any more (damaged, not a database, of
// another build): throw it away and build it again. Deleting the index loses nothing.
class IndexDamaged : public Error {
public:
    using Error::Error;
};

// What the index knows of a document's file, to tell whether it changed since it was read.
struct DocumentStamp {
    qint64 size = -1;
    qint64 modified_ms = 0;
    QByteArray hash;  // SHA-1 of the content
    bool operator==(const DocumentStamp&) const = default;
};

struct IndexedDocument {
    QString name;  // as the project folder lists it
    DocumentStamp stamp;
    int position = 0;    // in the project's listing
    int page_count = 0;  // pages the document has
    bool complete = false;
};

// One page's text as stored: its lines in reading order.
struct IndexedPage {
    int page_index = 0;
    QString label;           // the printed page
    QString heading_at_top;  // the clause in force where the page begins
    QStringList lines;
    // False for a page whose text could not be read: find in the document still reads it.
    bool readable = true;
    // Whether its text was recognized from the page image (a scan).
    bool recognized = false;
};

// One review point's texts.
struct IndexedPoint {
    int page_index = 0;
    QString id;
    QString internal;
    QString response;
};

// One place the query was found.
struct SearchHit {
    enum class Kind { Page, Remark, Response };
    Kind kind = Kind::Page;
    QString document;
    int page_index = 0;
    QString printed_page;                    // pages only
    QString clause;                          // pages only: the numbered heading in force at the hit, or empty
    QString point_id;                        // remarks and responses only
    bool recognized = false;                 // pages only: the page's text was recognized from its image
    QString line;                            // the line around the hit
    std::vector<std::pair<int, int>> marks;  // where the query stands in line: [start, end)
    // The words found, as the line writes them: what to look for on the page.
    QString found_text() const;
};

// The full-text index of one project's documents and points in an SQLite database. One object is one
// connection: use it on one thread. Several connections to one file may be open at once (one of them
// writing); a reader sees what writers have committed.
class SearchIndex {
public:
    // Opens the database at path, creating it when missing. With Check::Whole a file that is not a
    // sound index of this build is deleted and made anew (rebuilt() then says so); the check reads the
    // whole file, so a second connection to a file just checked takes Check::Version, which only
    // refuses a file of another build, by throwing IndexDamaged. Throws Error when not even a new file
    // can be made there.
    enum class Check { Whole, Version };
    explicit SearchIndex(const QString& path, Check check = Check::Whole);
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    // Where the index of a project folder lives: the user's cache folder, one file per folder.
    static QString path_for_project(const QString& project_folder);

    bool rebuilt() const { return rebuilt_; }
    // Deletes the index at path with its journal files; nothing of it is needed again.
    static void remove_files(const QString& path);

    std::vector<IndexedDocument> documents() const;
    std::optional<IndexedDocument> document(const QString& name) const;
    // A document read anew: what the index held of its pages goes, the stamp is kept unfinished until
    // finish_document.
    void begin_document(const IndexedDocument& document);
    void add_pages(const QString& name, const std::vector<IndexedPage>& pages);
    void finish_document(const QString& name);
    // The same content under a new size or time, or a new place in the listing.
    void update_document(const IndexedDocument& document);
    void remove_document(const QString& name);

    // The points of a document, replacing what the index held of them.
    void set_points(const QString& name, const std::vector<IndexedPoint>& points);

    // Pages with the query, documents in listing order and pages ascending, then remarks and
    // responses; at most limit pages and limit point texts (negative: all). A page gives one hit per
    // line that holds the query (at most lines_per_page), or one for the page when no single line does.
    std::vector<SearchHit> search(const SearchQuery& query, int limit = -1, int lines_per_page = 3) const;
    // The pages (zero-based, ascending) of a document whose text may hold needle as find in the
    // document looks for it: case, accents and blanks aside, and every page whose text could not be
    // read; null when the index does not hold the document completely.
    std::optional<std::vector<int>> pages_with_text(const QString& name, const QString& needle) const;

    // Bytes of text the index holds (UTF-8), and of the database file.
    qint64 text_bytes() const;
    qint64 file_bytes() const;

private:
    void open_or_rebuild();
    void create_schema();
    void remove_pages(qint64 document_id);
    std::optional<qint64> document_id(const QString& name) const;

    QString path_;
    sqlite3* db_ = nullptr;
    // The folded text of each page of the documents that find in the document looked in.
    struct FindKeys {
        DocumentStamp stamp;
        struct Page {
            int index;
            bool unread;  // its text could not be read when it was indexed
            QString key;
        };
        std::vector<Page> pages;
    };
    mutable std::map<QString, FindKeys> find_keys_;
    Check check_;
    bool rebuilt_ = false;
};

}  // namespace tallimar
