/*
 * Moves comments between a CommentStore and the bytes of its file, and decides whether a file on
 * disk may be replaced. Reading goes from the link check through the bytes and the parser to the
 * shape checks, and ends in a stamp of what was read. Writing gives the points keys, makes the
 * text, tests its size, replaces the file atomically and then stamps what was written. The store
 * keeps that stamp per path, and refusal_to_replace compares it with the disk. The write functions
 * make no such comparison themselves, so a caller that must not overwrite a colleague's points has
 * to ask first.
 */
#include "review/comment_file.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "files/atomic_file.h"
#include "files/checked_file.h"
#include "files/json_text.h"
#include "review/naming.h"
#include "review/point_key.h"

namespace tallimar {

namespace {

using Kind = CommentFileError::Kind;

// Stamps are compared only within one run of the program, so Qt's per-process hash is fine.
std::size_t content_hash(const QByteArray& bytes) { return qHash(QByteArrayView(bytes), 0); }

// The content snapshot stays null here: comparing needs just size and hash, and callers that hold
// the parsed points add them.
FileStamp stamp_for(const QByteArray& content) { return {content.size(), content_hash(content), nullptr}; }

[[noreturn]] void wrong_shape(const std::string& what) { throw CommentFileError(Kind::WrongShape, what); }

// An absent coordinate passes, but one present as null or as a string such as "0.5" is refused.
void check_page(const Json& page, const std::string& key) {
    if (!page.is_object()) wrong_shape("the entry of page key \"" + key + "\" is not an object");
    for (const auto& [id, record] : page.items()) {
        if (!record.is_object())
            wrong_shape("point \"" + id + "\" under page key \"" + key + "\" is not an object");
        for (const char* name : {"norm_x", "norm_y"}) {
            const auto it = record.find(name);
            if (it != record.end() && !it->is_number())
                wrong_shape(std::string("\"") + name + "\" of point \"" + id + "\" is not a number");
        }
    }
}

}  // namespace

std::string comment_file_text(const CommentStore& store) {
    return write_json_text(store.json(), JsonEscaping::KeepNonAscii);
}

Json parse_comment_file(const QByteArray& bytes, std::optional<int> page_count) {
    Json content;
    try {
        content = read_json_text(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const JsonError& error) {
        // Stays empty when the parser gives no offset, so the message then starts with the error
        // itself.
        std::string where;
        if (error.offset() != std::string::npos) {
            const TextPlace place =
                place_in_text(std::string_view(bytes.constData(), std::size_t(bytes.size())), error.offset());
            where = "line " + std::to_string(place.line) + ", column " + std::to_string(place.column) + ": ";
        }
        throw CommentFileError(Kind::NotJson, where + error.plain(), error.what());
    }
    if (!content.is_object()) wrong_shape("the top level is not an object");
    if (page_count) {
        // A count of 3 looks up indexes 0, 1 and 2; a page without an entry is accepted, and a
        // count of 0 checks no page.
        for (int i = 0; i < *page_count; ++i) {
            const std::string key = CommentStore::page_key(i);
            const auto it = content.find(key);
            if (it != content.end()) check_page(*it, key);
        }
    } else {
        for (const auto& [key, page] : content.items()) check_page(page, key);
    }
    return content;
}

Json read_comment_file(const QString& path, std::optional<int> page_count, FileStamp* stamp) {
    refuse_linked_review_folder(path, FileRefusal::Access::Read);
    QByteArray bytes;
    try {
        bytes = read_regular_file(path);
    } catch (const FileRefusal&) {
        // Passed on unchanged, ahead of the general handler, so that merge_with_disk can tell a
        // refused file from an unreadable one.
        throw;
    } catch (const std::exception& error) {
        throw CommentFileError(Kind::Unreadable, error.what());
    }
    Json content;
    try {
        content = parse_comment_file(bytes, page_count);
    } catch (const CommentFileError& error) {
        throw CommentFileError(
            error.kind(), QDir::toNativeSeparators(path).toStdString() + "\n" + error.what(), error.detail());
    }
    // Reached once parsing has succeeded, so a failed read leaves the caller's stamp as it was.
    // The hash covers the raw bytes, not a rewritten text: a file formatted differently still
    // matches itself later.
    if (stamp) {
        *stamp = stamp_for(bytes);
        // This snapshot is the base that a later merge and the record of deletions compare
        // against.
        stamp->content = std::make_shared<const Json>(content);
    }
    return content;
}

CommentStore load_comment_file(const QString& path, std::optional<int> page_count) {
    FileStamp stamp;
    CommentStore store(read_comment_file(path, page_count, &stamp));
    store.remember_file(path, std::move(stamp));
    store.mark_saved();
    return store;
}

QByteArray comment_file_bytes(CommentStore& store) {
    // The keys go into the store itself, not just the text, so the store and the bytes agree; they
    // stay there even when the size test below throws.
    give_point_keys(store.json());
    const std::string text = comment_file_text(store);
    if (qint64(text.size()) > read_size_limit)
        throw Error(
            QStringLiteral("the comments would take %1 MB, more than the %2 MB a comment file may hold "
                           "and still be read again. Nothing was written: the points stay unsaved in "
                           "this window. Shorten the longest texts (an imported reply, a response) or "
                           "undo the change that made them this long.")
                .arg(double(text.size()) / (1024 * 1024), 0, 'f', 1)
                .arg(read_size_limit / (1024 * 1024))
                .toStdString());
    return QByteArray(text.data(), qsizetype(text.size()));
}

void write_comment_file(CommentStore& store, const QString& path) {
    write_comment_file(store, path, comment_file_bytes(store));
}

// The bytes must come from the store as it is now: the stamp takes its hash from them but its
// snapshot from the store. A point changed in between would count as saved and enter the merge
// base without being in the file.
void write_comment_file(CommentStore& store, const QString& path, const QByteArray& bytes) {
    refuse_linked_review_folder(path, FileRefusal::Access::Write);
    write_file_atomically(path, bytes);
    // Done after the write, so a failed one leaves the earlier stamp in place and the store not
    // marked as saved.
    FileStamp stamp = stamp_for(bytes);
    stamp.content = std::make_shared<const Json>(store.json());
    store.remember_file(path, std::move(stamp));
    store.mark_saved();
}

std::optional<Refusal> unsafe_file_refusal(const QString& path, const QString& shown_from) {
    try {
        refuse_linked_review_folder(path, FileRefusal::Access::Write);
        refuse_unsafe_target(path);
    } catch (const FileRefusal& refusal) {
        return Refusal{Refusal::Kind::UnsafeFile, refusal.message_in(shown_from)};
    }
    return std::nullopt;
}

std::optional<Refusal> refusal_to_replace(CommentStore& store, const QString& path,
                                          const QString& shown_from) {
    if (std::optional<Refusal> unsafe = unsafe_file_refusal(path, shown_from)) return unsafe;
    const QFileInfo info(path);
    FileStamp* known = store.remembered_file(path);
    // exists() follows links and is false for one whose target is gone; the second test keeps such
    // a link from being reported as a deleted file.
    if (known && !info.exists() && !info.isSymLink())
        return Refusal{Refusal::Kind::Vanished,
                       QStringLiteral("%1 was deleted or moved").arg(info.fileName())};
    // Only an existing file can hold someone's points; anything else fails in the write itself.
    if (!info.exists() || info.isDir()) return std::nullopt;
    if (!known)
        return Refusal{
            Refusal::Kind::NotLoaded,
            QStringLiteral("%1 already holds points that are not loaded here; it is left unchanged")
                .arg(info.fileName())};
    const Refusal changed{
        Refusal::Kind::ChangedOnDisk,
        QStringLiteral("%1 was changed outside Tallimar; it is left unchanged").arg(info.fileName())};
    // With equal sizes only the content tells: an edit can keep the modification time, and a
    // backup or sync tool can touch the file without changing it.
    if (known->size != info.size()) return changed;
    QByteArray bytes;
    try {
        bytes = read_regular_file(path);
    } catch (const std::exception&) {
        // Content that cannot be read cannot be shown to be unchanged, so it is refused like a
        // change.
        return changed;
    }
    // Catches edits that keep the length, such as a status digit going from 1 to 2, which pass the
    // size test above.
    if (content_hash(bytes) != known->content_hash) return changed;
    const FileStamp now = stamp_for(bytes);
    known->size = now.size;
    known->content_hash = now.content_hash;
    return std::nullopt;
}

}  // namespace tallimar
