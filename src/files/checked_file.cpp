/*
 * Reads whole regular files up to a byte limit and refuses links, special files and oversized
 * files with a FileRefusal. On Unix read_regular_file judges the descriptor it has opened, while
 * the refuse functions look at a path and return quietly when they find nothing to refuse.
 * Elsewhere the same three functions rely on QFileInfo and QFile. A FileRefusal keeps its facts as
 * well as its text, so that error_text_in can word the message again with the path shown relative
 * to a folder.
 */
#include "files/checked_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace tallimar {

namespace {

// Only whole multiples of 1048576 are shown in MB: 5242880 gives "5 MB", 1500 gives "1500 bytes".
QString limit_words(qint64 limit) {
    return limit % (1024 * 1024) == 0 ? QStringLiteral("%1 MB").arg(limit / (1024 * 1024))
                                      : QStringLiteral("%1 bytes").arg(limit);
}

// Size and limit matter only for TooLarge. A negative size means the real size is unknown, as when
// a file outgrew the limit while being read, and the text then names just the limit.
QString refusal_text(FileRefusal::Kind kind, FileRefusal::Access access, const QString& name, qint64 size,
                     qint64 limit) {
    switch (kind) {
        case FileRefusal::Kind::Link:
            return access == FileRefusal::Access::Write
                       ? QStringLiteral("%1 is a link; Tallimar does not write through links").arg(name)
                       : QStringLiteral("%1 is a link; Tallimar does not read through links").arg(name);
        case FileRefusal::Kind::NotRegular:
            return QStringLiteral("%1 is not a regular file; Tallimar reads and writes only regular files")
                .arg(name);
        case FileRefusal::Kind::TooLarge:
            break;
    }
    const QString most = limit_words(limit);
    return size >= 0 ? QStringLiteral("%1 is too large to read: %2 bytes, over the limit of %3")
                           .arg(name)
                           .arg(size)
                           .arg(most)
                     : QStringLiteral("%1 is too large to read: more than %2").arg(name, most);
}

// Throws a plain Error, not a FileRefusal, so error_text_in shows this text with the path as it
// was given here.
[[noreturn]] void cannot_read(const QString& path, const QString& reason) {
    throw Error(
        QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), reason).toStdString());
}

}  // namespace

FileRefusal::FileRefusal(Kind kind, Access access, const QString& path, qint64 size, qint64 limit)
    : Error(refusal_text(kind, access, QDir::toNativeSeparators(path), size, limit).toStdString()),
      kind_(kind),
      access_(access),
      path_(path),
      size_(size),
      limit_(limit) {}

QString FileRefusal::message_in(const QString& folder) const {
    return refusal_text(kind_, access_, path_shown_in(path_, folder), size_, limit_);
}

// Gives the part of path below folder, or the whole absolute path when it lies elsewhere or folder
// is empty. With folder /a/b, /a/b/c.txt becomes c.txt.
QString path_shown_in(const QString& path, const QString& folder) {
    // Lexical only: resolving links is exactly what must not happen to a refused link.
    const QString whole = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!folder.isEmpty()) {
        const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        // The closing slash keeps /a/bc/x from counting as inside /a/b. The root already ends in
        // one and must not get a second.
        const QString prefix = base.endsWith(u'/') ? base : base + u'/';
        // The size test matters when both paths are the root: the remainder would be empty, so the
        // whole path is shown.
        if (whole.startsWith(prefix) && whole.size() > prefix.size())
            return QDir::toNativeSeparators(whole.mid(prefix.size()));
    }
    return QDir::toNativeSeparators(whole);
}

QString error_text_in(const std::exception& error, const QString& folder) {
    if (const auto* refusal = dynamic_cast<const FileRefusal*>(&error)) return refusal->message_in(folder);
    return QString::fromUtf8(error.what());
}

#ifdef Q_OS_UNIX

namespace {

QString system_reason(int error) {
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be in buffer.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

// Owns one descriptor and closes it on every way out, exceptions included. Copying is deleted
// because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

QByteArray read_regular_file(const QString& path, qint64 limit) {
    if (path.isEmpty()) cannot_read(path, QStringLiteral("no file name was given"));
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW: a link at path is not opened at all. O_NONBLOCK: opening a pipe with no writer
    // returns at once instead of waiting for one; the fstat below then refuses it.
    int fd;
    do fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved before lstat, which may overwrite errno.
        const int error = errno;
        struct stat link_stat;
        // ELOOP can also come from a loop of links among the parent folders, so lstat confirms
        // that the last component is itself a link before it is reported as one.
        if (error == ELOOP && ::lstat(name.constData(), &link_stat) == 0 && S_ISLNK(link_stat.st_mode))
            throw FileRefusal(FileRefusal::Kind::Link, FileRefusal::Access::Read, path);
        cannot_read(path, system_reason(error));
    }
    const Descriptor file(fd);
    struct stat file_stat;
    // Asks the open descriptor, not the path, so the file checked is the file read even if path is
    // replaced meanwhile.
    if (::fstat(fd, &file_stat) != 0) cannot_read(path, system_reason(errno));
    if (S_ISDIR(file_stat.st_mode)) cannot_read(path, QStringLiteral("it is a folder"));
    if (!S_ISREG(file_stat.st_mode))
        throw FileRefusal(FileRefusal::Kind::NotRegular, FileRefusal::Access::Read, path);
    if (file_stat.st_size > limit)
        throw FileRefusal(FileRefusal::Kind::TooLarge, FileRefusal::Access::Read, path, file_stat.st_size,
                          limit);

    // The size said is only a start: a file that grows, or one whose file system reports no size,
    // is read up to one byte past the limit and no further.
    QByteArray bytes;
    // The spare byte lets a file of the stated size meet its end inside the buffer: the last read
    // returns 0 and the buffer need not grow.
    bytes.resize(qsizetype(file_stat.st_size) + 1);
    qsizetype used = 0;
    for (;;) {
        // A full buffer either proves the file too large or has to grow. As used is at most limit
        // when it grows, limit + 1 always leaves room for another read. With a limit of 10000 and
        // a stated size of 0, the buffer goes 1, 4096, 8192, 10001, and filling the last one ends
        // in the refusal.
        if (used == bytes.size()) {
            if (used > limit)
                throw FileRefusal(FileRefusal::Kind::TooLarge, FileRefusal::Access::Read, path, -1, limit);
            bytes.resize(qsizetype(std::min<qint64>(limit + 1, std::max<qint64>(used * 2, 4096))));
        }
        const ssize_t got = ::read(fd, bytes.data() + used, std::size_t(bytes.size() - used));
        if (got < 0) {
            if (errno == EINTR) continue;
            cannot_read(path, system_reason(errno));
        }
        if (got == 0) break;
        used += got;
    }
    if (used > limit)
        throw FileRefusal(FileRefusal::Kind::TooLarge, FileRefusal::Access::Read, path, -1, limit);
    bytes.truncate(used);
    return bytes;
}

// Looks at the entry itself without following a link. A path that lstat cannot examine passes, and
// so does a folder, so the caller has to deal with both.
void refuse_unsafe_target(const QString& path) {
    struct stat entry;
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0) return;
    if (S_ISLNK(entry.st_mode)) throw FileRefusal(FileRefusal::Kind::Link, FileRefusal::Access::Write, path);
    if (!S_ISREG(entry.st_mode) && !S_ISDIR(entry.st_mode))
        throw FileRefusal(FileRefusal::Kind::NotRegular, FileRefusal::Access::Write, path);
}

// Uses stat, which follows links: a link to a regular file passes and a link to a pipe is refused.
// A missing path or a dangling link passes too.
void refuse_special_file(const QString& path) {
    struct stat entry;
    if (::stat(QFile::encodeName(path).constData(), &entry) != 0) return;
    if (!S_ISREG(entry.st_mode) && !S_ISDIR(entry.st_mode))
        throw FileRefusal(FileRefusal::Kind::NotRegular, FileRefusal::Access::Read, path);
}

#else

// The checks go by path before the file is opened. A missing file passes them and fails at open,
// which supplies the reason.
QByteArray read_regular_file(const QString& path, qint64 limit) {
    const QFileInfo info(path);
    if (info.isSymLink()) throw FileRefusal(FileRefusal::Kind::Link, FileRefusal::Access::Read, path);
    if (info.exists() && !info.isFile() && !info.isDir())
        throw FileRefusal(FileRefusal::Kind::NotRegular, FileRefusal::Access::Read, path);
    if (info.isDir()) cannot_read(path, QStringLiteral("it is a folder"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) cannot_read(path, file.errorString());
    if (file.size() > limit)
        throw FileRefusal(FileRefusal::Kind::TooLarge, FileRefusal::Access::Read, path, file.size(), limit);
    // Asking for one byte beyond the limit reveals a file that grew after the size check: getting
    // limit + 1 bytes means it is too large.
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) cannot_read(path, file.errorString());
    if (bytes.size() > limit)
        throw FileRefusal(FileRefusal::Kind::TooLarge, FileRefusal::Access::Read, path, -1, limit);
    return bytes;
}

void refuse_unsafe_target(const QString& path) {
    const QFileInfo info(path);
    // Tested first because exists() follows links: a dangling link counts as not existing and
    // would pass the second test.
    if (info.isSymLink()) throw FileRefusal(FileRefusal::Kind::Link, FileRefusal::Access::Write, path);
    if (info.exists() && !info.isFile() && !info.isDir())
        throw FileRefusal(FileRefusal::Kind::NotRegular, FileRefusal::Access::Write, path);
}

// QFileInfo follows the link here, so the target's kind decides; a path that does not exist is not
// refused.
void refuse_special_file(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir())
        throw FileRefusal(FileRefusal::Kind::NotRegular, FileRefusal::Access::Read, path);
}

#endif

}  // namespace tallimar
