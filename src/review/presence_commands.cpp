// Who else has the open document: this window's lock beside the comment file, the colleagues' locks
// looked at, and the answers of the bar that shows them.
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

#include "base/crash_hook.h"
#include "base/debug_log.h"
#include "review/review_commands.h"

namespace tallimar {

void ReviewCommands::announce_presence() {
    release_presence();
    if (!has_document()) return;
    const QString path = comment_file_path();
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) return;
    // Locks that a crash of this computer's earlier runs left behind.
    remove_dead_locks_of_this_host(QFileInfo(path).absolutePath());
    try {
        presence_lock_ = std::make_unique<PresenceLock>(path, target().reviewer);
    } catch (const std::exception& error) {
        // Colleagues do not see this window; the review itself goes on.
        DebugLog::write(LogLevel::Warning,
                        QStringLiteral("No presence lock for %1: %2").arg(path, error.what()));
    }
    if (!presence_timer_) {
        presence_timer_ = new QTimer(this);
        presence_timer_->setInterval(std::chrono::milliseconds(presence_refresh_interval));
        connect(presence_timer_, &QTimer::timeout, this, [this] {
            run_guarded([this] {
                if (presence_lock_) presence_lock_->refresh();
                look_at_presence();
            });
        });
    }
    presence_timer_->start();
    look_at_presence();
    // A colleague on the document: nothing is placed or saved until the user says how to go on.
    choosing_ = someone_else_on_it();
    if (!others_.empty() || others_not_read_ > 0) emit presence_changed();
}

void ReviewCommands::look_at_presence() {
    if (!has_document()) return;
    // The watched file, where there is one: asking the naming rule would make a review folder that
    // someone removed.
    const QString path = watched_comment_file_.isEmpty() ? comment_file_path() : watched_comment_file_;
    seen_lock_names_ = lock_files_of(path);
    int not_read = 0;
    std::vector<Presence> found = others_on(path, presence_lock_ ? presence_lock_->lock_file() : QString(),
                                            std::chrono::seconds(presence_stale_after), &not_read);
    const auto same = [](const std::vector<Presence>& a, const std::vector<Presence>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].lock_file != b[i].lock_file || a[i].stale != b[i].stale) return false;
        return true;
    };
    const bool changed = !same(found, others_) || not_read != others_not_read_;
    others_ = std::move(found);
    others_not_read_ = not_read;
    if (changed) emit presence_changed();
}

bool ReviewCommands::someone_else_on_it() const {
    return std::any_of(others_.begin(), others_.end(), [](const Presence& other) { return !other.stale; });
}

void ReviewCommands::settle_presence() {
    if (!std::exchange(presence_pending_, false)) return;
    if (!presence_lock_ && !read_only_) announce_presence();
}

void ReviewCommands::reviewer_renamed() {
    if (presence_lock_) presence_lock_->rename(target().reviewer);
}

bool ReviewCommands::presence_locks_changed() const {
    return !watched_comment_file_.isEmpty() && lock_files_of(watched_comment_file_) != seen_lock_names_;
}

void ReviewCommands::release_presence() {
    presence_pending_ = false;
    presence_lock_.reset();
    if (presence_timer_) presence_timer_->stop();
    const bool had = !others_.empty() || others_not_read_ > 0 || choosing_;
    others_.clear();
    others_not_read_ = 0;
    seen_lock_names_.clear();
    choosing_ = false;
    if (had) emit presence_changed();
}

void ReviewCommands::review_anyway() {
    read_only_ = false;
    if (!presence_lock_ && has_document()) announce_presence();
    choosing_ = false;
    emit presence_changed();
    // Points placed by others since the document opened are taken in.
    comment_file_touched();
}

void ReviewCommands::open_read_only() {
    choosing_ = false;
    read_only_ = true;
    // A reader who changes nothing holds no lock: nobody needs to wait for them.
    presence_lock_.reset();
    emit presence_changed();
}

void ReviewCommands::take_over() {
    for (const Presence& other : others_)
        if (other.stale) remove_stale(other);
    look_at_presence();
    choosing_ = someone_else_on_it();
    emit presence_changed();
}

bool ReviewCommands::refused_read_only() {
    if (!read_only()) return false;
    emit notice(
        choosing_ ? QStringLiteral("Choose first how to go on with this document: a colleague has it open.")
                  : QStringLiteral("This document is open read-only: nothing is placed, changed or saved."));
    return true;
}

}  // namespace tallimar
