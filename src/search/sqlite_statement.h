#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QString>

namespace tallimar {

// How a database of this program fails: a function that throws its own error for the code (and
// never returns), so that each index says in its own words which file failed and how.
using SqliteFail = void (*)(sqlite3* db, int code, const char* what);

template <SqliteFail Fail>
void sqlite_check(sqlite3* db, int code, const char* what) {
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE) Fail(db, code, what);
}

template <SqliteFail Fail>
void sqlite_exec(sqlite3* db, const char* sql, const char* what) {
    sqlite_check<Fail>(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), what);
}

// One prepared statement, finalized when it goes. Every value is bound as a parameter.
template <SqliteFail Fail>
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql) : db_(db) {
        sqlite_check<Fail>(db, sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr), "prepare a query");
    }
    ~SqliteStatement() { sqlite3_finalize(statement_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, qint64 value) {
        sqlite_check<Fail>(db_, sqlite3_bind_int64(statement_, index, value), "bind a value");
        return *this;
    }
    SqliteStatement& bind(int index, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        sqlite_check<Fail>(
            db_, sqlite3_bind_text(statement_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT),
            "bind a value");
        return *this;
    }
    SqliteStatement& bind(int index, const QByteArray& blob) {
        sqlite_check<Fail>(
            db_, sqlite3_bind_blob(statement_, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT),
            "bind a value");
        return *this;
    }
    SqliteStatement& bind_null(int index) {
        sqlite_check<Fail>(db_, sqlite3_bind_null(statement_, index), "bind a value");
        return *this;
    }
    // True while there is a row.
    bool step() {
        const int code = sqlite3_step(statement_);
        if (code == SQLITE_ROW) return true;
        if (code != SQLITE_DONE) Fail(db_, code, "read or write");
        return false;
    }
    // Runs the statement to its end; it can then be bound and run again.
    void run() {
        while (step()) {
        }
        sqlite3_reset(statement_);
    }
    sqlite3_stmt* handle() const { return statement_; }
    bool is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    qint64 integer(int column) const { return sqlite3_column_int64(statement_, column); }
    QString text(int column) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(statement_, column));
    }
    QByteArray blob(int column) const {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return QByteArray(data, sqlite3_column_bytes(statement_, column));
    }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Everything done between its making and commit is kept or dropped as one.
template <SqliteFail Fail>
class SqliteTransaction {
public:
    explicit SqliteTransaction(sqlite3* db) : db_(db) {
        sqlite_exec<Fail>(db, "BEGIN IMMEDIATE", "begin a change");
    }
    ~SqliteTransaction() {
        if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit() {
        sqlite_exec<Fail>(db_, "COMMIT", "keep a change");
        db_ = nullptr;
    }

private:
    sqlite3* db_;
};

}  // namespace tallimar
