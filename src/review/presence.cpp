#include "review/presence.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QtGlobal>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "base/error.h"
#include "files/atomic_file.h"
#include "files/checked_file.h"
#include "files/json_text.h"
#include "files/lock_policy.h"
#include "review/naming.h"
#include "review/point_author.h"

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

namespace tallimar {

namespace {

constexpr int session_length = 12;
constexpr char lock_suffix[] = ".lock";
constexpr qsizetype lock_suffix_length = sizeof lock_suffix - 1;
// A lock holds a few short texts; anything much larger is not one.
constexpr qint64 lock_size_limit = 8 * 1024;
// The longest texts a lock's fields may hold. A longer name is cut and marked as cut; a longer host,
// machine id or process start is no lock this program wrote, and the file is passed over.
constexpr qsizetype user_length_limit = 100;
constexpr qsizetype host_length_limit = 255;
constexpr qsizetype holder_id_length_limit = 64;
constexpr QChar cut_mark = QChar(0x2026);  // …

namespace key {
constexpr char user[] = "user";
constexpr char since[] = "since";
constexpr char refreshed[] = "refreshed";
}  // namespace key

QString new_session() {
    static constexpr char digits[] = "0123456789abcdef";
    QString session;
    for (int i = 0; i < session_length; ++i)
        session += QLatin1Char(digits[QRandomGenerator::global()->bounded(16)]);
    return session;
}

bool is_session(QStringView text) {
    return text.size() == session_length && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

QString lock_name(const QString& comment_name, const QString& session) {
    return u'.' + comment_name + u'.' + session + QLatin1String(lock_suffix);
}

// Whether entry is named like a lock of any comment file: ".{name}.{session}.lock", name not empty.
bool is_lock_name(const QString& entry) {
    const qsizetype least = 1 + 1 + 1 + session_length + lock_suffix_length;
    if (entry.size() < least || !entry.startsWith(u'.') || !entry.endsWith(QLatin1String(lock_suffix)))
        return false;
    const qsizetype session_at = entry.size() - lock_suffix_length - session_length;
    return entry[session_at - 1] == u'.' && is_session(QStringView(entry).mid(session_at, session_length));
}

bool is_lock_of(const QString& entry, const QString& comment_name) {
    const QString prefix = u'.' + comment_name + u'.';
    return entry.size() == prefix.size() + session_length + lock_suffix_length && entry.startsWith(prefix) &&
           is_lock_name(entry);
}

// Every entry of folder, hidden ones and dangling links included, in no particular order.
QStringList entries_of(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Unsorted);
}

// The lock files of comment_name in folder that are regular files by the listing's own account (a
// link, a folder or a pipe is passed over without a look of its own), in no particular order.
QStringList regular_lock_entries(const QString& folder, const QString& comment_name) {
    namespace fs = std::filesystem;
    QStringList found;
    std::error_code error;
    fs::directory_iterator it(fs::path(QFile::encodeName(folder).toStdString()), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const QString entry = QFile::decodeName(QByteArray::fromStdString(it->path().filename().native()));
        if (!is_lock_of(entry, comment_name)) continue;
        std::error_code type_error;
        if (it->is_symlink(type_error) || type_error) continue;
        if (!it->is_regular_file(type_error) || type_error) continue;
        found << entry;
    }
    return found;
}

// Of the lock files named in entries, those read_lock is to read: the newest presence_read_limit of
// the first presence_stat_limit, newest first, so that a folder of thousands of locks costs a bounded
// number of looks, whatever their names and sizes.
QStringList newest_locks(const QDir& dir, const QStringList& entries) {
    std::vector<std::pair<QDateTime, QString>> dated;
    for (const QString& entry : entries) {
        if (dated.size() >= std::size_t(presence_stat_limit)) break;
        const QString path = QDir::cleanPath(dir.absoluteFilePath(entry));
        if (QDateTime modified = lock_modification_time(path); modified.isValid())
            dated.emplace_back(std::move(modified), path);
    }
    const std::size_t kept = std::min(dated.size(), std::size_t(presence_read_limit));
    std::partial_sort(dated.begin(), dated.begin() + std::ptrdiff_t(kept), dated.end(),
                      [](const auto& x, const auto& y) {
                          return x.first != y.first ? x.first > y.first : x.second < y.second;
                      });
    QStringList newest;
    for (std::size_t i = 0; i < kept; ++i) newest << dated[i].second;
    return newest;
}

QString text_member(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The lock file at path as a presence, idle time and staleness not yet judged; nothing when it is
// not a regular file that holds a lock's JSON.
std::optional<Presence> read_lock(const QString& path) {
    Presence presence;
    presence.lock_file = path;
    try {
        presence.bytes = read_regular_file(path, lock_size_limit);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // After the read: a refresh that lands in between makes the lock look younger, never older.
    presence.modified = lock_modification_time(path);
    if (!presence.modified.isValid()) return std::nullopt;

    Json content;
    try {
        content =
            read_json_text(std::string_view(presence.bytes.constData(), std::size_t(presence.bytes.size())));
    } catch (const JsonError&) {
        return std::nullopt;
    }
    if (!content.is_object()) return std::nullopt;
    const auto user = content.find(key::user);
    if (user == content.end() || !user->is_string()) return std::nullopt;
    std::optional<LockHolder> holder = lock_holder_in(content);
    if (!holder) return std::nullopt;
    if (holder->host.size() > host_length_limit || holder->machine_id.size() > holder_id_length_limit ||
        holder->process_start.size() > holder_id_length_limit)
        return std::nullopt;
    presence.user = text_member(content, key::user);
    if (presence.user.size() > user_length_limit)
        presence.user = presence.user.left(user_length_limit - 1) + cut_mark;
    presence.host = holder->host;
    presence.machine_id = holder->machine_id;
    presence.pid = holder->pid;
    presence.holder = std::move(*holder);
    presence.since = QDateTime::fromString(text_member(content, key::since), Qt::ISODate).toUTC();
    if (!presence.since.isValid()) return std::nullopt;
    return presence;
}

// Removes the lock file at path when it still holds bytes and carries the time modified: a file
// rewritten since is someone's refresh and stays. No file system offers a compare-and-remove; a
// refresh that lands between the check and the removal only costs its owner the lock until its next
// refresh, which makes the file again.
bool remove_if_unchanged(const QString& path, const QByteArray& bytes, const QDateTime& modified) {
    QByteArray now;
    try {
        now = read_regular_file(path, lock_size_limit);
    } catch (const std::exception&) {
        return false;
    }
    if (now != bytes || lock_modification_time(path) != modified) return false;
    return QFile::remove(path);
}

bool in_linked_review_folder(const QString& path) {
    try {
        refuse_linked_review_folder(path, FileRefusal::Access::Write);
    } catch (const FileRefusal&) {
        return true;
    }
    return false;
}

}  // namespace

PresenceLock::PresenceLock(const QString& comment_file, const QString& user) : user_(user) {
    const QFileInfo comment(comment_file);
    if (comment.fileName().isEmpty())
        throw Error(
            QStringLiteral("Cannot mark the document as open: no comment file was named").toStdString());
    refuse_linked_review_folder(comment.absoluteFilePath(), FileRefusal::Access::Write);
    const QDir folder(comment.absolutePath());
    // A session name is all but certainly new, but a folder from elsewhere may hold anything, and
    // nothing that is already there is ever replaced.
    bool free = false;
    for (int attempt = 0; attempt < 16 && !free; ++attempt) {
        lock_file_ = folder.filePath(lock_name(comment.fileName(), new_session()));
        const QFileInfo entry(lock_file_);
        free = !entry.exists() && !entry.isSymLink();
    }
    if (!free)
        throw Error(QStringLiteral("Cannot mark the document as open: no free lock file name in %1")
                        .arg(QDir::toNativeSeparators(folder.path()))
                        .toStdString());
    since_ = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    const QByteArray bytes = content(since_);
    write_file_atomically(lock_file_, bytes);
    written_ = bytes;
}

PresenceLock::~PresenceLock() {
    if (written_.isEmpty()) return;
    try {
        if (read_regular_file(lock_file_, lock_size_limit) == written_) QFile::remove(lock_file_);
    } catch (const std::exception&) {
        // Gone already, or no longer a file of ours: nothing of this lock to remove.
    }
}

void PresenceLock::refresh() {
    try {
        refuse_linked_review_folder(lock_file_, FileRefusal::Access::Write);
        const QByteArray bytes = content(QDateTime::currentDateTimeUtc());
        write_file_atomically(lock_file_, bytes);
        written_ = bytes;
    } catch (const std::exception& error) {
        qWarning("Could not refresh the lock %s: %s", qPrintable(lock_file_), error.what());
    }
}

void PresenceLock::rename(const QString& user) {
    user_ = user;
    refresh();
}

QByteArray PresenceLock::content(const QDateTime& refreshed) const {
    const LockHolder self = this_process_holder();
    Json object = Json::object();
    object[key::user] = user_.toStdString();
    object[lock_key::host] = self.host.toStdString();
    object[lock_key::pid] = self.pid;
    object[key::since] = author_time_text(since_).toStdString();
    object[key::refreshed] = author_time_text(refreshed).toStdString();
    // Later additions, after the first keys: older programs read the locks as before.
    object[lock_key::machine_id] = self.machine_id.toStdString();
    object[lock_key::process_start] = self.process_start.toStdString();
    const std::string text = write_json_text(object, JsonEscaping::KeepNonAscii);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::vector<Presence> others_on(const QString& comment_file, const QString& own_lock_file,
                                std::chrono::seconds stale_after, int* not_read) {
    if (not_read) *not_read = 0;
    const QFileInfo comment(comment_file);
    const QString name = comment.fileName();
    if (name.isEmpty() || in_linked_review_folder(comment.absoluteFilePath())) return {};
    const QString folder = comment.absolutePath();
    const QString own =
        own_lock_file.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(own_lock_file).absoluteFilePath());

    std::vector<Presence> found;
    const QDir dir(folder);
    QStringList entries = regular_lock_entries(folder, name);
    if (!own.isEmpty() && QDir::cleanPath(QFileInfo(own).absolutePath()) == QDir::cleanPath(folder))
        entries.removeOne(QFileInfo(own).fileName());
    const QStringList newest = newest_locks(dir, entries);
    // Locks beyond the ones looked at count as colleagues; those looked at count when they read.
    if (not_read) *not_read = int(entries.size() - newest.size());
    for (const QString& path : newest)
        if (std::optional<Presence> presence = read_lock(path)) found.push_back(std::move(*presence));
    if (found.empty()) return found;

    // A read-only folder takes no probe: this host's clock stands in for the server's.
    const QDateTime now = file_server_time(folder, name).value_or(QDateTime::currentDateTimeUtc());
    for (Presence& presence : found) {
        const std::chrono::milliseconds idle = idle_time(presence.modified, now);
        presence.idle_seconds = idle.count() / 1000;
        presence.stale = lock_is_stale(presence.holder, idle, stale_after);
    }
    std::sort(found.begin(), found.end(), [](const Presence& a, const Presence& b) {
        return a.since != b.since ? a.since < b.since : a.lock_file < b.lock_file;
    });
    return found;
}

bool remove_stale(const Presence& presence) {
    if (!presence.stale || presence.bytes.isEmpty() ||
        !is_lock_name(QFileInfo(presence.lock_file).fileName()) ||
        in_linked_review_folder(presence.lock_file))
        return false;
    return remove_if_unchanged(presence.lock_file, presence.bytes, presence.modified);
}

namespace {

QString since_text(const QDateTime& since) {
    const QDateTime local = since.toLocalTime();
    return local.date() == QDate::currentDate() ? local.toString(QStringLiteral("HH:mm"))
                                                : local.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString user_text(const Presence& other) {
    return other.user.isEmpty() ? QStringLiteral("Someone") : other.user;
}

QString presence_line(const Presence& other) {
    QString line = QStringLiteral("%1 (host %2) has this document open since %3")
                       .arg(user_text(other), other.host, since_text(other.since));
    if (other.stale)
        line += QStringLiteral(", but has not been seen for %1 minutes: the lock is stale")
                    .arg(other.idle_seconds / 60);
    return line;
}

QString count_text(qint64 count) { return QLocale(QLocale::English).toString(count); }

}  // namespace

QString presence_summary(const std::vector<Presence>& others, int not_read) {
    if (not_read <= 0 && others.size() <= std::size_t(presence_named_limit)) {
        QStringList lines;
        for (const Presence& other : others) lines << presence_line(other);
        return lines.join(QStringLiteral(". "));
    }
    const qint64 total = qint64(others.size()) + std::max(0, not_read);
    const std::size_t named = std::min<std::size_t>(others.size(), 2);
    const qint64 rest = total - qint64(named);
    const QString rest_text =
        rest == 1 ? QStringLiteral("1 other") : QStringLiteral("%1 others").arg(count_text(rest));
    QString text;
    if (named == 0)
        text = QStringLiteral("%1 have this document open").arg(rest_text);
    else if (named == 1)
        text = QStringLiteral("%1 and %2 have this document open").arg(user_text(others[0]), rest_text);
    else
        text = QStringLiteral("%1, %2 and %3 have this document open")
                   .arg(user_text(others[0]), user_text(others[1]), rest_text);
    const auto stale = std::count_if(others.begin(), others.end(), [](const Presence& p) { return p.stale; });
    if (stale > 0)
        text += QStringLiteral("; %1 of them not seen for %2 minutes or more: %3 stale")
                    .arg(count_text(stale))
                    .arg(std::chrono::minutes(presence_stale_after).count())
                    .arg(stale == 1 ? QStringLiteral("that lock is") : QStringLiteral("those locks are"));
    return text;
}

QStringList lock_files_of(const QString& comment_file) {
    const QFileInfo comment(comment_file);
    const QString name = comment.fileName();
    QStringList found;
    if (name.isEmpty()) return found;
    for (const QString& entry : entries_of(comment.absolutePath()))
        if (is_lock_of(entry, name)) found << entry;
    found.sort();
    return found;
}

int remove_dead_locks_of_this_host(const QString& folder) {
    if (QFileInfo(folder).isSymLink()) return 0;
    const QDir dir(folder);
    int removed = 0;
    int looked_at = 0;
    for (const QString& entry : entries_of(folder)) {
        if (!is_lock_name(entry)) continue;
        // Leftovers of a crash are few; a folder of thousands of locks is not read whole at every start.
        if (++looked_at > presence_read_limit) break;
        const QString path = dir.absoluteFilePath(entry);
        const std::optional<Presence> presence = read_lock(path);
        if (!presence || !is_this_host(presence->holder) || holder_runs(presence->holder)) continue;
        if (remove_if_unchanged(path, presence->bytes, presence->modified)) ++removed;
    }
    return removed;
}

QString local_user_name() {
    for (const char* name : {"USER", "USERNAME"}) {
        const QString user = qEnvironmentVariable(name);
        if (!user.isEmpty()) return user;
    }
#ifndef Q_OS_WIN
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_name)
        return QString::fromLocal8Bit(account->pw_name);
#endif
    return QString();
}

}  // namespace tallimar
