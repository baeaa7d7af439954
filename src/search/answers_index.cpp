/*
 * Keeps the answers of earlier projects in an SQLite file and finds those that fit a point or a
 * response being typed. set_project replaces a project's answers in one transaction, writing each
 * to the answers table and its words to the full-text table answer_words under the same row id.
 * find turns its two texts into one full-text query, then sifts the ranked rows by shared words
 * and repeated wording. The words table can only be emptied by naming the words it was given, so
 * adding and dropping must derive them in the same way. A file that is damaged or has another
 * schema version is deleted and made anew on opening.
 */
#include "search/answers_index.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <optional>

#include "base/error.h"
#include "search/search_words.h"
#include "search/sqlite_statement.h"

namespace tallimar {

namespace {

// Raised whenever what is stored, or how, changes: a file of another build is made anew.
constexpr int schema_version = 1;
// An answer scoring below this share of the best one's score is not offered.
constexpr double weak_share = 0.3;

// Marks the failures that deleting the file and starting again can cure. open() catches this type
// apart from other errors, which leave the file alone.
class Damaged : public Error {
public:
    using Error::Error;
};

// The error handler built into the statement and transaction types below. The message is taken
// from the connection when there is one, since that says more than the bare code; without one the
// code's general text has to do.
[[noreturn]] void fail(sqlite3* db, int code, const char* what) {
    const QString message =
        QStringLiteral("The answers index could not %1: %2")
            .arg(QString::fromUtf8(what), QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
    // Extended result codes carry the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267,
    // and 267 & 0xff is 11, SQLITE_CORRUPT. Comparing the whole code would miss such variants.
    const int primary = code & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_SCHEMA)
        throw Damaged(message.toStdString());
    throw Error(message.toStdString());
}

void exec(sqlite3* db, const char* sql, const char* what) { sqlite_exec<fail>(db, sql, what); }

using Statement = SqliteStatement<fail>;
using Transaction = SqliteTransaction<fail>;

// The write-ahead log, shared memory and journal files belong to the database beside them, so they
// go with it and are not left next to a new one. A file that does not exist is no error here.
void remove_files(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + suffix);
}

}  // namespace

namespace {

// Words of every requirement, in the languages specifications come in: sharing one of them says
// nothing of whether two clauses ask the same.
const QSet<QString>& words_of_every_clause() {
    static const QSet<QString> words{
        "the",  "and",    "shall",   "with", "for",  "all",    "are",    "this",   "that", "will",
        "must", "should", "from",    "not",  "per",  "each",   "its",    "any",    "into", "than",
        "such", "may",    "been",    "have", "has",  "der",    "die",    "das",    "und",  "mit",
        "für",  "den",    "dem",     "ist",  "sind", "muss",   "müssen", "werden", "een",  "het",
        "van",  "met",    "voor",    "zijn", "moet", "moeten", "worden", "les",    "des",  "pour",
        "avec", "doit",   "doivent", "être", "une",  "sont",   "dans"};
    return words;
}

}  // namespace

// The words of substance of a text, folded, as the query takes them.
QSet<QString> substance_words(const QString& text) {
    // A set, so a word repeated in the text counts once when shared words are counted in find().
    QSet<QString> words;
    for (const SearchWord& word : search_words(text))
        if (word.folded.size() >= 3 && !words_of_every_clause().contains(word.folded))
            words.insert(word.folded);
    return words;
}

// How many words of substance an answer must share with the point (or with what was typed) to be
// offered: one shared word ("pump") is chance in a tender about pumps.
constexpr qsizetype shared_words_wanted = 2;

// Builds the full-text query for one column: the folded words pump, shall, seal, pump give
// point_words : ("pump" OR "seal"). Words are joined by OR, so one match is enough for a row to be
// ranked; find() applies the stricter test afterwards.
QString answer_words_expression(const QString& column, const QString& text) {
    QStringList words;
    QSet<QString> seen;
    for (const SearchWord& word : search_words(text)) {
        if (word.folded.size() < 3 || seen.contains(word.folded) ||
            words_of_every_clause().contains(word.folded))
            continue;
        seen.insert(word.folded);
        // A word holds letters and digits only; quoted, it can never be read as an operator.
        words << u'"' + word.folded + u'"';
        // Only words that were kept count towards the limit, in text order, so whatever follows in
        // a long text has no part in the query.
        if (words.size() == AnswersIndex::query_words) break;
    }
    // Empty parentheses would be a syntax error in a full-text query, so a text without usable
    // words gives an empty string, which find() leaves out.
    if (words.isEmpty()) return QString();
    return column + QStringLiteral(" : (") + words.join(QStringLiteral(" OR ")) + u')';
}

// Falls back where a field is blank: no name, folder /work/Depot, date 2021, no clause, document
// spec.pdf and point 12 give "Depot (2021) · spec.pdf, point 12".
QString answer_source(const EarlierAnswer& answer) {
    QString project = answer.project_name.trimmed();
    if (project.isEmpty()) project = QFileInfo(answer.project_folder).fileName();
    if (!answer.project_date.trimmed().isEmpty())
        project += QStringLiteral(" (%1)").arg(answer.project_date.trimmed());
    const QString clause = answer.clause.trimmed().isEmpty()
                               ? QStringLiteral("%1, point %2").arg(answer.document, answer.point_id)
                               : answer.clause.trimmed();
    return project + QStringLiteral(" · ") + clause;
}

AnswersIndex::AnswersIndex(const QString& path) : path_(path) { open(); }

AnswersIndex::~AnswersIndex() { sqlite3_close(db_); }

QString AnswersIndex::default_path() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/search/answers.sqlite";
}

// Different spellings of one path, such as a trailing slash or a ".." inside it, give one key. The
// unique folder column, the upsert and the exclusion of the open project in find() compare these
// strings exactly, so a folder has to pass through here before it is stored or looked up.
QString AnswersIndex::folder_key(const QString& project_folder) {
    return QDir::cleanPath(QFileInfo(project_folder).absoluteFilePath());
}

// Makes at most two attempts. A file with another version number throws Damaged on the first, is
// closed and deleted, and the second finds an empty database with version 0 and creates the
// tables.
void AnswersIndex::open() {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    for (int attempt = 0;; ++attempt) {
        try {
            // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not
            // use one AnswersIndex at the same time. NOFOLLOW makes opening fail when the path
            // holds a symbolic link.
            const int code = sqlite3_open_v2(
                path_.toUtf8().constData(), &db_,
                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                nullptr);
            if (code != SQLITE_OK) fail(db_, code, "be opened");
            // Another connection may hold the lock for a moment; wait up to two seconds for it
            // before reporting the database as busy.
            sqlite3_busy_timeout(db_, 2000);
            int version = 0;
            {
                Statement read(db_, "PRAGMA user_version");
                if (read.step()) version = int(read.integer(0));
            }
            // SQLite reports 0 for a database whose version was never set, which covers a new file
            // and one whose creation was not committed.
            if (version == 0) {
                create_schema();
            } else if (version != schema_version) {
                throw Damaged("The answers index was made by another build");
            }
            return;
        } catch (const Damaged&) {
            sqlite3_close(db_);
            db_ = nullptr;
            // Without this a file that stays damaged after being made anew would keep the loop
            // going for ever.
            if (attempt > 0) throw;
            remove_files(path_);
        } catch (...) {
            // The constructor passes this exception on, and a destructor does not run for an
            // object whose constructor threw, so the connection has to be closed here.
            sqlite3_close(db_);
            db_ = nullptr;
            throw;
        }
    }
}

void AnswersIndex::create_schema() {
    // SQLite cannot switch to write-ahead logging inside a transaction, so this comes before one
    // is begun.
    exec(db_, "PRAGMA journal_mode=WAL", "be set up");
    Transaction transaction(db_);
    // With content='' the words table can be searched but gives no text back; its row ids equal
    // answers.id, which is how a match leads to the answer.
    exec(db_,
         "CREATE TABLE IF NOT EXISTS projects(id INTEGER PRIMARY KEY, folder TEXT UNIQUE NOT NULL, "
         "name TEXT, date TEXT);"
         "CREATE TABLE IF NOT EXISTS answers(id INTEGER PRIMARY KEY, project INTEGER NOT NULL, "
         "document TEXT, point TEXT, clause TEXT, text_at_point TEXT, response TEXT);"
         "CREATE INDEX IF NOT EXISTS answers_by_project ON answers(project);"
         "CREATE VIRTUAL TABLE IF NOT EXISTS answer_words USING fts5(point_words, response_words, "
         "content='', tokenize='ascii');",
         "be set up");
    exec(db_, ("PRAGMA user_version=" + std::to_string(schema_version)).c_str(), "be set up");
    transaction.commit();
}

namespace {

// Used both when words are added and when they are taken out, so the two agree. The line break
// keeps the clause's last word apart from the text's first.
QString point_words_of(const QString& clause, const QString& text_at_point) {
    return indexed_words(clause + u'\n' + text_at_point);
}

// Must run inside the caller's transaction and before the rows are deleted, as they are the only
// source of the words to take out. The words must equal those once added, or the index is left
// inconsistent; a change in how they are derived therefore calls for a new schema_version.
void drop_answers(sqlite3* db, qint64 project) {
    // The words table keeps no copy of its text: taking an answer out names the words it was given.
    Statement rows(db, "SELECT id, clause, text_at_point, response FROM answers WHERE project = ?");
    rows.bind(1, project);
    Statement forget(db,
                     "INSERT INTO answer_words(answer_words, rowid, point_words, response_words) "
                     "VALUES('delete', ?, ?, ?)");
    while (rows.step()) {
        forget.bind(1, rows.integer(0))
            .bind(2, point_words_of(rows.text(1), rows.text(2)))
            .bind(3, indexed_words(rows.text(3)));
        forget.run();
    }
    Statement drop(db, "DELETE FROM answers WHERE project = ?");
    drop.bind(1, project).run();
}

}  // namespace

// A folder the index does not know changes nothing.
void AnswersIndex::remove_project(const QString& folder) {
    Transaction transaction(db_);
    Statement find(db_, "SELECT id FROM projects WHERE folder = ?");
    find.bind(1, folder_key(folder));
    if (find.step()) {
        drop_answers(db_, find.integer(0));
        Statement drop(db_, "DELETE FROM projects WHERE id = ?");
        drop.bind(1, find.integer(0)).run();
    }
    transaction.commit();
}

// Replaces whatever the project had, so calling it again adds no duplicates. With no answers the
// project's own row stays, without any answers under it.
void AnswersIndex::set_project(const QString& folder, const QString& name, const QString& date,
                               const std::vector<EarlierAnswer>& answers) {
    Transaction transaction(db_);
    Statement upsert(db_,
                     "INSERT INTO projects(folder, name, date) VALUES(?, ?, ?) ON CONFLICT(folder) DO "
                     "UPDATE SET name = excluded.name, date = excluded.date RETURNING id");
    upsert.bind(1, folder_key(folder)).bind(2, name).bind(3, date);
    if (!upsert.step()) throw Error("The answers index could not keep the project");
    const qint64 project = upsert.integer(0);
    // SQLite refuses to commit while a writing statement still stands on a returned row, so the
    // upsert is run on after its id has been read.
    upsert.run();
    drop_answers(db_, project);
    Statement add(db_,
                  "INSERT INTO answers(project, document, point, clause, text_at_point, response) "
                  "VALUES(?, ?, ?, ?, ?, ?)");
    Statement words(db_, "INSERT INTO answer_words(rowid, point_words, response_words) VALUES(?, ?, ?)");
    for (const EarlierAnswer& answer : answers) {
        // The shortened, trimmed text is what is both stored and indexed, so drop_answers can
        // later work out the same words from the row.
        const QString text = answer.text.left(answer_limit).trimmed();
        if (text.isEmpty()) continue;
        add.bind(1, project)
            .bind(2, answer.document)
            .bind(3, answer.point_id)
            .bind(4, answer.clause)
            .bind(5, answer.text_at_point)
            .bind(6, text);
        add.run();
        // Read straight after the answer's insert, before another insert can change the
        // connection's last row id; it ties the words to their answer.
        words.bind(1, sqlite3_last_insert_rowid(db_))
            .bind(2, point_words_of(answer.clause, answer.text_at_point))
            .bind(3, indexed_words(text));
        words.run();
    }
    transaction.commit();
}

// Gives at most limit answers, best first, from projects other than open_folder. Either text may
// be empty; when neither has a usable word there is no query to run.
std::vector<EarlierAnswer> AnswersIndex::find(const QString& point_text, const QString& typed,
                                              const QString& open_folder, int limit) const {
    QStringList parts;
    for (const QString& part : {answer_words_expression("point_words", point_text),
                                answer_words_expression("response_words", typed)})
        if (!part.isEmpty()) parts << part;
    if (parts.isEmpty() || limit <= 0) return {};
    // The point's own words weigh far more than what was typed so far.
    Statement rows(db_,
                   "SELECT p.folder, p.name, p.date, a.document, a.point, a.clause, a.text_at_point, "
                   "a.response, bm25(answer_words, 10.0, 1.0) FROM answer_words w JOIN answers a ON a.id = "
                   "w.rowid JOIN projects p ON "
                   "p.id = a.project WHERE answer_words MATCH ? AND p.folder <> ? ORDER BY "
                   "bm25(answer_words, 10.0, 1.0) LIMIT ?");
    // With both texts the query reads point_words : (...) OR response_words : (...), so a match in
    // either column is enough.
    rows.bind(1, parts.join(QStringLiteral(" OR ")))
        .bind(2, folder_key(open_folder))
        .bind(3, qint64(limit) * 4);
    std::vector<EarlierAnswer> found;
    QSet<QString> texts;
    const QSet<QString> point_words = substance_words(point_text);
    const QSet<QString> typed_words = substance_words(typed);
    // A point of a single word of substance can share no more than that one.
    const auto wanted = [](const QSet<QString>& asked) {
        // Five words of substance ask for two shared ones, a single word for one, and none for
        // zero.
        return std::min(shared_words_wanted, asked.size());
    };
    // bm25 is negative, better the lower; an answer that shares only a common word or two with the
    // point, far behind the best, is no answer to it.
    std::optional<double> best;
    while (rows.step() && int(found.size()) < limit) {
        const double score = -sqlite3_column_double(rows.handle(), 8);
        // The first row sets the measure even if it is itself turned down further on.
        if (!best) best = score;
        // Rows come best first, so the remaining ones score no better and the loop can end: with a
        // best score of 10, anything under 3 is left out.
        if (score < *best * weak_share) break;
        EarlierAnswer answer{rows.text(0), rows.text(1), rows.text(2), rows.text(3),
                             rows.text(4), rows.text(5), rows.text(6), rows.text(7)};
        // intersect() changes the set it is called on, so it works on a copy and point_words stays
        // whole for the next row.
        const qsizetype on_point =
            QSet<QString>(point_words)
                .intersect(substance_words(answer.clause + u' ' + answer.text_at_point))
                .size();
        const qsizetype on_typed = QSet<QString>(typed_words).intersect(substance_words(answer.text)).size();
        // An answer is dropped only when it fails on both texts: sharing one of three point words,
        // it still passes if it shares two typed ones. The isEmpty() tests are needed because an
        // empty text wants zero words and would otherwise always pass.
        if ((point_words.isEmpty() || on_point < wanted(point_words)) &&
            (typed_words.isEmpty() || on_typed < wanted(typed_words)))
            continue;
        // Answers whose texts give the same indexed words count as one; the better ranked is kept,
        // and the repeat does not use up the limit.
        const QString same = indexed_words(answer.text);
        if (texts.contains(same)) continue;
        texts.insert(same);
        found.push_back(std::move(answer));
    }
    return found;
}

}  // namespace tallimar
