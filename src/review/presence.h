#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <vector>

#include "files/lock_policy.h"

namespace tallimar {

// Who else has a document open. Every window that has a document open keeps a lock file of its own
// beside the document's comment file, "{folder}/.{comment file name}.{session}.lock", the session
// being 12 random lower-case hexadecimal digits made once per lock; no two programs ever write the
// same file. Its content is one small JSON object:
//   "user"       who reviews: the user's own name (see reviewer_name.h)
//   "host"       the computer's name
//   "pid"        the process, for telling on that host whether it still runs
//   "since"      when the lock was made, in UTC by the writer's clock: "2026-12-17T09:12:03Z"
//   "refreshed"  when it was last rewritten, in the same form
//   "machine_id", "process_start"   the computer and the process's start, as lock_policy.h says;
//                missing in the locks of older programs, which are told apart by "host" alone
// The writer's clock is only shown, never compared: when a lock is stale is the lock policy's to say
// (files/lock_policy.h), by the file server's clock.

// One lock file found beside a comment file.
struct Presence {
    QString lock_file;  // its path
    QString user, host;
    QString machine_id;  // empty in the locks of older programs
    qint64 pid = 0;
    QDateTime since;          // as written (the writer's clock), in UTC
    qint64 idle_seconds = 0;  // since it was last refreshed, by the file server's clock
    bool stale = false;       // idle longer than stale_after, or (same host) its process is gone
    QByteArray bytes;         // the file as read, and its modification time: remove_stale takes the
    QDateTime modified;       // file only while it still is exactly this
    LockHolder holder;        // host, machine and process as the lock policy reads them
};

// This window's lock on one comment file.
class PresenceLock {
public:
    // Writes a new lock file beside comment_file naming user; throws tallimar::Error with a message
    // for the user when it cannot (no folder, a review folder that is a link, the drive is gone).
    PresenceLock(const QString& comment_file, const QString& user);
    // Removes the lock file, when it still holds what this lock last wrote.
    ~PresenceLock();
    PresenceLock(const PresenceLock&) = delete;
    PresenceLock& operator=(const PresenceLock&) = delete;

    // Rewrites the lock file with "refreshed" now, making it again if someone removed it. Never
    // throws: a drive that is away is written again at the next refresh.
    void refresh();
    // The lock names user from now on; the file is rewritten at once, as refresh does.
    void rename(const QString& user);
    QString lock_file() const { return lock_file_; }

private:
    QByteArray content(const QDateTime& refreshed) const;

    QString lock_file_;
    QString user_;
    QDateTime since_;
    QByteArray written_;  // what this lock last wrote
};

// How much of a folder full of lock files others_on looks at: the modification times of at most
// presence_stat_limit of a comment file's locks (in the listing's order), and of those the newest
// presence_read_limit are read, each up to a few kilobytes.
inline constexpr int presence_stat_limit = 1024;
inline constexpr int presence_read_limit = 32;

// Everyone else on comment_file: the lock files beside it except own_lock_file (may be empty), the
// newest of them as presence_read_limit says, earliest first. Unreadable and odd ones (not a regular
// file, a link, larger than a lock, not a lock's JSON, a host or machine id longer than any) are
// passed over; a user's name longer than any is cut, ending in "…". not_read, when given, is set to
// how many further lock files there are that were not looked at. Nothing is read in a review folder
// that is a link. A probe file is written and removed in the folder to learn the file server's time;
// when it cannot be (a read-only folder), this host's clock stands in.
std::vector<Presence> others_on(const QString& comment_file, const QString& own_lock_file,
                                std::chrono::seconds stale_after, int* not_read = nullptr);

// What the window's bar says of others (as others_on found them) and not_read further lock files:
// who has the document open since when, each in a sentence of their own, for up to
// presence_named_limit colleagues all read; beyond that the first two by name and a count of the
// rest ("Anna, Bert and 4,998 others have this document open"), so that the text stays short
// whatever the folder holds. Stale locks are said so. No final full stop.
QString presence_summary(const std::vector<Presence>& others, int not_read);
inline constexpr int presence_named_limit = 3;

// The names of the lock files beside comment_file, the very ones others_on reads, sorted: enough to
// notice a colleague coming or going without reading the locks (which writes a probe file). The
// comment file's name is matched as it is spelled, brackets and stars included.
QStringList lock_files_of(const QString& comment_file);

// Takes over a stale lock: removes its file, but only when presence is stale and the file still is
// exactly what others_on read, so that a refresh in between wins. Whether it was removed.
bool remove_stale(const Presence& presence);

// For the start of the program: removes the lock files directly in folder that name this host and
// a process that no longer runs (left by a crash), reading no more than presence_read_limit of
// them. How many were removed. A folder that is a link is left alone.
int remove_dead_locks_of_this_host(const QString& folder);

// The account name, for when the account has no full name (see reviewer_name.h).
QString local_user_name();

inline constexpr std::chrono::minutes presence_refresh_interval{2};
inline constexpr std::chrono::minutes presence_stale_after{10};

}  // namespace tallimar
