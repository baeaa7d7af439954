#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <chrono>

#include "files/exclusive_lock.h"

namespace tallimar {

// The lock that keeps two programs from reading, merging and writing one comment file at once, on
// any computer that shares the folder. It follows the lock policy (files/lock_policy.h): a lock of
// a program that ended on this computer is taken at once, another computer's only after
// saving_lock_stale_after without a refresh; a held lock refreshes itself, so a long save keeps it.
//
// A save must not go on without it: when held() is false another program is saving this file at
// this moment, and the save waits and tries again.
class SavingLock {
public:
    // How long one try waits for a save of another program to end.
    static constexpr std::chrono::milliseconds default_wait{3000};
    static constexpr std::chrono::seconds stale_after{20};

    // Tries to take the lock of comment_file for wait.
    explicit SavingLock(const QString& comment_file, std::chrono::milliseconds wait = default_wait)
        : lock_(path_for(comment_file), {wait, stale_after}) {}
    static SavingLock try_take(const QString& comment_file, std::chrono::milliseconds wait) {
        return SavingLock(comment_file, wait);
    }

    // Whether this program holds the lock now; false when another program kept it through the wait
    // or the lock file could not be made at all.
    bool held() const { return lock_.held(); }
    // Whether it is not held because another program holds it. When no lock file can be made there
    // (no folder, a folder nobody may write) the save's own write fails too, and says why.
    bool taken_by_another() const { return !lock_.held() && !lock_.unmakeable(); }
    // Lets go of the lock before the end of this object.
    void release() { lock_.release(); }

    // Beside the comment file: "{folder}/.{comment file name}.saving".
    static QString path_for(const QString& comment_file) {
        const QFileInfo file(comment_file);
        return file.absoluteDir().filePath(QStringLiteral(".") + file.fileName() + QStringLiteral(".saving"));
    }

private:
    ExclusiveLock lock_;
};

}  // namespace tallimar
