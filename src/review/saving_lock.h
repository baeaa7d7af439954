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
    // False when another program held it longer than a save takes: the save goes on without it.
    bool held() const { return held_; }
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
