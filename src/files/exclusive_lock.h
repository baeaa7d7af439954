#pragma once

#include <QString>
#include <chrono>
#include <memory>

namespace tallimar {

// A lock that one program at a time holds, as a file at a path of its own in a folder that several
// computers may share. The file is made exclusively (never opened when anything is there already,
// a link least of all) and holds a small JSON object naming its holder:
//   "host", "machine_id", "pid", "process_start"   the holder (lock_policy.h)
//   "since"    when it was taken, in UTC by the holder's clock; only shown, never compared
//   "session"  12 random hexadecimal digits, so that no two lock files are ever alike
// A lock that another program holds is waited for; one that is stale by the lock policy is taken
// over. While the lock is held, a thread of its own rewrites the file every refresh interval, so that
// however long the work under it takes, the lock does not look stale to other hosts.
//
// Taking over is done by renaming the stale file aside and removing it only when it is still the
// file that was judged; a file that was refreshed or replaced in between is put back. Where three
// programs meet at the one moment of a take-over, one of them can still lose a lock it just took
// without noticing; two programs never both take one stale file.
class ExclusiveLock {
public:
    struct Times {
        std::chrono::milliseconds wait;         // how long to try before giving up
        std::chrono::milliseconds stale_after;  // without a refresh, by the file server's clock
    };

    // Not held.
    ExclusiveLock();
    // Tries to take the lock at path for times.wait; held() says whether it was taken.
    ExclusiveLock(const QString& path, Times times);
    ExclusiveLock(ExclusiveLock&&) noexcept;
    ExclusiveLock& operator=(ExclusiveLock&&) noexcept;
    // Releases the lock.
    ~ExclusiveLock();

    bool held() const { return held_ != nullptr; }
    // Whether the lock is not held because its file could not be made at all (no folder, a folder
    // nobody may write), rather than because another program held it through the wait.
    bool unmakeable() const { return unmakeable_; }
    // Removes the lock file, when it still is this lock's, and lets go of it.
    void release();

    // How often a held lock rewrites its file: a quarter of its stale time, so that a write that is
    // late by a few seconds still comes in time.
    static std::chrono::milliseconds refresh_interval(std::chrono::milliseconds stale_after);

private:
    struct Held;
    std::unique_ptr<Held> held_;
    bool unmakeable_ = false;
};

}  // namespace tallimar
