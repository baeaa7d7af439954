#pragma once

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QString>

namespace tallimar {

// The lock that keeps two programs from reading, merging and writing one comment file at once.
// Another program's lock is broken after a while: a program that crashed holding it, or a drive
// that went away, must not stop every save.
class SavingLock {
public:
    explicit SavingLock(const QString& comment_file) : lock_(path_for(comment_file)) {
        lock_.setStaleLockTime(std::chrono::seconds(20));
        held_ = lock_.tryLock(std::chrono::seconds(3));
    }
    // Whether this program holds it. A save never goes on without it while another program holds it.
    bool held() const { return held_; }
    // Whether it is not held because another program holds it, rather than because no lock file can
    // be made there (no folder, a folder nobody may write): then the save's own write fails, and says why.
    bool taken_by_another() const { return !held_ && lock_.error() == QLockFile::LockFailedError; }
    // Beside the comment file: "{folder}/.{comment file name}.saving".
    static QString path_for(const QString& comment_file) {
        const QFileInfo file(comment_file);
        return file.absoluteDir().filePath(QStringLiteral(".") + file.fileName() + QStringLiteral(".saving"));
    }

private:
    QLockFile lock_;
    bool held_ = false;
};

}  // namespace tallimar
