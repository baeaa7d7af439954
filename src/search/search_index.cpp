/*
 * Stores the text of a project's pages and review points in an SQLite file and answers queries
 * from it. A document is written with begin_document, then add_pages for one batch after another,
 * then finish_document, which marks it complete. The packed lines lie in pages and their
 * searchable words in page_words under the same row id, so the two tables have to change together,
 * inside one transaction. A search lets the full-text tables pick the rows, then goes through the
 * lines of each row to place the marks and the clause. SQLite failures pass through fail(), whose
 * exception type decides in open_or_rebuild whether the file is thrown away or kept.
 */
#include "search/search_index.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <chrono>
#include <thread>

#include "reports/comment_matrix.h"
#include "review/point_filter.h"
#include "search/sqlite_statement.h"

namespace tallimar {

namespace {

// Raised whenever what is stored, or how, changes: an index of another build is made anew.
constexpr int schema_version = 2;
// Characters shown before the first hit in a line.
constexpr int context_before_mark = 30;

// How long a writer waits for another one to let go of the file.
constexpr std::chrono::milliseconds busy_wait{2000};

// Without a connection there is no message of its own to ask for, so the text then comes from the
// code alone.
[[noreturn]] void fail(sqlite3* db, int code, const char* what) {
    const QString message =
        QStringLiteral("The search index could not %1: %2")
            .arg(QString::fromUtf8(what), QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
    // Extended codes carry the primary one in their low byte: SQLITE_CORRUPT_VTAB is 267, and 267
    // & 0xff gives 11, SQLITE_CORRUPT. Without the mask, damage found in a full-text table would
    // pass for an ordinary error and the file would not be rebuilt.
    const int primary = code & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_SCHEMA)
        throw IndexDamaged(message.toStdString());
    // A full disk or a locked file says nothing against the content, so such failures must not
    // become IndexDamaged, which can get the file deleted.
    throw Error(message.toStdString());
}

void check(sqlite3* db, int code, const char* what) { sqlite_check<fail>(db, code, what); }

void exec(sqlite3* db, const char* sql, const char* what) { sqlite_exec<fail>(db, sql, what); }

// A second window opening the same new index at the same moment sets it up too. Turning the file
// over to the write-ahead log needs it alone, and is refused at once, not waited for, while the
// other window has it: asked again until the other is done, as long as a writer is waited for.
void use_write_ahead_log(sqlite3* db) {
    const auto until = std::chrono::steady_clock::now() + busy_wait;
    for (;;) {
        const int code = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        // Success and errors other than busy leave the loop at once. Past the deadline a busy code
        // leaves it too, and check() then throws it as an Error.
        if ((code & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= until) {
            check(db, code, "be set up");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

using Statement = SqliteStatement<fail>;
using Transaction = SqliteTransaction<fail>;

// The lines are joined with line feeds, so a line must not contain one itself or it comes back as
// two.
QByteArray pack_lines(const QStringList& lines) { return qCompress(lines.join(u'\n').toUtf8(), 6); }
QStringList unpack_lines(const QByteArray& packed) {
    if (packed.isEmpty()) return {};
    const QByteArray text = qUncompress(packed);
    // Splitting an empty text would give one empty line; a page without text has to come back with
    // no lines.
    return text.isEmpty() ? QStringList() : QString::fromUtf8(text).split(u'\n');
}

// Reads columns by number, so each SELECT handed to it must list name, size, modified, hash,
// position, page_count and complete in this order.
IndexedDocument document_from(const Statement& row) {
    IndexedDocument document;
    document.name = row.text(0);
    document.stamp = {row.integer(1), row.integer(2), row.blob(3)};
    document.position = int(row.integer(4));
    document.page_count = int(row.integer(5));
    document.complete = row.integer(6) != 0;
    return document;
}

// What find in the document compares: folded, without blanks and hyphens, which a line break may
// leave in or take out. Plain ASCII, most of the text, is folded here; the rest as the points
// panel folds it.
QString find_key(const QString& text) {
    std::u16string key;
    key.reserve(std::size_t(text.size()));
    // Drops what a line break may add or remove, the soft hyphen U+00AD included. "Re-\nuse Plan"
    // becomes "reuseplan", the same key as that of "reuse plan".
    const auto keep = [&](char16_t c) {
        if (!QChar::isSpace(c) && c != u'-' && c != u'\u00AD') key.push_back(c);
    };
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            keep(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
            ++i;
            continue;
        }
        // A surrogate pair is folded as one character, since its halves mean nothing alone. A lone
        // surrogate counts as one unit, so the loop still moves on.
        const qsizetype length =
            QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        // Folding may give several characters for one, or some that the key leaves out, so each
        // goes through keep() as well.
        for (const QChar folded : fold_for_matching(text.mid(i, length))) keep(folded.unicode());
        i += length;
    }
    return QString::fromStdU16String(key);
}

// Walks upwards from the line itself to the nearest numbered heading. With line at -1, which
// search() passes for a page without lines, the loop does not run and the heading carried over
// from before the page is returned.
QString clause_at(const QStringList& lines, int line, const QString& heading_at_top) {
    for (int i = line; i >= 0; --i)
        if (is_numbered_heading(lines[i])) return lines[i].trimmed();
    return heading_at_top;
}

// A long line is shown from a little before its first mark, so that the mark is in view.
void cut_before_first_mark(SearchHit& hit) {
    if (hit.marks.empty() || hit.marks.front().first <= context_before_mark) return;
    // With the first mark at 50 the cut is first set at 20. If the last blank up to there is at
    // 17, the cut moves to 18, and the mark ends up at 50 - 18 + 1 = 33, behind the ellipsis.
    int cut = hit.marks.front().first - context_before_mark;
    // At a blank, so that no word is cut in two.
    const int blank = int(hit.line.lastIndexOf(u' ', cut));
    // Without a blank before the cut it stays where it is, even inside a word, so that a long
    // unbroken line is still shortened.
    if (blank > 0) cut = blank + 1;
    hit.line = QChar(0x2026) + hit.line.mid(cut);
    // Marks count from the start of the shown line, so all of them shift with the cut; the 1 added
    // is the ellipsis put in front.
    for (auto& [start, end] : hit.marks) {
        start = start - cut + 1;
        end = end - cut + 1;
    }
}

}  // namespace

// Takes the first mark only. The result is empty for a hit without marks, such as a phrase that
// runs across a line break.
QString SearchHit::found_text() const {
    if (marks.empty()) return QString();
    return line.mid(marks.front().first, marks.front().second - marks.front().first);
}

SearchIndex::SearchIndex(const QString& path, Check check) : path_(path), check_(check) { open_or_rebuild(); }

SearchIndex::~SearchIndex() { sqlite3_close(db_); }

// The log files have to go with the database: a write-ahead log left behind could be taken for
// that of the new file of the same name. Files that do not exist are passed over, as the result of
// remove is ignored.
void SearchIndex::remove_files(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + suffix);
}

QString SearchIndex::path_for_project(const QString& project_folder) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/search";
    const QString canonical = QFileInfo(project_folder).absoluteFilePath();
    // The hash turns a path of any length and characters into a valid file name, the same at each
    // start. 20 of its 40 hex digits are kept. The path is made absolute but symbolic links are
    // not resolved, so a folder reached by two paths has two indexes.
    const QByteArray key = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + "/" + QString::fromLatin1(key.left(20)) + ".sqlite";
}

// Runs at most twice. Damage found at the first attempt under Check::Whole deletes the files and
// tries again with an empty one; damage at the second attempt, or under Check::Version, goes to
// the caller.
void SearchIndex::open_or_rebuild() {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    for (int attempt = 0;; ++attempt) {
        try {
            // The connection is opened without SQLite's own locking, which is why one object must
            // stay on one thread. A failed open can still leave a handle in db_, so the catch
            // blocks close it.
            const int code = sqlite3_open_v2(
                path_.toUtf8().constData(), &db_,
                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                nullptr);
            if (code != SQLITE_OK) fail(db_, code, "be opened");
            // A writer holds the file only for the moment a batch of pages takes.
            sqlite3_busy_timeout(db_, int(busy_wait.count()));
            // A file just created reports version 0, as does one whose setup was never committed;
            // both get the schema, under either kind of check.
            int version = 0;
            {
                Statement read(db_, "PRAGMA user_version");
                if (read.step()) version = int(read.integer(0));
            }
            if (version == 0) {
                create_schema();
            } else if (version != schema_version) {
                throw IndexDamaged("The search index was made by another build");
            } else if (check_ == Check::Whole) {
                // quick_check answers with a single row "ok" when it finds nothing wrong, and with
                // descriptions of the problems otherwise.
                Statement quick(db_, "PRAGMA quick_check");
                if (!quick.step() || quick.text(0) != QLatin1String("ok"))
                    throw IndexDamaged("The search index is damaged");
                // The full-text tables' own check: a page of them damaged shows only here.
                exec(db_, "INSERT INTO page_words(page_words) VALUES('integrity-check')", "be checked");
                // The command stores no row: it fails with a corruption code when the table's
                // structure is broken, and fail() turns that into IndexDamaged.
                exec(db_, "INSERT INTO point_words(point_words) VALUES('integrity-check')", "be checked");
            }
            return;
        } catch (const IndexDamaged&) {
            // Closed before the files are deleted, as some systems refuse to delete an open file
            // and the old connection would go on using the deleted one.
            sqlite3_close(db_);
            db_ = nullptr;
            if (attempt > 0 || check_ != Check::Whole) throw;
            remove_files(path_);
            rebuilt_ = true;
        } catch (...) {
            // The destructor does not run when the constructor throws, so the connection is closed
            // here. The file is kept, since the failure may lie outside it.
            sqlite3_close(db_);
            db_ = nullptr;
            throw;
        }
    }
}

void SearchIndex::create_schema() {
    // Has to come before the transaction, because SQLite cannot switch the journal mode inside
    // one.
    use_write_ahead_log(db_);
    // Tables and version number appear together or not at all. If setup is interrupted, the
    // version stays 0 and the next opening repeats it; IF NOT EXISTS lets a second window go
    // through the same steps unharmed.
    Transaction transaction(db_);
    exec(db_,
         "CREATE TABLE IF NOT EXISTS documents(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, size "
         "INTEGER, "
         "modified INTEGER, hash BLOB, position INTEGER, page_count INTEGER, complete INTEGER);"
         "CREATE TABLE IF NOT EXISTS pages(id INTEGER PRIMARY KEY, document INTEGER NOT NULL, page INTEGER "
         "NOT "
         "NULL, label TEXT, heading TEXT, lines BLOB, text_bytes INTEGER, recognized INTEGER);"
         "CREATE INDEX IF NOT EXISTS pages_by_document ON pages(document, page);"
         // The words only, without a copy of them: the lines are kept, packed, in pages.
         "CREATE VIRTUAL TABLE IF NOT EXISTS page_words USING fts5(words, content='', columnsize=0, "
         "tokenize='ascii');"
         "CREATE VIRTUAL TABLE IF NOT EXISTS point_words USING fts5(document UNINDEXED, page UNINDEXED, id "
         "UNINDEXED, kind UNINDEXED, text UNINDEXED, words, tokenize='ascii');",
         "be set up");
    exec(db_, ("PRAGMA user_version=" + std::to_string(schema_version)).c_str(), "be set up");
    transaction.commit();
}

std::vector<IndexedDocument> SearchIndex::documents() const {
    Statement rows(
        db_,
        "SELECT name, size, modified, hash, position, page_count, complete FROM documents ORDER BY "
        "position");
    std::vector<IndexedDocument> documents;
    while (rows.step()) documents.push_back(document_from(rows));
    return documents;
}

std::optional<IndexedDocument> SearchIndex::document(const QString& name) const {
    Statement row(
        db_,
        "SELECT name, size, modified, hash, position, page_count, complete FROM documents WHERE name = ?");
    row.bind(1, name);
    if (!row.step()) return std::nullopt;
    return document_from(row);
}

std::optional<qint64> SearchIndex::document_id(const QString& name) const {
    Statement row(db_, "SELECT id FROM documents WHERE name = ?");
    row.bind(1, name);
    if (!row.step()) return std::nullopt;
    return row.integer(0);
}

// Opens no transaction of its own: begin_document and remove_document call it inside theirs, so
// that page_words and pages cannot come apart halfway.
void SearchIndex::remove_pages(qint64 id) {
    // The words table keeps no copy of its text: taking a page out names the words it was given.
    Statement pages(db_, "SELECT id, lines FROM pages WHERE document = ?");
    pages.bind(1, id);
    Statement forget(db_, "INSERT INTO page_words(page_words, rowid, words) VALUES('delete', ?, ?)");
    while (pages.step()) {
        // The delete command must be given the very words that were inserted, or the full-text
        // index goes wrong. They are made again from the stored lines, so a change to
        // indexed_words calls for a higher schema_version.
        forget.bind(1, pages.integer(0)).bind(2, indexed_words(unpack_lines(pages.blob(1)).join(u'\n')));
        forget.run();
    }
    // Comes last, as the loop above needs the stored lines to name the words.
    Statement drop(db_, "DELETE FROM pages WHERE document = ?");
    drop.bind(1, id).run();
}

void SearchIndex::begin_document(const IndexedDocument& document) {
    Transaction transaction(db_);
    if (const auto id = document_id(document.name)) remove_pages(*id);
    // On a known name the row is updated in place and keeps its id, which pages refer to. Complete
    // is set to 0 whatever the caller passed, so a reading that breaks off is recognized as
    // unfinished.
    Statement upsert(db_,
                     "INSERT INTO documents(name, size, modified, hash, position, page_count, complete) "
                     "VALUES(?, ?, ?, ?, ?, ?, 0) ON CONFLICT(name) DO UPDATE SET size = excluded.size, "
                     "modified = excluded.modified, hash = excluded.hash, position = excluded.position, "
                     "page_count = excluded.page_count, complete = 0");
    upsert.bind(1, document.name)
        .bind(2, document.stamp.size)
        .bind(3, document.stamp.modified_ms)
        .bind(4, document.stamp.hash)
        .bind(5, document.position)
        .bind(6, document.page_count)
        .run();
    transaction.commit();
}

void SearchIndex::add_pages(const QString& name, const std::vector<IndexedPage>& pages) {
    Transaction transaction(db_);
    const auto id = document_id(name);
    // The row must have been made by begin_document. For an unknown name, for instance a document
    // removed meanwhile, nothing has been written yet and the batch is dropped.
    if (!id) return;
    Statement insert(db_,
                     "INSERT INTO pages(document, page, label, heading, lines, text_bytes, recognized) "
                     "VALUES(?, ?, ?, ?, ?, "
                     "?, ?)");
    Statement words(db_, "INSERT INTO page_words(rowid, words) VALUES(?, ?)");
    for (const IndexedPage& page : pages) {
        // The page is indexed as one text, not line by line, so that a phrase running over a line
        // break is found too.
        const QString text = page.lines.join(u'\n');
        insert.bind(1, *id)
            .bind(2, page.page_index)
            .bind(3, page.label)
            .bind(4, page.heading_at_top)
            .bind(6, text.toUtf8().size())
            .bind(7, qint64(page.recognized ? 1 : 0));
        // Null stands for a page that could not be read. A readable page without text stores a
        // short blob instead, and so pages_with_text can tell the two apart.
        if (page.readable)
            insert.bind(5, pack_lines(page.lines));
        else
            insert.bind_null(5);
        insert.run();
        // The row id of the page just inserted becomes that of its words, which is what search()
        // joins on. It has to be asked for before another insert changes it.
        words.bind(1, sqlite3_last_insert_rowid(db_)).bind(2, indexed_words(text));
        words.run();
    }
    transaction.commit();
}

// Until this runs, pages_with_text answers null for the document, while search() already finds the
// pages added so far.
void SearchIndex::finish_document(const QString& name) {
    Statement done(db_, "UPDATE documents SET complete = 1 WHERE name = ?");
    done.bind(1, name).run();
}

// Leaves the pages, the page count and the complete flag alone, so it fits only when the content,
// and with it the stored text, is unchanged.
void SearchIndex::update_document(const IndexedDocument& document) {
    Statement update(db_,
                     "UPDATE documents SET size = ?, modified = ?, hash = ?, position = ? WHERE name = ?");
    update.bind(1, document.stamp.size)
        .bind(2, document.stamp.modified_ms)
        .bind(3, document.stamp.hash)
        .bind(4, document.position)
        .bind(5, document.name)
        .run();
}

void SearchIndex::remove_document(const QString& name) {
    Transaction transaction(db_);
    if (const auto id = document_id(name)) {
        remove_pages(*id);
        Statement drop(db_, "DELETE FROM documents WHERE id = ?");
        drop.bind(1, *id).run();
    }
    // Outside the condition above, since points are stored by document name and may exist without
    // a row in documents.
    Statement points(db_, "DELETE FROM point_words WHERE document = ?");
    points.bind(1, name).run();
    transaction.commit();
}

// Old points go and new ones come in one transaction, so a reader never sees the document half
// filled. An empty list just clears them.
void SearchIndex::set_points(const QString& name, const std::vector<IndexedPoint>& points) {
    Transaction transaction(db_);
    Statement drop(db_, "DELETE FROM point_words WHERE document = ?");
    drop.bind(1, name).run();
    Statement insert(
        db_, "INSERT INTO point_words(document, page, id, kind, text, words) VALUES(?, ?, ?, ?, ?, ?)");
    for (const IndexedPoint& point : points) {
        // The point's id is found with its remark.
        const std::pair<int, const QString*> texts[] = {{int(SearchHit::Kind::Remark), &point.internal},
                                                        {int(SearchHit::Kind::Response), &point.response}};
        for (const auto& [kind, text] : texts) {
            // An empty response gets no row, but an empty remark does, because its row carries the
            // id: a point with neither text can still be found by its id.
            if (text->trimmed().isEmpty() && kind == int(SearchHit::Kind::Response)) continue;
            // The id goes into the searchable words but not into the stored text, so a hit on the
            // id alone has nothing to mark in the line.
            const QString words = kind == int(SearchHit::Kind::Remark) ? indexed_words(point.id + ' ' + *text)
                                                                       : indexed_words(*text);
            insert.bind(1, name)
                .bind(2, point.page_index)
                .bind(3, point.id)
                .bind(4, kind)
                .bind(5, *text)
                .bind(6, words);
            insert.run();
        }
    }
    transaction.commit();
}

std::vector<SearchHit> SearchIndex::search(const SearchQuery& query, int limit, int lines_per_page) const {
    std::vector<SearchHit> hits;
    if (query.empty()) return hits;
    const QString expression = fts_expression(query);
    // A line holds a phrase only where it holds the phrase's first word.
    QStringList first_words;
    // Relies on each phrase having at least one word.
    for (const SearchPhrase& phrase : query.phrases) first_words << phrase.words.front();
    // A cheap test that spares most lines the full matching. It looks for the word anywhere, even
    // inside a longer one, so it may let a line through in vain; phrase_matches decides.
    const auto may_hold = [&](const QString& line) {
        const QString folded = fold_with_sources(line).text;
        return std::any_of(first_words.cbegin(), first_words.cend(),
                           [&](const QString& word) { return folded.contains(word); });
    };

    Statement pages(
        db_,
        "SELECT d.name, p.page, p.label, p.heading, p.lines, p.recognized FROM page_words w JOIN pages p ON "
        "p.id = "
        "w.rowid JOIN documents d ON d.id = p.document WHERE page_words MATCH ? ORDER BY d.position, "
        "p.page LIMIT ?");
    // The limit counts pages, not hits: with 10 pages and 3 lines per page up to 30 hits may come
    // back. SQLite takes a negative LIMIT as none.
    pages.bind(1, expression).bind(2, qint64(limit));
    while (pages.step()) {
        SearchHit page_hit;
        page_hit.kind = SearchHit::Kind::Page;
        page_hit.document = pages.text(0);
        page_hit.page_index = int(pages.integer(1));
        page_hit.printed_page = pages.text(2);
        page_hit.recognized = pages.integer(5) != 0;
        const QString heading_at_top = pages.text(3);
        const QStringList lines = unpack_lines(pages.blob(4));
        int found = 0;
        for (int i = 0; i < lines.size() && found < lines_per_page; ++i) {
            const QString& line = lines[i];
            if (!may_hold(line)) continue;
            auto marks = phrase_matches(search_words(line), query);
            if (marks.empty()) continue;
            SearchHit hit = page_hit;
            hit.line = line;
            hit.marks = std::move(marks);
            // Looked up in the page's own lines by index, so shortening the hit's line afterwards
            // does not matter.
            hit.clause = clause_at(lines, i, heading_at_top);
            cut_before_first_mark(hit);
            hits.push_back(std::move(hit));
            ++found;
        }
        // The words stand on the page, but not in one line (a phrase across a line break).
        if (found == 0) {
            // Shows the first line holding one of the first words, or the page's first line if
            // none does. The hit has no marks, as no single line matched.
            int at = 0;
            for (int i = 0; i < lines.size(); ++i)
                if (may_hold(lines[i])) {
                    at = i;
                    break;
                }
            page_hit.line = lines.value(at);
            // For a page without lines this gives min(0, -1) = -1, so clause_at touches no line
            // and returns the page's opening heading.
            page_hit.clause = clause_at(lines, std::min(at, int(lines.size()) - 1), heading_at_top);
            hits.push_back(std::move(page_hit));
        }
    }

    // The outer join keeps points whose document has no row in documents; their position is null,
    // which SQLite sorts first.
    Statement points(
        db_,
        "SELECT w.document, w.page, w.id, w.kind, w.text FROM point_words w LEFT JOIN documents d ON "
        "d.name = w.document WHERE point_words MATCH ? ORDER BY d.position, w.document, w.page, "
        "w.kind LIMIT ?");
    points.bind(1, expression).bind(2, qint64(limit));
    while (points.step()) {
        SearchHit hit;
        hit.kind = SearchHit::Kind(points.integer(3));
        hit.document = points.text(0);
        hit.page_index = int(points.integer(1));
        hit.point_id = points.text(2);
        const QStringList lines = points.text(4).split(u'\n');
        // Stays as it is when no line matches by itself, as with a hit on the point's id or a
        // phrase across two lines.
        hit.line = lines.value(0);
        for (const QString& line : lines) {
            auto marks = phrase_matches(search_words(line), query);
            if (!marks.empty()) {
                hit.line = line;
                hit.marks = std::move(marks);
                cut_before_first_mark(hit);
                // One hit per remark or response, at its first matching line, however many lines
                // match.
                break;
            }
        }
        hits.push_back(std::move(hit));
    }
    return hits;
}

std::optional<std::vector<int>> SearchIndex::pages_with_text(const QString& name,
                                                             const QString& needle) const {
    const auto document = this->document(name);
    // Null tells the caller that the index cannot answer yet, unlike an empty list, which says
    // that no page qualifies.
    if (!document || !document->complete) return std::nullopt;
    const QString key = find_key(needle);
    std::vector<int> pages;
    // A needle of only blanks or hyphens folds to nothing, and an empty key would be contained in
    // every page.
    if (key.isEmpty()) return pages;
    // Every keystroke in the find bar asks again: the document's pages are folded once.
    FindKeys& keys = find_keys_[name];
    // The stamp changes when a document is read anew from a changed file, and the folded pages are
    // then made again. An entry just created by the lookup has no pages and is filled here too.
    if (keys.stamp != document->stamp || keys.pages.empty()) {
        keys = {document->stamp, {}};
        Statement rows(
            db_,
            "SELECT p.page, p.lines FROM pages p JOIN documents d ON d.id = p.document WHERE d.name = ? "
            "ORDER BY p.page");
        rows.bind(1, name);
        while (rows.step())
            keys.pages.push_back(
                {int(rows.integer(0)), rows.is_null(1), find_key(unpack_lines(rows.blob(1)).join(u'\n'))});
    }
    // Unread pages are listed whatever the needle, since the index cannot rule them out.
    for (const FindKeys::Page& page : keys.pages)
        if (page.unread || page.key.contains(key)) pages.push_back(page.index);
    return pages;
}

// The sum over no rows is null, hence the coalesce. Length counts characters for text but bytes
// for a blob, so the cast makes "é" count as 2, in line with the UTF-8 sizes stored for pages.
qint64 SearchIndex::text_bytes() const {
    qint64 total = 0;
    Statement pages(db_, "SELECT coalesce(sum(text_bytes), 0) FROM pages");
    if (pages.step()) total += pages.integer(0);
    Statement points(db_, "SELECT coalesce(sum(length(CAST(text AS BLOB))), 0) FROM point_words");
    if (points.step()) total += points.integer(0);
    return total;
}

// A missing log file counts as 0 bytes.
qint64 SearchIndex::file_bytes() const {
    // What a checkpoint has not moved into the file yet counts too.
    return QFileInfo(path_).size() + QFileInfo(path_ + "-wal").size();
}

}  // namespace tallimar
