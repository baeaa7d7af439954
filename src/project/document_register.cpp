/*
 * Keeps a JSON register of a project's documents and works out the fingerprints and relative names
 * it is filled with. Reading turns a missing or unusable file into an empty register. A change
 * takes the lock, reads, applies the caller's function and writes the file back. In memory, find()
 * and entry() both rely on the constructors having put an object under the documents key.
 */
#include "project/document_register.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>

#include "base/error.h"
#include "files/checked_file.h"
#include "files/exclusive_lock.h"
#include "files/json_text.h"
#include "project/project_files.h"

namespace tallimar {

namespace {

constexpr char documents_key[] = "documents";
constexpr char fingerprint_key[] = "fingerprint";
constexpr char superseded_key[] = "superseded_by";

// The register is a few hundred bytes per document; nothing real comes near this.
constexpr qint64 register_read_limit = 8 * 1024 * 1024;

// A change is a read and a write of a small file: waiting longer than this means the other holder
// hangs, and the stale time lets a crashed holder's lock go soon.
constexpr ExclusiveLock::Times register_lock_times{std::chrono::milliseconds(5000), std::chrono::seconds(20)};

// Recorded fingerprints depend on this span: another value gives large documents a different hash
// under the same v1 prefix, and they are no longer matched.
constexpr qint64 fingerprint_span = 1024 * 1024;

QString register_path(const QString& project_folder) {
    return QDir(project_folder).filePath(QString::fromLatin1(document_register_file_name));
}

QString text_member(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace

DocumentRegister::DocumentRegister() : content_(Json::object()) { content_[documents_key] = Json::object(); }

DocumentRegister::DocumentRegister(Json content) : content_(std::move(content)) {
    if (!content_.is_object()) throw Error("The document register does not hold an object");
    if (!content_.contains(documents_key)) content_[documents_key] = Json::object();
    if (!content_[documents_key].is_object())
        throw Error("The document register's \"documents\" member is not an object");
}

// Null for an unknown name and for an entry that is not an object. The pointer leads into content_
// and is good only until the register changes.
const Json* DocumentRegister::find(const QString& name) const {
    const Json& documents = content_[documents_key];
    const auto it = documents.find(name.toStdString());
    return it != documents.end() && it->is_object() ? &*it : nullptr;
}

Json& DocumentRegister::entry(const QString& name) {
    Json& value = content_[documents_key][name.toStdString()];
    // An entry of another form than this program writes is replaced by one it can keep facts in.
    if (!value.is_object()) value = Json::object();
    return value;
}

QString DocumentRegister::fingerprint(const QString& name) const {
    const Json* found = find(name);
    return found ? text_member(*found, fingerprint_key) : QString();
}

QString DocumentRegister::superseded_by(const QString& name) const {
    const Json* found = find(name);
    return found ? text_member(*found, superseded_key) : QString();
}

QStringList DocumentRegister::names_with_fingerprint(const QString& fingerprint) const {
    QStringList names;
    // Entries without a fingerprint read as empty too, and would all match an empty one.
    if (fingerprint.isEmpty()) return names;
    for (const auto& [name, value] : content_[documents_key].items())
        if (value.is_object() && text_member(value, fingerprint_key) == fingerprint)
            names << QString::fromStdString(name);
    return names;
}

void DocumentRegister::set_fingerprint(const QString& name, const QString& fingerprint) {
    entry(name)[fingerprint_key] = fingerprint.toStdString();
}

void DocumentRegister::set_superseded_by(const QString& name, const QString& newer) {
    Json& value = entry(name);
    if (newer.isEmpty())
        value.erase(superseded_key);
    else
        value[superseded_key] = newer.toStdString();
}

DocumentRegister read_document_register(const QString& project_folder, QString* fault) {
    const QString path = register_path(project_folder);
    // A link whose target is missing does not count as existing. It is let through to the read, so
    // that it is reported and not taken for no register.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return {};
    try {
        const QByteArray bytes = read_regular_file(path, register_read_limit);
        return DocumentRegister(read_json_text(std::string_view(bytes.constData(), size_t(bytes.size()))));
    } catch (const std::exception& error) {
        // *fault is written only on failure, so a caller that tests it must pass an empty string
        // in.
        if (fault) *fault = error_text_in(error, project_folder);
        return {};
    }
}

QString document_register_lock_path(const QString& project_folder) {
    return register_path(project_folder) + QStringLiteral(".lock");
}

void update_document_register(const QString& project_folder,
                              const std::function<void(DocumentRegister&)>& change) {
    const QString path = register_path(project_folder);
    ExclusiveLock lock(document_register_lock_path(project_folder), register_lock_times);
    if (!lock.held())
        throw Error(lock.unmakeable()
                        ? "The document register's lock cannot be made in " + project_folder.toStdString()
                        : "Another Tallimar is changing the document register of " +
                              project_folder.toStdString());
    // Refused before anything is read: the register is never written through a link.
    refuse_unsafe_target(path);
    // Read only once the lock is held: a copy read earlier could lack another window's change, and
    // writing it back would undo that change.
    DocumentRegister documents;
    if (QFileInfo::exists(path)) {
        QString fault;
        documents = read_document_register(project_folder, &fault);
        // The copy comes before the write that replaces the file. If it fails, the exception
        // leaves the unreadable register in place.
        if (!fault.isEmpty()) keep_backup_copy(path);
    }
    change(documents);
    write_project_file(project_folder, QString::fromLatin1(document_register_file_name), documents.json());
}

QString document_fingerprint(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error("Cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    const qint64 size = file.size();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The size goes in first, ended by a newline so that its digits cannot run into the content.
    hash.addData(QByteArray::number(size) + '\n');
    const QByteArray head = file.read(fingerprint_span);
    // A short read throws, since a hash over fewer bytes would pass for another document's.
    if (head.size() != qMin(size, fingerprint_span))
        throw Error("Cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    hash.addData(head);
    if (size > fingerprint_span) {
        // The tail never overlaps the head: at 1.5 MiB it starts at 1 MiB and is 0.5 MiB long, at
        // 5 MiB it starts at 4 MiB and is 1 MiB long. Up to 2 MiB the whole content is hashed.
        const qint64 tail_start = qMax(fingerprint_span, size - fingerprint_span);
        if (!file.seek(tail_start)) throw Error("Cannot read " + path.toStdString());
        const QByteArray tail = file.read(size - tail_start);
        if (tail.size() != size - tail_start)
            throw Error("Cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
        hash.addData(tail);
    }
    return QStringLiteral("v1:") + QString::fromLatin1(hash.result().toHex());
}

QString register_name_of(const QString& project_folder, const QString& document_path) {
    if (project_folder.isEmpty() || document_path.isEmpty()) return QString();
    const QString folder = QDir::cleanPath(QFileInfo(project_folder).absoluteFilePath());
    const QString document = QDir::cleanPath(QFileInfo(document_path).absoluteFilePath());
    // For the folder /p/a, /p/a/sub/x.pdf gives sub/x.pdf, while /p/b/x.pdf gives ../b/x.pdf and
    // is turned away below. The result stays absolute for a document on another Windows drive.
    const QString relative = QDir(folder).relativeFilePath(document);
    if (relative.isEmpty() || relative.startsWith(QLatin1String("../")) || relative == QLatin1String("..") ||
        QDir::isAbsolutePath(relative))
        return QString();
    return relative;
}

QString superseding_document(const DocumentRegister& documents, const QString& project_folder,
                             const QString& name) {
    // Only one step is followed: with A superseded by B and B by C, the answer for A is B.
    const QString newer = documents.superseded_by(name);
    // A document entered as its own successor counts as not superseded, or nothing would stand in
    // its place.
    if (newer.isEmpty() || newer == name) return QString();
    // A name from a file colleagues share: only a name inside the project folder is looked at.
    if (newer.contains(QLatin1String("..")) || QDir::isAbsolutePath(newer)) return QString();
    return QFileInfo(QDir(project_folder).filePath(newer)).isFile() ? newer : QString();
}

}  // namespace tallimar
