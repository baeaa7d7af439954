#include "review/comment_file.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include "files/atomic_file.h"
#include "files/json_text.h"

namespace tallimar {

namespace {

using Kind = CommentFileError::Kind;

// Stamps are compared only within one run of the program, so Qt's per-process hash is fine.
std::size_t content_hash(const QByteArray& bytes) { return qHash(QByteArrayView(bytes), 0); }

FileStamp stamp_for(const QString& path, const QByteArray& content) {
    const QFileInfo info(path);
    return {content.size(), info.lastModified(), content_hash(content)};
}

[[noreturn]] void wrong_shape(const std::string& what) { throw CommentFileError(Kind::WrongShape, what); }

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
        throw CommentFileError(Kind::NotJson, std::string("not valid JSON text in UTF-8: ") + error.what());
    }
    if (!content.is_object()) wrong_shape("the top level is not an object");
    if (page_count) {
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CommentFileError(
            Kind::Unreadable,
            QStringLiteral("Could not open %1: %2").arg(path, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw CommentFileError(
            Kind::Unreadable,
            QStringLiteral("Could not read %1: %2").arg(path, file.errorString()).toStdString());
    file.close();
    Json content = parse_comment_file(bytes, page_count);
    if (stamp) *stamp = stamp_for(path, bytes);
    return content;
}

CommentStore load_comment_file(const QString& path, std::optional<int> page_count) {
    FileStamp stamp;
    CommentStore store(read_comment_file(path, page_count, &stamp));
    store.remember_file(path, std::move(stamp));
    return store;
}

void write_comment_file(CommentStore& store, const QString& path) {
    const std::string text = comment_file_text(store);
    const QByteArray bytes(text.data(), qsizetype(text.size()));
    write_file_atomically(path, bytes);
    store.remember_file(path, stamp_for(path, bytes));
}

std::optional<QString> refusal_to_replace(const CommentStore& store, const QString& path) {
    const QFileInfo info(path);
    // Only an existing file can hold someone's points; anything else fails in the write itself.
    if (!info.exists() || info.isDir()) return std::nullopt;
    const QString refusal =
        QStringLiteral("%1 exists and its content was not loaded; it is left unchanged (load it first)")
            .arg(path);
    const FileStamp* known = store.remembered_file(path);
    if (!known || known->size != info.size() || known->modified != info.lastModified()) return refusal;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return refusal;
    if (content_hash(file.readAll()) != known->content_hash) return refusal;
    return std::nullopt;
}

}  // namespace tallimar
