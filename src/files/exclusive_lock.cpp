#include "files/exclusive_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "base/debug_log.h"
#include "files/checked_file.h"
#include "files/json_text.h"
#include "files/lock_policy.h"
#include "files/temporary_names.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tallimar {

namespace {

using Clock = std::chrono::steady_clock;

// A lock holds a few short texts; anything much larger is not one.
constexpr qint64 lock_size_limit = 64 * 1024;
// How often a lock that someone holds is looked at again.
constexpr std::chrono::milliseconds poll_interval{50};

QString random_text(int length, const char* letters, int letter_count) {
    QString text;
    for (int i = 0; i < length; ++i)
        text += QLatin1Char(letters[QRandomGenerator::global()->bounded(letter_count)]);
    return text;
}

QByteArray lock_content() {
    static constexpr char hex[] = "0123456789abcdef";
    Json object = Json::object();
    put_lock_holder(object, this_process_holder());
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    object["since"] = now.toString(Qt::ISODate).toStdString();
    object["session"] = random_text(12, hex, 16).toStdString();
    const std::string text = write_json_text(object, JsonEscaping::KeepNonAscii);
    return QByteArray(text.data(), qsizetype(text.size()));
}

bool write_all_at_start(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(fd, bytes.constData() + done, std::size_t(bytes.size() - done), done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += wrote;
    }
    // On a file server the write, and the modification time that it sets, reach the server here.
    return ::fdatasync(fd) == 0;
}

// What an entry at the lock's path was when it was judged: the same entry, unchanged, has the same
// device, inode, size and modification time, and (a regular file) the same bytes.
struct Seen {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool regular = false;
    QByteArray bytes;
    std::optional<LockHolder> holder;
    QDateTime modified_time;
};

bool same_entry(const struct stat& a, const Seen& b) {
    return a.st_dev == b.device && a.st_ino == b.inode && a.st_size == b.size &&
           a.st_mtim.tv_sec == b.modified.tv_sec && a.st_mtim.tv_nsec == b.modified.tv_nsec &&
           S_ISREG(a.st_mode) == b.regular;
}

enum class Look { Gone, Seen, Unknown };

// Looks at the entry at path, never through a link: a regular file is read as a lock, a link is
// a lock file of nobody that only ages; anything else (a folder, a pipe) is never taken over.
Look look_at(const QString& path, Seen& seen) {
    const QByteArray name = QFile::encodeName(path);
    struct stat before;
    if (::lstat(name.constData(), &before) != 0) return errno == ENOENT ? Look::Gone : Look::Unknown;
    if (!S_ISREG(before.st_mode) && !S_ISLNK(before.st_mode)) return Look::Unknown;
    seen.device = before.st_dev;
    seen.inode = before.st_ino;
    seen.size = before.st_size;
    seen.modified = before.st_mtim;
    seen.regular = S_ISREG(before.st_mode);
    seen.modified_time = QDateTime::fromMSecsSinceEpoch(
        qint64(before.st_mtim.tv_sec) * 1000 + before.st_mtim.tv_nsec / 1000000, Qt::UTC);
    if (!seen.regular) return Look::Seen;
    try {
        seen.bytes = read_regular_file(path, lock_size_limit);
    } catch (const std::exception&) {
        return Look::Unknown;
    }
    struct stat after;
    if (::lstat(name.constData(), &after) != 0) return errno == ENOENT ? Look::Gone : Look::Unknown;
    // Refreshed or replaced while it was read: look again.
    if (!same_entry(after, seen)) return Look::Unknown;
    try {
        seen.holder = lock_holder_in(
            read_json_text(std::string_view(seen.bytes.constData(), std::size_t(seen.bytes.size()))));
    } catch (const JsonError&) {
        seen.holder.reset();  // being written at this moment, or damaged: it only ages
    }
    return Look::Seen;
}

// Puts back a lock file that was moved aside but is not the one judged stale (its holder refreshed
// it in between), without replacing a lock someone has made since.
void put_back(const QByteArray& aside, const QByteArray& name) {
    if (::renameat2(AT_FDCWD, aside.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE) == 0) return;
    if (errno == EEXIST) {
        ::unlink(aside.constData());
        DebugLog::write(
            LogLevel::Warning,
            QStringLiteral("A lock was taken while another was taken over: %1").arg(QFile::decodeName(name)));
        return;
    }
    // A file system without a renaming that never replaces: a hard link does not replace either.
    if (::linkat(AT_FDCWD, aside.constData(), AT_FDCWD, name.constData(), 0) != 0)
        DebugLog::write(LogLevel::Warning,
                        QStringLiteral("A lock that was taken over by mistake is lost: %1: %2")
                            .arg(QFile::decodeName(name), QString::fromLocal8Bit(std::strerror(errno))));
    ::unlink(aside.constData());
}

// Takes a stale lock file away: renamed aside, which only one program can do with the one file, and
// removed when it still is what was judged. False when it could not be moved.
bool take_over(const QString& path, const Seen& seen) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(path);
    const QByteArray aside =
        QFile::encodeName(info.absoluteDir().filePath(
            QFile::decodeName(temporary_name_prefix(QFile::encodeName(info.fileName()))))) +
        random_text(temporary_suffix_length, letters, int(sizeof letters - 1)).toLatin1();
    if (::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, aside.constData(), RENAME_NOREPLACE) != 0 &&
        (errno != EINVAL || ::rename(name.constData(), aside.constData()) != 0))
        return errno == ENOENT;  // someone else took it over first, or the folder cannot be changed
    struct stat moved;
    bool same = ::lstat(aside.constData(), &moved) == 0 && same_entry(moved, seen);
    if (same && seen.regular) {
        try {
            same = read_regular_file(QFile::decodeName(aside), lock_size_limit) == seen.bytes;
        } catch (const std::exception&) {
            same = false;
        }
    }
    if (same)
        ::unlink(aside.constData());
    else
        put_back(aside, name);
    return true;
}

}  // namespace

struct ExclusiveLock::Held {
    QByteArray name;
    int fd = -1;
    QByteArray bytes;
    dev_t device = 0;
    ino_t inode = 0;

    std::mutex mutex;
    std::condition_variable wake;
    bool ending = false;
    std::thread refresher;

    void refresh_every(std::chrono::milliseconds interval) {
        std::unique_lock<std::mutex> lock(mutex);
        while (!wake.wait_for(lock, interval, [this] { return ending; })) {
            // The lock's own file, through its descriptor: never a file someone made at the path since.
            if (!write_all_at_start(fd, bytes))
                DebugLog::write(LogLevel::Warning, QStringLiteral("Could not refresh the lock %1: %2")
                                                       .arg(QFile::decodeName(name),
                                                            QString::fromLocal8Bit(std::strerror(errno))));
        }
    }

    ~Held() {
        if (refresher.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                ending = true;
            }
            wake.notify_all();
            refresher.join();
        }
        // Only this lock's own file: one that was taken over as stale and made anew by someone
        // else stays.
        struct stat entry;
        if (::lstat(name.constData(), &entry) == 0 && entry.st_dev == device && entry.st_ino == inode)
            ::unlink(name.constData());
        ::close(fd);
    }
};

ExclusiveLock::ExclusiveLock(const QString& path, Times times) {
    const auto deadline = Clock::now() + times.wait;
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.absoluteFilePath());
    // The file server's clock less this computer's, learned once when a lock's age is first needed.
    std::optional<qint64> server_ahead_ms;
    // Stale files that keep coming back are not taken over without end.
    int take_overs_left = 16;
    for (;;) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            auto held = std::make_unique<Held>();
            held->name = name;
            held->fd = fd;
            held->bytes = lock_content();
            struct stat made;
            if (::fstat(fd, &made) != 0 || !write_all_at_start(fd, held->bytes)) {
                DebugLog::write(LogLevel::Warning,
                                QStringLiteral("Could not write the lock %1: %2")
                                    .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
                ::unlink(name.constData());
                ::close(fd);
                held->fd = -1;
                held->name.clear();
                return;
            }
            held->device = made.st_dev;
            held->inode = made.st_ino;
            Held* raw = held.get();
            raw->refresher = std::thread(
                [raw, every = refresh_interval(times.stale_after)] { raw->refresh_every(every); });
            held_ = std::move(held);
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EEXIST) {
            // No folder, a read-only one, a drive that went away: waiting does not help.
            unmakeable_ = true;
            DebugLog::write(LogLevel::Warning, QStringLiteral("Could not make the lock %1: %2")
                                                   .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        Seen seen;
        const Look look = look_at(path, seen);
        if (look == Look::Gone) continue;
        if (look == Look::Seen) {
            if (!server_ahead_ms) {
                const QDateTime local = QDateTime::currentDateTimeUtc();
                const std::optional<QDateTime> server =
                    file_server_time(info.absolutePath(), info.fileName());
                server_ahead_ms = server ? local.msecsTo(*server) : 0;
            }
            const QDateTime now = QDateTime::currentDateTimeUtc().addMSecs(*server_ahead_ms);
            if (lock_is_stale(seen.holder, idle_time(seen.modified_time, now), times.stale_after) &&
                take_overs_left > 0 && take_over(path, seen)) {
                --take_overs_left;
                continue;
            }
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return;
        const auto pause = poll_interval + std::chrono::milliseconds(QRandomGenerator::global()->bounded(50));
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, left));
    }
}

ExclusiveLock::ExclusiveLock() = default;
ExclusiveLock::ExclusiveLock(ExclusiveLock&&) noexcept = default;
ExclusiveLock& ExclusiveLock::operator=(ExclusiveLock&&) noexcept = default;
ExclusiveLock::~ExclusiveLock() = default;

void ExclusiveLock::release() { held_.reset(); }

std::chrono::milliseconds ExclusiveLock::refresh_interval(std::chrono::milliseconds stale_after) {
    return std::max(stale_after / 4, std::chrono::milliseconds(1));
}

}  // namespace tallimar
