#include "files/atomic_file.h"

#include <QFileInfo>
#include <QtGlobal>

#include "base/error.h"
#include "files/checked_file.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include "files/temporary_names.h"
#else
#include <QSaveFile>
#endif

namespace tallimar {

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw Error(QStringLiteral("Could not write %1: %2").arg(path, reason).toStdString());
}

}  // namespace

#ifdef Q_OS_UNIX

namespace {

QString system_reason(int error) {
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be in buffer.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

// The temporary file of one write. Until release() it is removed when the write is abandoned.
class TemporaryFile {
public:
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!name_.isEmpty()) ::unlink(name_.constData());
    }
    int fd() const { return fd_; }
    const QByteArray& name() const { return name_; }

    // Creates the file with O_EXCL, so that it can never be a file or link that was already there.
    // Returns the errno of the failure, 0 on success.
    int create(const QByteArray& folder, const QByteArray& file_name, mode_t mode) {
        const QByteArray prefix = folder + '/' + temporary_name_prefix(file_name);
        static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray candidate = prefix;
            for (int i = 0; i < temporary_suffix_length; ++i)
                candidate += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
            int fd;
            do fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            while (fd < 0 && errno == EINTR);
            if (fd >= 0) {
                fd_ = fd;
                name_ = candidate;
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }

    // Writes all of bytes, going on after interrupted and partial writes. Returns errno or 0.
    int write_all(const QByteArray& bytes) {
        const char* data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(fd_, data, std::size_t(left));
            if (written < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            // A regular file that takes nothing has no room left; retrying would spin.
            if (written == 0) return ENOSPC;
            data += written;
            left -= written;
        }
        return 0;
    }

    // Closes the file and reports the close's own error: on network and some local file systems
    // this is where a delayed write error shows up. The descriptor is gone either way.
    int close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

    // The file was renamed into place: it is no longer ours to remove.
    void release() { name_.clear(); }

private:
    int fd_ = -1;
    QByteArray name_;
};

// Syncs the folder, so that the rename itself survives a power loss. A failure here is not a failed
// write: the rename has happened, every reader already sees the complete new file, and telling the
// caller otherwise would make it treat the new content as unwritten (the comment file's automatic
// save would then refuse to replace what it just wrote). Only a power loss in the next moments could
// bring back the previous file (complete as well), so the failure is only warned about.
void sync_folder(const QByteArray& folder) {
    int fd;
    do fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        qWarning("Could not open the folder %s to sync it: %s", folder.constData(),
                 qPrintable(system_reason(errno)));
        return;
    }
    if (::fsync(fd) != 0)
        qWarning("Could not sync the folder %s: %s", folder.constData(), qPrintable(system_reason(errno)));
    if (::close(fd) != 0)
        qWarning("Could not close the folder %s: %s", folder.constData(), qPrintable(system_reason(errno)));
}

int sync_data(int fd) {
#ifdef Q_OS_LINUX
    return ::fdatasync(fd) == 0 ? 0 : errno;
#else
    return ::fsync(fd) == 0 ? 0 : errno;
#endif
}

}  // namespace

void write_file_atomically(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty()) fail(path, QStringLiteral("no file name was given"));
    // Never resolved: a link at path is refused below, and a link that appears there later is
    // replaced by the rename itself, not the file it points to.
    const QString target = path;
    const QFileInfo target_info(target);
    const QByteArray target_name = QFile::encodeName(target);
    const QString folder_path = target_info.absolutePath();
    const QByteArray folder = QFile::encodeName(folder_path);

    // The folder is checked first, so that the message names the folder and not a temporary file.
    struct stat folder_stat;
    if (::stat(folder.constData(), &folder_stat) != 0) {
        if (errno == ENOENT) fail(path, QStringLiteral("the folder %1 does not exist").arg(folder_path));
        if (errno == ENOTDIR) fail(path, QStringLiteral("%1 is not a folder").arg(folder_path));
        fail(path, system_reason(errno));
    }
    if (!S_ISDIR(folder_stat.st_mode)) fail(path, QStringLiteral("%1 is not a folder").arg(folder_path));

    // New files get 0644 less the umask (the open applies it); a replaced file keeps its bits.
    mode_t mode = 0644;
    struct stat old_stat;
    const bool replacing = ::lstat(target_name.constData(), &old_stat) == 0;
    if (replacing) {
        if (S_ISLNK(old_stat.st_mode))
            throw FileRefusal(FileRefusal::Kind::Link, FileRefusal::Access::Write, path);
        if (S_ISDIR(old_stat.st_mode)) fail(path, QStringLiteral("it is a folder"));
        if (!S_ISREG(old_stat.st_mode))
            throw FileRefusal(FileRefusal::Kind::NotRegular, FileRefusal::Access::Write, path);
        // Like an in-place write, a write-protected file is not replaced (root passes this check).
        if (::access(target_name.constData(), W_OK) != 0) fail(path, system_reason(errno));
        mode = old_stat.st_mode & 07777;
    } else if (errno != ENOENT) {
        fail(path, system_reason(errno));
    }

    // Leftovers of killed writes take space that a nearly full disk may need for this one.
    remove_stray_temporaries(target);

    TemporaryFile temporary;
    if (int error = temporary.create(folder, QFile::encodeName(target_info.fileName()), mode & 0777))
        fail(path, system_reason(error));
    // The open left out what the umask hides and could not set the special bits; only an old file's
    // exact bits are wanted, and a file system without permissions may refuse this harmlessly.
    if (replacing) (void)::fchmod(temporary.fd(), mode);
    if (int error = temporary.write_all(bytes)) fail(path, system_reason(error));
    if (int error = sync_data(temporary.fd())) fail(path, system_reason(error));
    if (int error = temporary.close()) fail(path, system_reason(error));
    if (::rename(temporary.name().constData(), target_name.constData()) != 0)
        fail(path, system_reason(errno));
    temporary.release();
    sync_folder(folder);
}

#else

// Elsewhere QSaveFile does the temporary file and the rename; it cannot tell about sync and close
// failures, so only the checks it allows are made.
void write_file_atomically(const QString& path, const QByteArray& bytes) {
    refuse_unsafe_target(path);
    if (QFileInfo(path).isDir()) fail(path, QStringLiteral("it is a folder"));
    QSaveFile file(path);
    auto give_up = [&] {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(path, reason);
    };
    if (!file.open(QIODevice::WriteOnly)) give_up();
    // commit() alone can report success after a short write on a full disk.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) give_up();
    if (!file.commit()) fail(path, file.errorString());
}

#endif

}  // namespace tallimar
